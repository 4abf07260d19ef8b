#pragma once

#include "Platform/FilePanels.h"

#include <functional>

namespace SimDesktopQt {

class FilePanelDialog;

// The panels a person answers: our own dialog over the session's root, awaited (the program's
// timers and connections keep running while it is up).
class InteractiveFilePanels : public Platform::FilePanels {
public:
    QCoro::Task<std::optional<std::vector<std::string>>> chooseOpen(Platform::FilePanelOptions options) override;
    QCoro::Task<std::optional<std::string>> chooseSave(Platform::FilePanelOptions options) override;

    // Called with each panel once it is shown (tests drive it like a person would).
    void setShownHandler(std::function<void(FilePanelDialog &)> handler) { shown_ = std::move(handler); }

private:
    QCoro::Task<std::optional<std::vector<std::string>>> run(Platform::FilePanelOptions options, bool save);

    std::function<void(FilePanelDialog &)> shown_;
};

} // namespace SimDesktopQt
