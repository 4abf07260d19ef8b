#pragma once

#include "Platform/Alerts.h"
#include "Platform/Desktop.h"
#include "Quenlar/ConfigurationDocument.h"
#include "Quenlar/Runtime/ConfigurationFileMonitor.h"
#include "Quenlar/Runtime/ConfigurationRepository.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace Tavrin {

// The owner of the one configuration document on disk: it loads it at start (or seeds it), writes
// every change the models make, re-reads the file when it changed outside the program, hands
// every accepted document to its owner (`Outputs::onApply`), keeps backups below the data folder, moves the
// file between the local folder, a chosen folder and iCloud Drive, and publishes a status line and an error
// line. Nothing the user wrote is ever overwritten without a backup copy.
//
// Main thread only. Re-reads run on a thread of their own and come back to the main thread; a
// result that belongs to a replaced repository or an older revision is dropped. An import's
// reading, an export's writing and a move's work in the folder it goes to run on threads of their
// own too (the person's file or folder may be on a share that does not answer); `fileWork` tells
// meanwhile what is under way.
class ConfigurationStorage : public QObject {
    Q_OBJECT

public:
    // The few ports the storage uses.
    struct Ports {
        Platform::FileCoordination &coordination;
        Platform::Alerts &alerts;
        Platform::FilePanels &filePanels;
        Platform::Workspace &workspace;
        std::shared_ptr<Platform::UserDefaults> defaults; // the standard domain
        std::filesystem::path home;
        std::string bundleIdentifier; // names the file monitor's queue
    };
    // The desktop's ports; it must serve file coordination.
    static Ports portsOf(Platform::Desktop &desktop, std::string bundleIdentifier);

    static constexpr const char *locationKey = "TavrinConfigurationDirectory";
    static constexpr const char *backupsFolderName = "Configuration Backups";
    // How many "unsaved" backups are kept: every refused save writes one, and the oldest beyond
    // these go, so the newest refused change is always there and the folder stays bounded.
    static constexpr std::size_t unsavedBackupsKept = 5;

    // What the storage tells its owner, given at construction; may be empty.
    struct Outputs {
        // Called synchronously with every accepted document, which is the one on disk: the
        // receiver puts it in force and does not save it back.
        std::function<void(const Quenlar::ConfigurationDocument &)> onApply;
    };

    ConfigurationStorage(Ports ports, std::filesystem::path localRoot, bool isolated,
                         std::optional<std::filesystem::path> initialDirectory, Outputs outputs = {},
                         QObject *parent = nullptr);
    ~ConfigurationStorage() override;

    const std::filesystem::path &directory() const { return directory_; }
    const std::string &status() const { return status_; }
    const std::optional<std::string> &error() const { return error_; }
    std::filesystem::path backupsFolder() const { return localRoot_ / backupsFolderName; }
    bool ready() const { return lastGood_.has_value(); }
    // A re-read is under way; one asked for meanwhile follows it before this turns false.
    bool rereading() const { return polling_; }
    // What an import or an export is doing with the person's file while it is under way, naming
    // the folder (and, once it has been waiting `unansweredAfter`, that the folder does not answer);
    // none when nothing is under way. With several under way, the newest.
    std::optional<std::string> fileWork() const;
    static constexpr std::chrono::milliseconds unansweredAfter{2000};

    void start(const Quenlar::ConfigurationDocument &seed, const std::optional<std::string> &legacyError);
    bool save(const Quenlar::ConfigurationDocument &document);
    // Every save asked of this storage, written or not: what shows that applying a document asks
    // for none.
    std::size_t saveRequests() const { return saveRequests_; }
    void poll();
    void startMonitoring();
    void stopMonitoring();

    // The program's folder in iCloud Drive (home + "Library/Mobile Documents/com~apple~CloudDocs/Tavrin").
    std::filesystem::path iCloudFolder() const;
    bool usesICloud() const { return inICloud_; }
    QCoro::Task<> setICloud(bool on);
    QCoro::Task<> chooseDirectory();

    void reload();
    QCoro::Task<> importConfiguration();
    QCoro::Task<> exportConfiguration();
    void reveal();

signals:
    void directoryChanged();
    void statusChanged();
    void errorChanged();
    // A re-read came back (applied, refused or dropped); for observers that wait for one.
    void rereadFinished();
    void fileWorkChanged();

private:
    enum class CloudConflictChoice { useCloud, replaceCloud, cancel };
    struct RereadOutcome;
    struct MoveSurvey;

    void accept(const Quenlar::ConfigurationDocument &document);
    // `document` put in force as the one on disk, its schema already beside it.
    void inForce(const Quenlar::ConfigurationDocument &document);
    void apply(const Quenlar::ConfigurationDocument &document);
    std::filesystem::path backup(const Quenlar::ConfigurationDocument &document, const std::string &label);
    std::filesystem::path replacedFileBackup(const std::string &prefix) const;
    void keepOnlyNewestUnsaved(const std::filesystem::path &newest) const;
    void finishReread(const std::shared_ptr<Quenlar::ConfigurationRepository> &repository,
                      std::int64_t revision, std::uint64_t reloads, const RereadOutcome &outcome);
    void rereadFailed(const std::string &reason);
    // `needsItsParent`: the folder's parent (iCloud Drive) must be there already. A re-read asked
    // for meanwhile waits until the move ends: it would read the folder being left.
    QCoro::Task<> switchDirectory(std::filesystem::path target, bool useCurrent, bool needsItsParent = false);
    QCoro::Task<> moveTo(std::filesystem::path target, bool useCurrent, bool needsItsParent);
    // The document to use in the target folder, or none when the user cancelled or the move failed.
    QCoro::Task<std::optional<Quenlar::ConfigurationDocument>>
    adoptTarget(MoveSurvey survey, std::shared_ptr<Quenlar::ConfigurationRepository> repository);
    void completeSwitch(const std::filesystem::path &target,
                        std::shared_ptr<Quenlar::ConfigurationRepository> repository,
                        std::shared_ptr<Quenlar::ConfigurationFileMonitor> monitor,
                        const Quenlar::ConfigurationDocument &document, bool inICloud);
    // `work` on a thread of its own while the page says that the move to `target` is under way;
    // none when the storage went meanwhile.
    template <class T>
    QCoro::Task<std::optional<T>> inTargetFolder(const std::filesystem::path &target,
                                                 std::function<T()> work);
    QCoro::Task<CloudConflictChoice> chooseCloudConflict(const Quenlar::ConfigurationDocument &document);
    QCoro::Task<bool> confirm(const Quenlar::ConfigurationDocument &document, const std::string &title,
                              const std::string &detail);
    std::filesystem::path configurationFile() const { return directory_ / "tavrin.json"; }
    std::shared_ptr<Quenlar::ConfigurationRepository>
    makeRepository(const std::filesystem::path &folder) const;
    // A monitor of `file`, not started. Any thread: its making looks at the file's folder.
    static std::shared_ptr<Quenlar::ConfigurationFileMonitor>
    monitorOf(Platform::FileCoordination &coordination, const std::filesystem::path &file,
              const std::string &bundleIdentifier, std::weak_ptr<ConfigurationStorage *> storage);
    void watch(std::shared_ptr<Quenlar::ConfigurationFileMonitor> monitor);

    // Work on the person's file begins, told by `text` and, once it has waited `unansweredAfter`,
    // by `unanswered`; the answer is its handle for `endFileWork`.
    std::uint64_t beginFileWork(std::string text, std::string unanswered);
    void endFileWork(std::uint64_t handle);

    void setDirectory(std::filesystem::path directory);
    void setStatus(std::string status);
    void setError(std::optional<std::string> error);

    const Outputs outputs_;
    Ports ports_;
    std::filesystem::path directory_;
    // Whether `directory_` is the iCloud folder, decided where the folder is looked at: at the
    // start, and on the move's own thread.
    bool inICloud_ = false;
    // Counts the moves begun: one that ends after a newer began leaves the folder to the newer.
    std::uint64_t movesBegun_ = 0;
    int movesUnderWay_ = 0;
    std::string status_ = "正在读取配置";
    std::optional<std::string> error_;
    std::filesystem::path localRoot_;
    bool isolated_;
    std::shared_ptr<Quenlar::ConfigurationRepository> repository_;
    std::optional<Quenlar::ConfigurationDocument> lastGood_;
    std::size_t saveRequests_ = 0;
    bool polling_ = false;
    bool pollPending_ = false;
    // The last failed save was refused for what stood at the name (rather than a write that failed).
    bool refusedAtTheName_ = false;
    // Counts the user's reloads: a re-read that began before one knows less than it did.
    std::uint64_t reloads_ = 0;
    std::shared_ptr<Quenlar::ConfigurationFileMonitor> monitor_;
    // Held weakly by work that comes back to the main thread, which runs only while it lives.
    std::shared_ptr<ConfigurationStorage *> self_;
    std::jthread reread_;
    // The import and export work under way, by handle (in the order begun), and what each tells.
    std::map<std::uint64_t, std::string> fileWork_;
    std::uint64_t fileWorkBegun_ = 0;
};

} // namespace Tavrin
