#pragma once

#include "Platform/Alerts.h"
#include "Platform/Desktop.h"
#include "Quenlar/ConfigurationDocument.h"
#include "Quenlar/Runtime/ConfigurationFileMonitor.h"
#include "Quenlar/Runtime/ConfigurationRepository.h"
#include "Tavrin/Storage/ConfigurationBackups.h"
#include "Tavrin/Storage/ConfigurationInForce.h"
#include "Tavrin/Storage/ConfigurationMove.h"
#include "Tavrin/Storage/ConfigurationTransfer.h"
#include "Tavrin/Storage/ConfigurationWriter.h"
#include "Tavrin/Storage/FileWorkCard.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

namespace Tavrin {

// The owner of the one configuration document on disk: it loads it at start (or seeds it), writes
// every change the models make, re-reads the file when it changed outside the program, hands
// every accepted document to its owner (`Outputs::onApply`), keeps backups below the data folder, moves the
// file between the local folder, a chosen folder and iCloud Drive, and publishes a status line and an error
// line. Nothing the user wrote is ever overwritten without a backup copy.
//
// Main thread only. The document in force lives in memory: a change is in force at once, and the
// folder in use is written, read and watched on one line of file work (`ConfigurationWriter`),
// which alone touches its repository and monitor; the answers come back to the main thread, and
// one that a later act of the person superseded is dropped. A
// change not yet written when the storage goes is kept as a local backup, named at the next start.
// The storage holds
// the document in force, its saves, re-reads and backups; the move of the folder
// (`ConfigurationMove`) and the import and export (`ConfigurationTransfer`) work on the person's
// files away from the main thread and change the document only through `ConfigurationInForce`;
// `fileWork` tells meanwhile what is under way.
class ConfigurationStorage : public QObject, private ConfigurationInForce {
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
    // How many "unsaved" backups are kept (see `ConfigurationBackups`).
    static constexpr std::size_t unsavedBackupsKept = ConfigurationBackups::unsavedKept;

    // What the storage tells its owner, given at construction; may be empty.
    struct Outputs {
        // Called synchronously with every accepted document, which is the one on disk: the
        // receiver puts it in force and does not save it back.
        std::function<void(const Quenlar::ConfigurationDocument &)> onApply;
        // Called after a change was refused and rolled back (`onApply` with the document written
        // last), with the message the error line shows.
        std::function<void(const std::string &message)> onRefused;
    };

    ConfigurationStorage(Ports ports, std::filesystem::path localRoot, bool isolated,
                         std::optional<std::filesystem::path> initialDirectory, Outputs outputs = {},
                         QObject *parent = nullptr);
    ~ConfigurationStorage() override;

    const std::filesystem::path &directory() const override { return directory_; }
    const std::string &status() const { return status_; }
    const std::optional<std::string> &error() const { return error_; }
    std::filesystem::path backupsFolder() const { return backups_.folder(); }
    bool ready() const { return lastGood_.has_value(); }
    // The start's first read has not answered yet: the models' own document is used meanwhile.
    bool starting() const { return starting_; }
    // Nothing is being written to or read from the folder in use, nor waits to be.
    bool settled() const { return writer_.idle(); }
    // A re-read is under way; one asked for meanwhile follows it before this turns false.
    bool rereading() const { return polling_; }
    // What a move, an import or an export is doing with the person's file while it is under way, naming
    // the folder (and, once it has been waiting `unansweredAfter`, that the folder does not answer);
    // none when nothing is under way. With several under way, the newest.
    std::optional<std::string> fileWork() const { return card_.text(); }
    static constexpr std::chrono::milliseconds unansweredAfter = FileWorkCard::unansweredAfter;

    // Reads the folder's document (or seeds a missing local one) on the file work's line; `started`
    // tells when it answered.
    void start(const Quenlar::ConfigurationDocument &seed, const std::optional<std::string> &legacyError);
    // Puts `document` in force and hands it to the writer; false when it is refused at once (no
    // document in force, too large, invalid), rolled back as a failed write is.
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
    QCoro::Task<> chooseDirectory() { return move_.chooseDirectory(); }

    void reload();
    QCoro::Task<> importConfiguration() { return transfer_.importConfiguration(); }
    QCoro::Task<> exportConfiguration() { return transfer_.exportConfiguration(); }
    // Whether the newest work under way is an import or export the person may stop, and stopping it.
    bool fileWorkStoppable() const { return card_.stoppable(); }
    void stopFileWork() { transfer_.stop(); }
    // The settings window closed: a question about a file not yet read is not asked.
    void settingsWindowClosed() { transfer_.windowClosed(); }
    void reveal();

signals:
    void directoryChanged();
    void statusChanged();
    void errorChanged();
    // A re-read came back (applied, refused or dropped); for observers that wait for one.
    void rereadFinished();
    void fileWorkChanged();
    // The start's first read answered (the storage is ready, or says why not).
    void started();
    // The folder's file work came back and nothing waits (for observers that wait for it).
    void settledChanged();

private:
    struct RereadOutcome;
    struct StartOutcome;

    // `document` put in force as the one on disk, its schema already beside it.
    void inForce(const Quenlar::ConfigurationDocument &document);
    void apply(const Quenlar::ConfigurationDocument &document);
    void finishStart(const StartOutcome &outcome);
    void finishReread(const RereadOutcome &outcome);
    void written(const Quenlar::ConfigurationDocument &document, bool newerWaits);
    void writeFailed(const Quenlar::ConfigurationDocument &document, std::exception_ptr failure,
                     bool refusedAtTheName, bool replacing, bool newerWaits);
    // `prefix` opens the message: a save's, or an import's whose file could not be replaced.
    void refuse(const Quenlar::ConfigurationDocument &document, std::exception_ptr failure,
                const char *prefix);
    // The person's acts that decide what is in force (a change, a reload, a move put in force): an
    // answer asked for before a later one is dropped.
    std::uint64_t act() { return ++acts_; }
    void rereadFailed(const std::string &reason);

    // What the move, the import and the export may do with the document in force.
    std::filesystem::path configurationFile() const override { return directory_ / "tavrin.json"; }
    const std::optional<Quenlar::ConfigurationDocument> &document() const override { return lastGood_; }
    std::shared_ptr<Quenlar::ConfigurationRepository>
    repositoryOf(const std::filesystem::path &folder) const override;
    MonitorMaker monitorMaker() const override;
    void holdRereads() override { ++rereadsHeld_; }
    void releaseRereads() override;
    void useFolder(const std::filesystem::path &folder,
                   std::shared_ptr<Quenlar::ConfigurationRepository> repository,
                   std::shared_ptr<Quenlar::ConfigurationFileMonitor> monitor,
                   const Quenlar::ConfigurationDocument &document, bool inICloud,
                   bool carriesInForce) override;
    QFuture<bool> onlyAPlaceholder() override;
    QCoro::Task<bool> adoptImported(Quenlar::ConfigurationDocument document) override;
    void setStatus(std::string status) override;
    void setError(std::optional<std::string> error) override;

    void setDirectory(std::filesystem::path directory);

    const Outputs outputs_;
    Ports ports_;
    std::filesystem::path directory_;
    // Whether `directory_` is the iCloud folder, decided where the folder is looked at: at the
    // start, and on the move's own line.
    bool inICloud_ = false;
    std::string status_ = "正在读取配置";
    std::optional<std::string> error_;
    std::filesystem::path localRoot_;
    bool isolated_;
    ConfigurationBackups backups_;
    // The document in force, and the one the folder holds as far as its answers told.
    std::optional<Quenlar::ConfigurationDocument> lastGood_;
    std::optional<Quenlar::ConfigurationDocument> written_;
    bool starting_ = false;
    std::uint64_t acts_ = 0;
    std::size_t saveRequests_ = 0;
    bool polling_ = false;
    bool pollPending_ = false;
    // Re-reads wait while a move is under way: they would read the folder being left.
    int rereadsHeld_ = 0;
    // The last failed save was refused for what stood at the name (rather than a write that failed).
    bool refusedAtTheName_ = false;
    // The shell asked for the file to be watched: only then do the monitor's notices re-read it.
    bool monitoring_ = false;
    // Held weakly by work that comes back to the main thread, which runs only while it lives.
    std::shared_ptr<ConfigurationStorage *> self_;
    // Ends a re-read's pauses when the storage goes.
    std::stop_source stop_;
    FileWorkCard card_;
    ConfigurationMove move_;
    ConfigurationTransfer transfer_;
    ConfigurationWriter writer_;
};

} // namespace Tavrin
