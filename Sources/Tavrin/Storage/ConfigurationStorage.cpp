#include "Tavrin/Storage/ConfigurationStorage.h"

#include "Platform/RunLoop.h"
#include "Quenlar/ConfigurationGuide.h"
#include "Tavrin/Storage/ConfigurationFiles.h"

#include <QCoro/QCoroTask>
#include <QLocale>
#include <QString>
#include <QTime>

#include <utility>

namespace Tavrin {

using Quenlar::ConfigurationDocument;
using Quenlar::ConfigurationRepository;

namespace {

constexpr const char *notYetAvailableText =
    "配置文件尚不可用，请等待云盘下载或检查配置目录。不会自动创建配置覆盖云端内容。";
constexpr const char *rereadPrefix = "外部配置暂不可用，继续使用上次有效配置：";
constexpr const char *saveFailedPrefix = "保存失败，已恢复上次有效配置：";

std::string now() {
    return QLocale::system().toString(QTime::currentTime(), QLocale::ShortFormat).toStdString();
}

} // namespace

struct ConfigurationStorage::RereadOutcome {
    std::optional<std::string> bytes;
    std::string error;
};

ConfigurationStorage::Ports ConfigurationStorage::portsOf(Platform::Desktop &desktop,
                                                          std::string bundleIdentifier) {
    return {*desktop.fileCoordination(),
            desktop.alerts(),
            desktop.filePanels(),
            desktop.workspace(),
            desktop.preferences().standard(),
            desktop.paths().home(),
            std::move(bundleIdentifier)};
}

ConfigurationStorage::ConfigurationStorage(Ports ports, std::filesystem::path localRoot, bool isolated,
                                           std::optional<std::filesystem::path> initialDirectory,
                                           Outputs outputs, QObject *parent)
    : QObject(parent), outputs_(std::move(outputs)), ports_(std::move(ports)),
      localRoot_(std::move(localRoot)), isolated_(isolated), backups_(localRoot_ / backupsFolderName),
      self_(std::make_shared<ConfigurationStorage *>(this)),
      move_(*this, backups_, card_, ports_.alerts, ports_.filePanels, iCloudFolder()),
      transfer_(*this, card_, ports_.alerts, ports_.filePanels) {
    connect(&card_, &FileWorkCard::changed, this, &ConfigurationStorage::fileWorkChanged);
    std::optional<std::string> remembered;
    if (!isolated_)
        remembered = ports_.defaults->string(locationKey);
    directory_ = initialDirectory ? *initialDirectory
                 : remembered     ? std::filesystem::path(*remembered)
                                  : localRoot_;
    inICloud_ = ConfigurationFiles::samePath(directory_, iCloudFolder());
    repository_ = repositoryOf(directory_);
}

ConfigurationStorage::~ConfigurationStorage() {
    stopMonitoring();
    *self_ = nullptr;
}

std::shared_ptr<ConfigurationRepository>
ConfigurationStorage::repositoryOf(const std::filesystem::path &folder) const {
    return std::make_shared<ConfigurationRepository>(ports_.coordination, folder / "tavrin.json");
}

// MARK: start, accept, save

void ConfigurationStorage::start(const ConfigurationDocument &seed,
                                 const std::optional<std::string> &legacyError) {
    try {
        if (std::filesystem::exists(configurationFile())) {
            accept(repository_->read());
            return;
        }
        // Compared as paths: "…/Tavrin/" is the local folder too, and its missing file is seeded.
        if (!ConfigurationFiles::samePath(directory_, localRoot_))
            ConfigurationFiles::fail(notYetAvailableText);
        if (legacyError)
            ConfigurationFiles::fail(*legacyError);
        repository_->write(seed);
        accept(seed);
    } catch (...) {
        setError("读取失败，原文件已保留：" + ConfigurationFiles::describe(std::current_exception()));
        setStatus("等待有效配置");
    }
}

void ConfigurationStorage::accept(const ConfigurationDocument &document) {
    ConfigurationFiles::installSchema(directory_);
    inForce(document);
}

void ConfigurationStorage::inForce(const ConfigurationDocument &document) {
    lastGood_ = document;
    apply(document);
    setError(std::nullopt);
    setStatus("已加载配置 · " + now());
}

void ConfigurationStorage::apply(const ConfigurationDocument &document) {
    if (outputs_.onApply)
        outputs_.onApply(document);
}

bool ConfigurationStorage::save(const ConfigurationDocument &document) {
    ++saveRequests_;
    if (!lastGood_)
        return false;
    auto guide = lastGood_->_guide;
    for (const auto &[key, text] : Quenlar::ConfigurationGuide::fields())
        guide[key] = text;
    // The models' document carries the built-in guide, which is nearly always the merged one: it
    // is then saved as given, and no copy of every rule is made and freed on each save.
    std::optional<ConfigurationDocument> merged;
    if (document._guide != guide) {
        merged = document;
        merged->_guide = std::move(guide);
    }
    const auto &next = merged ? *merged : document;
    if (next == *lastGood_)
        return true;
    try {
        repository_->write(next);
    } catch (...) {
        // Told by the write's own failure: the file is not looked at again, since it may be gone,
        // a folder, a pipe or huge, and the save must still back up, roll back and say why.
        const auto failure = std::current_exception();
        refusedAtTheName_ = repository_->refusedAtTheName();
        bool backedUp = false;
        try {
            backups_.writeUnsaved(next);
            backedUp = true;
        } catch (...) {
            // Only the message tells that no copy was kept.
        }
        apply(*lastGood_);
        setError(saveFailedPrefix + ConfigurationFiles::describe(failure) +
                 (backedUp ? " 未保存的修改已备份到本机。" : ""));
        return false;
    }
    // Assigned in place, so the rules' texts reuse the storage of the last good ones.
    if (merged)
        lastGood_ = std::move(merged);
    else
        *lastGood_ = document;
    setError(std::nullopt);
    setStatus("已保存到配置目录 · " + now());
    return true;
}

// MARK: re-reading

void ConfigurationStorage::poll() {
    if (polling_ || rereadsHeld_ > 0) {
        pollPending_ = true;
        return;
    }
    polling_ = true;
    auto repository = repository_;
    const auto revision = repository->revision();
    const auto reloads = reloads_;
    const auto file = configurationFile();
    if (reread_.joinable())
        reread_.join(); // the previous one has already handed its outcome over
    reread_ = std::jthread(
        [this, weak = std::weak_ptr(self_), repository, revision, reloads, file](std::stop_token stop) {
            RereadOutcome outcome;
            try {
                outcome.bytes = ConfigurationRepository::readValidData(ports_.coordination, file, stop);
            } catch (const Base::Cancellation &) {
                return;
            } catch (...) {
                outcome.error = ConfigurationFiles::describe(std::current_exception());
            }
            Platform::RunLoop::performOnMain([weak, repository, revision, reloads, outcome] {
                if (const auto self = weak.lock(); self && *self)
                    (*self)->finishReread(repository, revision, reloads, outcome);
            });
        });
}

void ConfigurationStorage::finishReread(const std::shared_ptr<ConfigurationRepository> &repository,
                                        std::int64_t revision, std::uint64_t reloads,
                                        const RereadOutcome &outcome) {
    polling_ = false;
    // A re-read that began before a move read the folder being left: it is read again once the move
    // failed or was cancelled, and dropped once it completed.
    if (rereadsHeld_ > 0)
        pollPending_ = true;
    // A reload the user asked for after this re-read began has read the file since, and what it
    // said stands: a failed one leaves the revision as it was, so the count tells.
    else if (repository == repository_ && repository->revision() == revision && reloads == reloads_) {
        if (!outcome.bytes) {
            rereadFailed(outcome.error);
        } else if (repository_->isCurrent(*outcome.bytes)) {
            // The file holds the configuration in force again: what stood at the name in its place
            // (an outside edit, a folder, a pipe, a link that leads nowhere usable) is gone, and so is
            // its own message and a save it refused; the pages that repeat it clear too.
            if (error_ && (error_->starts_with(rereadPrefix) ||
                           (refusedAtTheName_ && error_->starts_with(saveFailedPrefix))))
                setError(std::nullopt);
        } else {
            try {
                accept(repository_->adopt(*outcome.bytes));
            } catch (...) {
                rereadFailed(ConfigurationFiles::describe(std::current_exception()));
            }
        }
    }
    if (std::exchange(pollPending_, false))
        poll();
    emit rereadFinished();
}

void ConfigurationStorage::rereadFailed(const std::string &reason) {
    // A refused save's message says that the user's change was undone and where its copy went; the
    // file that refused it is unreadable too, which says less, so that message stands until a save
    // succeeds or the file holds a good configuration again.
    if (error_ && error_->starts_with(saveFailedPrefix))
        return;
    setError(rereadPrefix + reason);
}

void ConfigurationStorage::releaseRereads() {
    if (--rereadsHeld_ == 0 && std::exchange(pollPending_, false))
        poll();
}

ConfigurationInForce::MonitorMaker ConfigurationStorage::monitorMaker() const {
    return [&coordination = ports_.coordination, bundleIdentifier = ports_.bundleIdentifier,
            storage = std::weak_ptr(self_)](const std::filesystem::path &file) {
        return std::make_shared<Quenlar::ConfigurationFileMonitor>(
            coordination, file, bundleIdentifier, [storage] {
                Platform::RunLoop::performOnMain([storage] {
                    if (const auto self = storage.lock(); self && *self)
                        (*self)->poll();
                });
            });
    };
}

void ConfigurationStorage::startMonitoring() {
    watch(monitorMaker()(configurationFile()));
}

void ConfigurationStorage::watch(std::shared_ptr<Quenlar::ConfigurationFileMonitor> monitor) {
    stopMonitoring();
    monitor_ = std::move(monitor);
    monitor_->start();
}

void ConfigurationStorage::stopMonitoring() {
    if (monitor_)
        monitor_->stop();
    monitor_.reset();
    pollPending_ = false;
}

// MARK: folders, import

std::filesystem::path ConfigurationStorage::iCloudFolder() const {
    return ports_.home / "Library" / "Mobile Documents" / "com~apple~CloudDocs" / "Tavrin";
}

QCoro::Task<> ConfigurationStorage::setICloud(bool on) {
    if (isolated_)
        setError("验证模式不修改 iCloud 目录。");
    else if (!on)
        co_await move_.switchDirectory(localRoot_, true);
    else
        co_await move_.switchDirectory(iCloudFolder(), false, true);
}

void ConfigurationStorage::useFolder(const std::filesystem::path &folder,
                                     std::shared_ptr<ConfigurationRepository> repository,
                                     std::shared_ptr<Quenlar::ConfigurationFileMonitor> monitor,
                                     const ConfigurationDocument &document, bool inICloud) {
    if (lastGood_)
        backups_.write(*lastGood_, "before-directory-change");
    repository_ = std::move(repository);
    inICloud_ = inICloud;
    setDirectory(folder);
    watch(std::move(monitor));
    if (!isolated_)
        ports_.defaults->set(locationKey, SystemValues::PlistValue(folder.string()));
    inForce(document);
}

void ConfigurationStorage::adoptImported(const ConfigurationDocument &document) {
    if (lastGood_)
        backups_.write(*lastGood_, "before-import");
    repository_->replace(document, backups_.replacedFile("before-import-file-"));
    accept(document);
}

// MARK: reload, reveal

void ConfigurationStorage::reload() {
    ++reloads_;
    try {
        accept(repository_->read());
    } catch (...) {
        setError("重新加载失败：" + ConfigurationFiles::describe(std::current_exception()));
    }
}

void ConfigurationStorage::reveal() {
    ports_.workspace.revealInFileViewer(configurationFile().string());
}

// MARK: published properties

void ConfigurationStorage::setDirectory(std::filesystem::path directory) {
    directory_ = std::move(directory);
    emit directoryChanged();
}

void ConfigurationStorage::setStatus(std::string status) {
    status_ = std::move(status);
    emit statusChanged();
}

void ConfigurationStorage::setError(std::optional<std::string> error) {
    error_ = std::move(error);
    emit errorChanged();
}

} // namespace Tavrin
