#pragma once

#include "Base/HeldFolder.h"
#include "Platform/FilePanels.h"

#include <QCoro/QCoroTask>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace TavrinStorageTests {

// The person at the panels: the next file or folder chosen; a save panel checks and holds the folder
// as the real one does, and `afterCheck` runs once it has (a folder swapped while the panel closes).
class PersonsPanels : public Platform::FilePanels {
public:
    std::string next;
    std::function<void()> afterCheck;
    QCoro::Task<std::optional<std::vector<std::string>>> chooseOpen(Platform::FilePanelOptions) override {
        co_return std::vector<std::string>{next};
    }
    QCoro::Task<std::optional<Platform::SaveChoice>> chooseSave(Platform::FilePanelOptions) override {
        Platform::SaveChoice choice{next, Base::HeldFolder::open(std::filesystem::path(next).parent_path())};
        if (afterCheck)
            std::exchange(afterCheck, {})();
        co_return choice;
    }
};

} // namespace TavrinStorageTests
