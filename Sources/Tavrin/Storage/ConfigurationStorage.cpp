#include "Tavrin/Storage/ConfigurationStorage.h"

#include "Platform/RunLoop.h"
#include "Quenlar/ConfigurationGuide.h"
#include "Tavrin/Storage/ConfigurationFiles.h"

#include <QCoro/QCoroFuture>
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
constexpr const char *importFailedPrefix = "导入失败：";

std::string now() {
    return QLocale::system().toString(QTime::currentTime(), QLocale::ShortFormat).toStdString();
}

} // namespace

// What a re-read found: another document (and its bytes, taken as the file's once it is put in
// force), the one in force again, or why it failed; dropped when a later act of the person came first.
struct ConfigurationStorage::RereadOutcome {
    std::optional<ConfigurationDocument> document;
    std::string bytes;
    bool current = false;
    std::optional<std::string> error;
    std::uint64_t acts = 0;
};

// What the start's first read found in the remembered folder.
struct ConfigurationStorage::StartOutcome {
    std::optional<ConfigurationDocument> document;
    std::string error;
    bool inICloud = false;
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
      transfer_(*this, card_, ports_.alerts, ports_.filePanels),
      writer_(card_, {.onWritten = [this](const ConfigurationDocument &document,
                                          bool newerWaits) { written(document, newerWaits); },
                      .onFailed =
                          [this](const ConfigurationDocument &document, std::exception_ptr failure,
                                 bool refusedAtTheName, bool replacing, bool newerWaits) {
                              writeFailed(document, failure, refusedAtTheName, replacing, newerWaits);
                          }}) {
    connect(&card_, &FileWorkCard::changed, this, &ConfigurationStorage::fileWorkChanged);
    connect(&writer_, &ConfigurationWriter::settled, this, &ConfigurationStorage::settledChanged);
    std::optional<std::string> remembered;
    if (!isolated_)
        remembered = ports_.defaults->string(locationKey);
    directory_ = initialDirectory ? *initialDirectory
                 : remembered     ? std::filesystem::path(*remembered)
                                  : localRoot_;
    writer_.use(directory_, repositoryOf(directory_));
}

// Nothing waits for the folder's line: what it has not written yet is kept in the local backups
// and named at the next start.
ConfigurationStorage::~ConfigurationStorage() {
    stop_.request_stop();
    stopMonitoring();
    *self_ = nullptr;
    if (const auto unwritten = writer_.unwritten()) {
        try {
            backups_.keepUnwrittenAtQuit(*unwritten);
        } catch (...) {
            // Nothing is left to tell it to.
        }
    }
}

std::shared_ptr<ConfigurationRepository>
ConfigurationStorage::repositoryOf(const std::filesystem::path &folder) const {
    return std::make_shared<ConfigurationRepository>(ports_.coordination, folder / "tavrin.json");
}

// MARK: start, accept, save

void ConfigurationStorage::start(const ConfigurationDocument &seed,
                                 const std::optional<std::string> &legacyError) {
    starting_ = true;
    // Told at once: the note is taken here, and a folder that never answers must not lose it.
    auto note = backups_.takeUnwrittenAtQuit();
    if (note)
        setError(*note);
    std::function<StartOutcome(ConfigurationRepository &)> work =
        [seed, legacyError, directory = directory_, localRoot = localRoot_,
         iCloud = iCloudFolder()](ConfigurationRepository &repository) {
            StartOutcome outcome;
            try {
                outcome.inICloud = ConfigurationFiles::samePath(directory, iCloud);
                if (std::filesystem::exists(repository.url())) {
                    outcome.document = repository.read();
                } else {
                    // Compared as paths: "…/Tavrin/" is the local folder too, and its missing file is seeded.
                    if (!ConfigurationFiles::samePath(directory, localRoot))
                        ConfigurationFiles::fail(notYetAvailableText);
                    if (legacyError)
                        ConfigurationFiles::fail(*legacyError);
                    repository.write(seed);
                    outcome.document = seed;
                }
                ConfigurationFiles::installSchema(directory);
            } catch (...) {
                outcome.error = ConfigurationFiles::describe(std::current_exception());
            }
            return outcome;
        };
    writer_.read(std::move(work), [this, acts = acts_, note](const StartOutcome &outcome) {
        starting_ = false;
        // A move put in force meanwhile decides what is in force.
        if (acts == acts_) {
            inICloud_ = outcome.inICloud;
            if (outcome.document) {
                written_ = outcome.document;
                inForce(*outcome.document);
            } else {
                setError("读取失败，原文件已保留：" + outcome.error);
                setStatus("等待有效配置");
            }
            // Told again after what the answer put on the line; a later act's line stands as it is.
            if (note)
                setError(error_ ? *error_ + "\n" + *note : *note);
        }
        emit started();
        if (std::exchange(pollPending_, false))
            poll();
    });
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
        // Too large or invalid is known without the folder, and refused at once.
        (void)next.encoded();
    } catch (...) {
        refusedAtTheName_ = false;
        refuse(next, std::current_exception(), saveFailedPrefix);
        return false;
    }
    act();
    // Assigned in place, so the rules' texts reuse the storage of the last good ones.
    if (merged)
        lastGood_ = std::move(merged);
    else
        *lastGood_ = document;
    writer_.write(*lastGood_);
    return true;
}

void ConfigurationStorage::written(const ConfigurationDocument &document, bool newerWaits) {
    written_ = document;
    if (newerWaits)
        return;
    setError(std::nullopt);
    setStatus("已保存到配置目录 · " + now());
}

// A failed write that a newer change follows is left to it: every change is the whole document, so
// the newer holds this one's edits too, and only the last failure rolls back.
void ConfigurationStorage::writeFailed(const ConfigurationDocument &document, std::exception_ptr failure,
                                       bool refusedAtTheName, bool replacing, bool newerWaits) {
    if (newerWaits)
        return;
    // Told by the write's own failure: the file is not looked at again, since it may be gone,
    // a folder, a pipe or huge, and the save must still back up, roll back and say why.
    refusedAtTheName_ = refusedAtTheName;
    refuse(document, failure, replacing ? importFailedPrefix : saveFailedPrefix);
}

void ConfigurationStorage::refuse(const ConfigurationDocument &document, std::exception_ptr failure,
                                  const char *prefix) {
    bool backedUp = false;
    try {
        backups_.writeUnsaved(document);
        backedUp = true;
    } catch (...) {
        // Only the message tells that no copy was kept.
    }
    // An import over a file never loaded leaves nothing in force.
    lastGood_ = written_;
    if (lastGood_)
        apply(*lastGood_);
    const auto message =
        prefix + ConfigurationFiles::describe(failure) + (backedUp ? " 未保存的修改已备份到本机。" : "");
    setError(message);
    if (outputs_.onRefused)
        outputs_.onRefused(message);
}

// MARK: re-reading

void ConfigurationStorage::poll() {
    if (polling_ || rereadsHeld_ > 0 || starting_) {
        pollPending_ = true;
        return;
    }
    polling_ = true;
    std::function<RereadOutcome(ConfigurationRepository &)> work = [&coordination = ports_.coordination,
                                                                    stop = stop_.get_token(), acts = acts_](
                                                                       ConfigurationRepository &repository) {
        RereadOutcome outcome;
        outcome.acts = acts;
        try {
            const auto bytes = ConfigurationRepository::readValidData(coordination, repository.url(), stop);
            if (repository.isCurrent(bytes)) {
                outcome.current = true;
            } else {
                outcome.document = ConfigurationDocument::decode(bytes);
                outcome.bytes = bytes;
            }
        } catch (...) {
            outcome.error = ConfigurationFiles::describe(std::current_exception());
        }
        return outcome;
    };
    writer_.read(std::move(work), [this, folders = writer_.folders()](const RereadOutcome &outcome) {
        // A re-read of a folder left was let go when the next was put in use: it tells nothing, and
        // re-reads of the folder in use went ahead without it.
        if (folders != writer_.folders()) {
            emit rereadFinished();
            return;
        }
        polling_ = false;
        // A re-read that began before a move read the folder being left: it is read again once the
        // move failed or was cancelled. One that a later act of the person (a change, a reload)
        // came before knows less than it did; what it found is looked at again after that act's
        // write, which the file's new bytes refuse (an outside edit wins).
        if (rereadsHeld_ > 0)
            pollPending_ = true;
        else if (outcome.acts == acts_)
            finishReread(outcome);
        else if (outcome.document)
            pollPending_ = true;
        if (std::exchange(pollPending_, false))
            poll();
        emit rereadFinished();
    });
}

void ConfigurationStorage::finishReread(const RereadOutcome &outcome) {
    if (outcome.error) {
        rereadFailed(*outcome.error);
        return;
    }
    if (outcome.document) {
        writer_.adopt(outcome.bytes);
        // A reload may have put the same document in force already: it is not applied twice.
        if (outcome.document != written_ || outcome.document != lastGood_) {
            written_ = outcome.document;
            inForce(*outcome.document);
            return;
        }
    }
    // The file holds the configuration in force again: what stood at the name in its place (an
    // outside edit, a folder, a pipe, a link that leads nowhere usable) is gone, and so is its own
    // message and a save it refused; the pages that repeat it clear too.
    if (error_ &&
        (error_->starts_with(rereadPrefix) || (refusedAtTheName_ && error_->starts_with(saveFailedPrefix))))
        setError(std::nullopt);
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
        // The folder's line stops the monitor of a folder left only after the move: until then its
        // notices are let go.
        return std::make_shared<Quenlar::ConfigurationFileMonitor>(
            coordination, file, bundleIdentifier, [storage, file] {
                Platform::RunLoop::performOnMain([storage, file] {
                    if (const auto self = storage.lock();
                        self && *self && (*self)->monitoring_ && (*self)->configurationFile() == file)
                        (*self)->poll();
                });
            });
    };
}

// The watch begins after the file's last read or write on the line: what changed in between was
// never noticed, so it is re-read.
void ConfigurationStorage::startMonitoring() {
    monitoring_ = true;
    writer_.watch(monitorMaker(), [this, folders = writer_.folders()](bool changedUnseen) {
        if (changedUnseen && monitoring_ && folders == writer_.folders())
            poll();
    });
}

void ConfigurationStorage::stopMonitoring() {
    monitoring_ = false;
    writer_.unwatch();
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
                                     const ConfigurationDocument &document, bool inICloud,
                                     bool carriesInForce) {
    // A change made during a move that carried the document in force goes with it.
    const bool changedSince = carriesInForce && lastGood_ && !(*lastGood_ == document);
    if (lastGood_ && !changedSince)
        backups_.write(*lastGood_, "before-directory-change");
    act();
    // A start or a re-read still waiting for the folder left decides nothing now: re-reads of this
    // one go ahead.
    starting_ = polling_ = false;
    writer_.use(folder, std::move(repository));
    inICloud_ = inICloud;
    setDirectory(folder);
    writer_.watchWith(std::move(monitor));
    monitoring_ = true;
    if (!isolated_)
        ports_.defaults->set(locationKey, SystemValues::PlistValue(folder.string()));
    written_ = document;
    if (!changedSince) {
        inForce(document);
        return;
    }
    writer_.write(*lastGood_);
    setError(std::nullopt);
}

QFuture<bool> ConfigurationStorage::onlyAPlaceholder() {
    return writer_.answer<bool>([](ConfigurationRepository &repository) {
        std::error_code error;
        return !std::filesystem::exists(repository.url(), error) &&
               std::filesystem::exists(ConfigurationFiles::placeholderOf(repository.url().parent_path()),
                                       error);
    });
}

// The import is the person's act like a change: in force at once, and written by the folder's line
// as the replace it is. A re-read asked for before it is dropped; a change made after it is made on
// top of it and written after it (replacing the file still, if the import had not been handed over
// yet). True once the file holds it and no later act came first.
QCoro::Task<bool> ConfigurationStorage::adoptImported(ConfigurationDocument document) {
    if (lastGood_)
        backups_.write(*lastGood_, "before-import");
    const auto acts = act();
    lastGood_ = document;
    apply(document);
    setError(std::nullopt);
    writer_.replace(document, backups_.replacedFile("before-import-file-"));
    const std::weak_ptr storage = self_;
    // Answered on the line after the replace, whose own answer has come back by then.
    co_await writer_.answer(
        std::function<bool(ConfigurationRepository &)>([](ConfigurationRepository &) { return true; }));
    co_return !storage.expired() && acts == acts_ && written_ == document;
}

// MARK: reload, reveal

// A change that waits is written first, so the reload reads the person's last change unless the
// file was edited since.
void ConfigurationStorage::reload() {
    std::function<RereadOutcome(ConfigurationRepository &)> work =
        [&coordination = ports_.coordination](ConfigurationRepository &repository) {
            RereadOutcome outcome;
            try {
                outcome.bytes = ConfigurationRepository::readData(coordination, repository.url());
                outcome.document = ConfigurationDocument::decode(outcome.bytes);
            } catch (...) {
                outcome.error = ConfigurationFiles::describe(std::current_exception());
            }
            return outcome;
        };
    writer_.read(std::move(work),
                 [this, acts = act(), folders = writer_.folders()](const RereadOutcome &outcome) {
                     if (acts != acts_) {
                         // What it found is looked at again after the later act's write.
                         if (outcome.document && folders == writer_.folders())
                             poll();
                         return;
                     }
                     if (outcome.document) {
                         writer_.adopt(outcome.bytes);
                         written_ = outcome.document;
                         inForce(*outcome.document);
                     } else {
                         setError("重新加载失败：" + outcome.error.value_or(""));
                     }
                 });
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
