#include "Tavrin/Storage/ConfigurationStorage.h"

#include "Base/Files.h"
#include "Base/Uuid.h"
#include "LunketCore/ConfigurationError.h"
#include "Platform/FileWork.h"
#include "Platform/RunLoop.h"
#include "Quenlar/ConfigurationDocumentEncoder.h"
#include "Quenlar/ConfigurationGuide.h"
#include "Quenlar/ConfigurationSchema.h"

#include <QCoro/QCoroFuture>
#include <QLocale>
#include <QString>
#include <QTime>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <string_view>
#include <vector>

namespace Tavrin {

using Quenlar::ConfigurationDocument;
using Quenlar::ConfigurationRepository;

namespace {

constexpr const char *notYetAvailableText =
    "配置文件尚不可用，请等待云盘下载或检查配置目录。不会自动创建配置覆盖云端内容。";
constexpr const char *rereadPrefix = "外部配置暂不可用，继续使用上次有效配置：";
constexpr const char *saveFailedPrefix = "保存失败，已恢复上次有效配置：";
constexpr const char *notDownloadedText = "iCloud 配置尚未下载，请在访达中下载后重试。";
constexpr const char *switchPrefix = "切换失败，仍使用原目录：";
constexpr const char *importPrefix = "导入失败：";
constexpr const char *importTooLargeText = "导入后的配置文件将超过 5 MB。";
constexpr const char *unsavedLabel = "unsaved";

[[noreturn]] void fail(const std::string &text) {
    throw LunketCore::ConfigurationError::invalid(text);
}

std::string describe(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const Base::Error &error) {
        return error.description();
    } catch (const std::exception &error) {
        return error.what();
    }
}

std::string now() {
    return QLocale::system().toString(QTime::currentTime(), QLocale::ShortFormat).toStdString();
}

bool samePath(const std::filesystem::path &a, const std::filesystem::path &b) {
    return Base::Files::standardized(a) == Base::Files::standardized(b);
}

std::filesystem::path placeholderOf(const std::filesystem::path &folder) {
    return folder / ".tavrin.json.icloud";
}

std::string number(std::size_t value) {
    return QLocale::system().toString(static_cast<qulonglong>(value)).toStdString();
}

// Whether `name` is one that `backup` gives with `label`: "<label>-<seconds>-<UUID>.json", the UUID
// spelled exactly as `Base::Uuid` writes it (upper case), so that files the user put beside them
// (a UUID in lower case included) are never taken for ours.
bool isOwnBackupName(const std::string &name, const std::string &label) {
    const std::string prefix = label + "-", suffix = ".json";
    if (!name.starts_with(prefix) || !name.ends_with(suffix))
        return false;
    const auto rest =
        std::string_view(name).substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    const auto dash = rest.find('-');
    const auto seconds = rest.substr(0, dash);
    if (dash == std::string_view::npos || seconds.empty() ||
        !std::all_of(seconds.begin(), seconds.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    const auto uuid = rest.substr(dash + 1);
    const auto parsed = Base::Uuid::parse(uuid);
    return parsed && parsed->string() == uuid;
}

// "键盘 %d 项、鼠标手势 %d 项、触控板 %d 项。" with the document's three counts.
std::string counts(const ConfigurationDocument &document) {
    return "键盘 " + number(document.keyboard.rules.size()) + " 项、鼠标手势 " +
           number(document.mouseGestures.rules.size()) + " 项、触控板 " +
           number(document.trackpad.mappings.size()) + " 项。";
}

// What an import found in the person's file: the document, or why there is none.
struct ImportReading {
    std::optional<ConfigurationDocument> document;
    std::string error;
};

// Read, decoded and judged by the size it will have once written, on a thread of its own.
ImportReading readImport(const std::filesystem::path &file) {
    try {
        auto document = ConfigurationDocument::decode(ConfigurationRepository::readWithinCap(file));
        // A compact file within the cap may grow past it in the program's own layout: refused before
        // anything is asked or backed up, not after.
        if (Quenlar::ConfigurationDocumentEncoder::encode(document).size() > ConfigurationDocument::sizeCap)
            fail(importTooLargeText);
        return {std::move(document), {}};
    } catch (...) {
        return {std::nullopt, describe(std::current_exception())};
    }
}

// What became of an export: refused as the live file, failed with its reason, or written.
struct ExportOutcome {
    bool live = false;
    std::optional<std::string> error;
};

// On a thread of its own: even telling whether the target is the live file looks at its folder.
ExportOutcome writeExport(const std::filesystem::path &target, const std::filesystem::path &live,
                          const std::string &bytes) {
    try {
        if (samePath(target, live))
            return {true, std::nullopt};
        Quenlar::ConfigurationSchema::install(target.parent_path());
        Base::Files::writeAtomically(target, bytes);
        return {};
    } catch (...) {
        return {false, describe(std::current_exception())};
    }
}

// The schema only helps editors; the configuration stands without it.
void installSchema(const std::filesystem::path &folder) {
    try {
        Quenlar::ConfigurationSchema::install(folder);
    } catch (const Base::Error &) {
    }
}

} // namespace

struct ConfigurationStorage::RereadOutcome {
    std::optional<std::string> bytes;
    std::string error;
};

// What a move found and did in the folder it goes to, on a thread of its own, before anything is
// asked: the folder in use already, the failure to show, a document written there already (the
// move completes), or the folder's own document (to be asked about).
struct ConfigurationStorage::MoveSurvey {
    bool same = false;
    bool inICloud = false;
    std::optional<std::string> error;
    std::optional<ConfigurationDocument> adopted;
    std::optional<ConfigurationDocument> found;
    std::shared_ptr<Quenlar::ConfigurationFileMonitor> monitor;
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
      localRoot_(std::move(localRoot)), isolated_(isolated),
      self_(std::make_shared<ConfigurationStorage *>(this)) {
    std::optional<std::string> remembered;
    if (!isolated_)
        remembered = ports_.defaults->string(locationKey);
    directory_ = initialDirectory ? *initialDirectory
                 : remembered     ? std::filesystem::path(*remembered)
                                  : localRoot_;
    inICloud_ = samePath(directory_, iCloudFolder());
    repository_ = makeRepository(directory_);
}

ConfigurationStorage::~ConfigurationStorage() {
    stopMonitoring();
    *self_ = nullptr;
}

std::shared_ptr<ConfigurationRepository>
ConfigurationStorage::makeRepository(const std::filesystem::path &folder) const {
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
        if (!samePath(directory_, localRoot_))
            fail(notYetAvailableText);
        if (legacyError)
            fail(*legacyError);
        repository_->write(seed);
        accept(seed);
    } catch (...) {
        setError("读取失败，原文件已保留：" + describe(std::current_exception()));
        setStatus("等待有效配置");
    }
}

void ConfigurationStorage::accept(const ConfigurationDocument &document) {
    installSchema(directory_);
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
            keepOnlyNewestUnsaved(backup(next, unsavedLabel));
            backedUp = true;
        } catch (...) {
            // Only the message tells that no copy was kept.
        }
        apply(*lastGood_);
        setError(saveFailedPrefix + describe(failure) + (backedUp ? " 未保存的修改已备份到本机。" : ""));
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

std::filesystem::path ConfigurationStorage::backup(const ConfigurationDocument &document,
                                                   const std::string &label) {
    const auto folder = backupsFolder();
    Base::Files::createDirectories(folder);
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    const auto path =
        folder / (label + "-" + std::to_string(seconds) + "-" + Base::Uuid::random().string() + ".json");
    Base::Files::writeAtomically(path, document.encoded());
    return path;
}

void ConfigurationStorage::keepOnlyNewestUnsaved(const std::filesystem::path &newest) const {
    struct Found {
        std::filesystem::file_time_type written;
        std::filesystem::path path;
    };
    // Ordered by when each was written, not by the date in its name, which anyone can write. A
    // time after now comes from a clock that was ahead then (or was set by hand): such a backup was
    // written before the one just made, and counts as older than any other.
    const auto now = std::filesystem::file_time_type::clock::now();
    std::vector<Found> older;
    std::error_code error;
    for (std::filesystem::directory_iterator entry(backupsFolder(), error), end; !error && entry != end;
         entry.increment(error)) {
        std::error_code ignored;
        if (!isOwnBackupName(entry->path().filename().string(), unsavedLabel) || entry->path() == newest ||
            !entry->is_regular_file(ignored) || entry->is_symlink(ignored))
            continue;
        auto written = entry->last_write_time(ignored);
        if (ignored || written > now)
            written = std::filesystem::file_time_type::min();
        older.push_back({written, entry->path()});
    }
    if (older.size() < unsavedBackupsKept)
        return;
    std::sort(older.begin(), older.end(),
              [](const Found &a, const Found &b) { return a.written > b.written; });
    for (auto i = unsavedBackupsKept - 1; i < older.size(); ++i)
        std::filesystem::remove(older[i].path, error);
}

std::filesystem::path ConfigurationStorage::replacedFileBackup(const std::string &prefix) const {
    return backupsFolder() / (prefix + Base::Uuid::random().string() + ".json");
}

// MARK: re-reading

void ConfigurationStorage::poll() {
    if (polling_ || movesUnderWay_ > 0) {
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
                outcome.error = describe(std::current_exception());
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
    if (movesUnderWay_ > 0)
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
                rereadFailed(describe(std::current_exception()));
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

std::shared_ptr<Quenlar::ConfigurationFileMonitor>
ConfigurationStorage::monitorOf(Platform::FileCoordination &coordination, const std::filesystem::path &file,
                                const std::string &bundleIdentifier,
                                std::weak_ptr<ConfigurationStorage *> storage) {
    return std::make_shared<Quenlar::ConfigurationFileMonitor>(
        coordination, file, bundleIdentifier, [storage] {
            Platform::RunLoop::performOnMain([storage] {
                if (const auto self = storage.lock(); self && *self)
                    (*self)->poll();
            });
        });
}

void ConfigurationStorage::startMonitoring() {
    watch(monitorOf(ports_.coordination, configurationFile(), ports_.bundleIdentifier, self_));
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

// MARK: folders and iCloud Drive

std::filesystem::path ConfigurationStorage::iCloudFolder() const {
    return ports_.home / "Library" / "Mobile Documents" / "com~apple~CloudDocs" / "Tavrin";
}

QCoro::Task<> ConfigurationStorage::setICloud(bool on) {
    if (isolated_)
        setError("验证模式不修改 iCloud 目录。");
    else if (!on)
        co_await switchDirectory(localRoot_, true);
    else
        co_await switchDirectory(iCloudFolder(), false, true);
}

QCoro::Task<> ConfigurationStorage::chooseDirectory() {
    Platform::FilePanelOptions options;
    options.title = "选择 Tavrin 配置目录";
    options.files = false;
    options.folders = true;
    options.canCreateFolders = true;
    options.startFolder = directory_.string();
    const auto chosen = co_await ports_.filePanels.chooseOpen(options);
    if (chosen && !chosen->empty())
        co_await switchDirectory(chosen->front(), false);
}

template <class T>
QCoro::Task<std::optional<T>> ConfigurationStorage::inTargetFolder(const std::filesystem::path &target,
                                                                   std::function<T()> work) {
    const std::weak_ptr alive = self_;
    auto future = Platform::FileWork::answer<T>(std::move(work));
    const auto folder = target.string();
    const auto handle =
        beginFileWork("正在切换到“" + folder + "”…", "“" + folder + "”没有响应，切换将在它响应后完成。");
    auto result = co_await future;
    if (const auto self = alive.lock(); !self || !*self)
        co_return std::nullopt;
    endFileWork(handle);
    co_return result;
}

// The folder is the person's: it may be a share that answers late or never, so everything done
// there (even telling whether it is the folder in use) runs on a thread of its own, and the main
// thread only asks the person and puts the outcome in force.
QCoro::Task<> ConfigurationStorage::switchDirectory(std::filesystem::path target, bool useCurrent,
                                                    bool needsItsParent) {
    const std::weak_ptr alive = self_;
    ++movesUnderWay_;
    co_await moveTo(std::move(target), useCurrent, needsItsParent);
    if (const auto self = alive.lock(); !self || !*self)
        co_return;
    if (--movesUnderWay_ == 0 && std::exchange(pollPending_, false))
        poll();
}

QCoro::Task<> ConfigurationStorage::moveTo(std::filesystem::path target, bool useCurrent,
                                           bool needsItsParent) {
    const auto move = ++movesBegun_;
    auto repository = makeRepository(target);
    // Named, not a temporary of the awaiting expression: such temporaries do not outlive a suspension
    // with every compiler.
    std::function<MoveSurvey()> work = [repository, current = directory_, iCloud = iCloudFolder(),
                                        lastGood = lastGood_, useCurrent, needsItsParent,
                                        replaced = replacedFileBackup("before-local-return-file-"),
                                        &coordination = ports_.coordination,
                                        bundleIdentifier = ports_.bundleIdentifier,
                                        storage = std::weak_ptr(self_)] {
        const auto target = repository->url().parent_path();
        MoveSurvey survey;
        try {
            if (needsItsParent && !std::filesystem::is_directory(target.parent_path())) {
                survey.error = "未找到 iCloud Drive。请先在系统设置中登录 Apple 账户并开启 iCloud Drive。";
                return survey;
            }
            if ((survey.same = samePath(target, current)))
                return survey;
            survey.inICloud = samePath(target, iCloud);
            if (!std::filesystem::exists(repository->url())) {
                if (std::filesystem::exists(placeholderOf(target)))
                    fail(notDownloadedText);
                if (!lastGood)
                    fail("请先恢复有效配置后再切换目录。");
                repository->write(*lastGood);
                survey.adopted = lastGood;
            } else if (auto found = repository->read(); useCurrent && lastGood) {
                repository->replace(*lastGood, replaced);
                survey.adopted = lastGood;
            } else {
                survey.found = std::move(found);
            }
            if (survey.adopted)
                installSchema(target);
            survey.monitor = monitorOf(coordination, repository->url(), bundleIdentifier, storage);
        } catch (...) {
            survey.error = switchPrefix + describe(std::current_exception());
        }
        return survey;
    };
    const auto survey = co_await inTargetFolder(target, std::move(work));
    if (!survey || survey->same)
        co_return;
    if (survey->error) {
        setError(*survey->error);
        co_return;
    }
    auto document = survey->adopted;
    std::exception_ptr failure;
    try {
        if (!document)
            document = co_await adoptTarget(*survey, repository);
        // A move begun later decides where the configuration lives; what this one wrote stays
        // there, as a failed move's does.
        if (document && move == movesBegun_)
            completeSwitch(target, repository, survey->monitor, *document, survey->inICloud);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        setError(switchPrefix + describe(failure));
}

QCoro::Task<std::optional<ConfigurationDocument>>
ConfigurationStorage::adoptTarget(MoveSurvey survey, std::shared_ptr<ConfigurationRepository> repository) {
    auto document = std::move(*survey.found);
    std::optional<ConfigurationDocument> replacing;
    if (survey.inICloud) {
        switch (co_await chooseCloudConflict(document)) {
        case CloudConflictChoice::useCloud:
            break;
        case CloudConflictChoice::replaceCloud:
            if (!lastGood_)
                fail("请先恢复有效配置后再替换 iCloud 配置。");
            replacing = document = *lastGood_;
            break;
        case CloudConflictChoice::cancel:
            co_return std::nullopt;
        }
    } else if (!co_await confirm(document, "使用此目录中的配置？",
                                 "该目录已有 tavrin.json。将加载它并备份当前配置，不会覆盖目录中的文件。")) {
        co_return std::nullopt;
    }
    // Only once the person agreed is anything written there.
    const auto target = repository->url().parent_path();
    std::function<std::string()> settle =
        [repository, replacing, backup = replacedFileBackup("before-icloud-replace-")]() -> std::string {
        try {
            if (replacing)
                repository->replace(*replacing, backup);
            installSchema(repository->url().parent_path());
            return {};
        } catch (...) {
            return describe(std::current_exception());
        }
    };
    const auto failure = co_await inTargetFolder(target, std::move(settle));
    if (!failure)
        co_return std::nullopt;
    if (!failure->empty())
        fail(*failure);
    co_return document;
}

void ConfigurationStorage::completeSwitch(const std::filesystem::path &target,
                                          std::shared_ptr<ConfigurationRepository> repository,
                                          std::shared_ptr<Quenlar::ConfigurationFileMonitor> monitor,
                                          const ConfigurationDocument &document, bool inICloud) {
    if (lastGood_)
        backup(*lastGood_, "before-directory-change");
    repository_ = std::move(repository);
    inICloud_ = inICloud;
    setDirectory(target);
    watch(std::move(monitor));
    if (!isolated_)
        ports_.defaults->set(locationKey, SystemValues::PlistValue(target.string()));
    inForce(document);
    setStatus(usesICloud() ? "已写入 iCloud Drive · 上传与下载由 macOS 管理" : "已切换配置目录");
}

QCoro::Task<ConfigurationStorage::CloudConflictChoice>
ConfigurationStorage::chooseCloudConflict(const ConfigurationDocument &document) {
    Platform::AlertOptions options;
    options.message = "iCloud 中已有 Tavrin 配置";
    options.informativeText = "iCloud 配置包含：" + counts(document) + "请选择要保留的配置。";
    options.buttons = {"使用 iCloud 配置", "用当前配置替换 iCloud", "取消"};
    switch (co_await ports_.alerts.run(options)) {
    case 0:
        co_return CloudConflictChoice::useCloud;
    case 1:
        co_return CloudConflictChoice::replaceCloud;
    default:
        co_return CloudConflictChoice::cancel;
    }
}

QCoro::Task<bool> ConfigurationStorage::confirm(const ConfigurationDocument &document,
                                                const std::string &title, const std::string &detail) {
    Platform::AlertOptions options;
    options.message = title;
    options.informativeText = counts(document) + "\n" + detail;
    options.buttons = {"使用配置", "取消"};
    co_return co_await ports_.alerts.run(options) == 0;
}

// MARK: reload, import, export, reveal

void ConfigurationStorage::reload() {
    ++reloads_;
    try {
        accept(repository_->read());
    } catch (...) {
        setError("重新加载失败：" + describe(std::current_exception()));
    }
}

QCoro::Task<> ConfigurationStorage::importConfiguration() {
    Platform::FilePanelOptions options;
    options.title = "导入 Tavrin 配置";
    options.allowedTypes = {Platform::FileType::json};
    const auto chosen = co_await ports_.filePanels.chooseOpen(options);
    if (!chosen || chosen->empty())
        co_return;
    const std::filesystem::path file = chosen->front();
    const std::weak_ptr alive = self_;
    ImportReading reading;
    try {
        auto future = Platform::FileWork::answer<ImportReading>([file] { return readImport(file); });
        const auto handle =
            beginFileWork("正在读取“" + file.string() + "”…",
                          "“" + file.parent_path().string() + "”没有响应，导入将在它响应后继续。");
        reading = co_await future;
        if (const auto self = alive.lock(); !self || !*self)
            co_return;
        endFileWork(handle);
        // Never a new file where the cloud drive has only the placeholder of one.
        if (reading.document && !std::filesystem::exists(configurationFile()) &&
            std::filesystem::exists(placeholderOf(directory_)))
            fail(notDownloadedText);
    } catch (...) {
        reading = {std::nullopt, describe(std::current_exception())};
    }
    if (!reading.document) {
        setError(importPrefix + reading.error);
        co_return;
    }
    const auto &document = *reading.document;
    if (!co_await confirm(document, "替换当前配置？", "当前配置会先备份到本机。导入后立即生效。"))
        co_return;
    try {
        if (lastGood_)
            backup(*lastGood_, "before-import");
        repository_->replace(document, replacedFileBackup("before-import-file-"));
        accept(document);
        setStatus("导入成功 · 已保留原配置备份");
    } catch (...) {
        setError(importPrefix + describe(std::current_exception()));
    }
}

QCoro::Task<> ConfigurationStorage::exportConfiguration() {
    if (!lastGood_)
        co_return;
    Platform::FilePanelOptions options;
    options.title = "导出 Tavrin 配置";
    options.proposedName = "tavrin.json";
    options.allowedTypes = {Platform::FileType::json};
    const auto chosen = co_await ports_.filePanels.chooseSave(options);
    if (!chosen)
        co_return;
    const std::filesystem::path target = chosen->path;
    const std::weak_ptr alive = self_;
    ExportOutcome outcome;
    try {
        const auto folder = target.parent_path().string();
        auto future = Platform::FileWork::answer<ExportOutcome>(
            [target, live = configurationFile(), bytes = lastGood_->encoded()] {
                return writeExport(target, live, bytes);
            });
        const auto handle =
            beginFileWork("正在导出到“" + folder + "”…", "“" + folder + "”没有响应，导出将在它响应后完成。");
        outcome = co_await future;
        if (const auto self = alive.lock(); !self || !*self)
            co_return;
        endFileWork(handle);
    } catch (...) {
        outcome.error = describe(std::current_exception());
    }
    if (outcome.live) {
        setError("请选择其它文件，当前配置已自动保存。");
    } else if (outcome.error) {
        setError(*outcome.error);
    } else {
        setStatus("已导出 " + target.filename().string());
        setError(std::nullopt);
    }
}

void ConfigurationStorage::reveal() {
    ports_.workspace.revealInFileViewer(configurationFile().string());
}

// MARK: published properties

std::optional<std::string> ConfigurationStorage::fileWork() const {
    if (fileWork_.empty())
        return std::nullopt;
    return fileWork_.rbegin()->second;
}

std::uint64_t ConfigurationStorage::beginFileWork(std::string text, std::string unanswered) {
    const auto handle = ++fileWorkBegun_;
    fileWork_.emplace(handle, std::move(text));
    emit fileWorkChanged();
    QTimer::singleShot(unansweredAfter, this, [this, handle, unanswered = std::move(unanswered)] {
        if (const auto work = fileWork_.find(handle); work != fileWork_.end()) {
            work->second = unanswered;
            emit fileWorkChanged();
        }
    });
    return handle;
}

void ConfigurationStorage::endFileWork(std::uint64_t handle) {
    if (fileWork_.erase(handle))
        emit fileWorkChanged();
}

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
