#pragma once

#include "Platform/Alerts.h"
#include "Platform/FilePanels.h"
#include "Tavrin/Storage/ConfigurationBackups.h"
#include "Tavrin/Storage/ConfigurationInForce.h"
#include "Tavrin/Storage/FileWorkCard.h"

#include <QCoro/QCoroTask>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

namespace Tavrin {

// The move of the configuration folder: to a folder the person chooses, to iCloud Drive and back.
// The folder is the person's and may be a share that answers late or never, so everything done
// there (even telling whether it is the folder in use) runs on `Platform::FileWork`; the main
// thread only asks the person and puts the outcome in force. Main thread only.
class ConfigurationMove {
public:
    ConfigurationMove(ConfigurationInForce &inForce, const ConfigurationBackups &backups, FileWorkCard &card,
                      Platform::Alerts &alerts, Platform::FilePanels &filePanels,
                      std::filesystem::path iCloudFolder);

    // Asks for a folder in the panel and moves there.
    QCoro::Task<> chooseDirectory();
    // Moves to `target`. `useCurrent`: the document in force replaces a file found there (backed
    // up) rather than being asked about. `needsItsParent`: the folder's parent (iCloud Drive) must
    // be there already. Re-reads wait until the move ends.
    QCoro::Task<> switchDirectory(std::filesystem::path target, bool useCurrent, bool needsItsParent = false);

private:
    enum class CloudConflictChoice { useCloud, replaceCloud, cancel };
    struct Survey;

    QCoro::Task<> moveTo(std::filesystem::path target, bool useCurrent, bool needsItsParent);
    // The document to use in the target folder, or none when the person cancelled or the storage went;
    // `monitor` watches it once the person agreed; `carriesInForce`: it is the document in force
    // when the person chose to replace the target's with it.
    QCoro::Task<std::optional<Quenlar::ConfigurationDocument>>
    adoptTarget(Survey survey, std::shared_ptr<Quenlar::ConfigurationRepository> repository,
                std::shared_ptr<Quenlar::ConfigurationFileMonitor> &monitor, bool &carriesInForce);
    // `work` on a line of its own while the card says that the move to `target` is under way;
    // none when the storage went meanwhile.
    template <class T>
    QCoro::Task<std::optional<T>> inTargetFolder(const std::filesystem::path &target,
                                                 std::function<T()> work);
    QCoro::Task<CloudConflictChoice> chooseCloudConflict(const Quenlar::ConfigurationDocument &document);

    ConfigurationInForce &inForce_;
    const ConfigurationBackups &backups_;
    FileWorkCard &card_;
    Platform::Alerts &alerts_;
    Platform::FilePanels &filePanels_;
    const std::filesystem::path iCloudFolder_;
    // Counts the moves begun: one that ends after a newer began leaves the folder to the newer.
    std::uint64_t movesBegun_ = 0;
    // Held weakly by the moves under way, which go on only while it lives.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>();
};

} // namespace Tavrin
