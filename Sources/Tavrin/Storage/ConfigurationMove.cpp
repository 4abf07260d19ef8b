#include "Tavrin/Storage/ConfigurationMove.h"

#include "Platform/FileWork.h"
#include "Tavrin/Storage/ConfigurationFiles.h"
#include "Tavrin/Storage/ConfigurationQuestions.h"

#include <QCoro/QCoroFuture>

#include <exception>
#include <string>
#include <utility>

namespace Tavrin {

using Quenlar::ConfigurationDocument;
using Quenlar::ConfigurationRepository;

namespace {

constexpr const char *switchPrefix = "切换失败，仍使用原目录：";

// A monitor of the file `repository` last looked at, started: on the line that looked, after its
// last write, so it tells of every change but its own.
std::shared_ptr<Quenlar::ConfigurationFileMonitor> watching(const ConfigurationInForce::MonitorMaker &make,
                                                            const ConfigurationRepository &repository) {
    auto monitor = make(repository.url());
    monitor->start();
    return monitor;
}

// A started monitor no move put in use ends on a line of file work: its end waits for its folder.
void letGo(std::shared_ptr<Quenlar::ConfigurationFileMonitor> monitor) {
    if (monitor)
        Platform::FileWork::run(Platform::FileWork::newLine(),
                                [monitor = std::move(monitor)] { monitor->stop(); });
}

// What the move did in the folder once the person agreed: the monitor started there, or why not.
struct Settled {
    std::string failure;
    std::shared_ptr<Quenlar::ConfigurationFileMonitor> monitor;
};

} // namespace

// What a move found and did in the folder it goes to, on a line of its own, before anything is
// asked: the folder in use already, the failure to show, a document written there already (the
// move completes, watched from then on), or the folder's own document (to be asked about).
struct ConfigurationMove::Survey {
    bool same = false;
    bool inICloud = false;
    std::optional<std::string> error;
    std::optional<ConfigurationDocument> adopted;
    std::optional<ConfigurationDocument> found;
    std::shared_ptr<Quenlar::ConfigurationFileMonitor> monitor;
};

ConfigurationMove::ConfigurationMove(ConfigurationInForce &inForce, const ConfigurationBackups &backups,
                                     FileWorkCard &card, Platform::Alerts &alerts,
                                     Platform::FilePanels &filePanels, std::filesystem::path iCloudFolder)
    : inForce_(inForce), backups_(backups), card_(card), alerts_(alerts), filePanels_(filePanels),
      iCloudFolder_(std::move(iCloudFolder)) {}

QCoro::Task<> ConfigurationMove::chooseDirectory() {
    Platform::FilePanelOptions options;
    options.title = "选择 Tavrin 配置目录";
    options.files = false;
    options.folders = true;
    options.canCreateFolders = true;
    options.startFolder = inForce_.directory().string();
    const auto chosen = co_await filePanels_.chooseOpen(options);
    if (chosen && !chosen->empty())
        co_await switchDirectory(chosen->front(), false);
}

template <class T>
QCoro::Task<std::optional<T>> ConfigurationMove::inTargetFolder(const std::filesystem::path &target,
                                                                std::function<T()> work) {
    const std::weak_ptr alive = alive_;
    // Moves into one folder take turns: a later one finds what an earlier one wrote there, rather
    // than both writing a file that was not there when each looked.
    auto future = Platform::FileWork::answer<T>("configuration move " + target.string(), std::move(work));
    const auto folder = target.string();
    const auto handle =
        card_.begin("正在切换到“" + folder + "”…", "“" + folder + "”没有响应，切换将在它响应后完成。");
    auto result = co_await future;
    if (alive.expired())
        co_return std::nullopt;
    card_.end(handle);
    co_return result;
}

QCoro::Task<> ConfigurationMove::switchDirectory(std::filesystem::path target, bool useCurrent,
                                                 bool needsItsParent) {
    const std::weak_ptr alive = alive_;
    inForce_.holdRereads();
    co_await moveTo(std::move(target), useCurrent, needsItsParent);
    if (alive.expired())
        co_return;
    inForce_.releaseRereads();
}

QCoro::Task<> ConfigurationMove::moveTo(std::filesystem::path target, bool useCurrent, bool needsItsParent) {
    const auto move = ++movesBegun_;
    auto repository = inForce_.repositoryOf(target);
    // Named, not a temporary of the awaiting expression: such temporaries do not outlive a suspension
    // with every compiler.
    std::function<Survey()> work = [repository, current = inForce_.directory(), iCloud = iCloudFolder_,
                                    lastGood = inForce_.document(), useCurrent, needsItsParent,
                                    replaced = backups_.replacedFile("before-local-return-file-"),
                                    makeMonitor = inForce_.monitorMaker()] {
        const auto target = repository->url().parent_path();
        Survey survey;
        try {
            if (needsItsParent && !std::filesystem::is_directory(target.parent_path())) {
                survey.error = "未找到 iCloud Drive。请先在系统设置中登录 Apple 账户并开启 iCloud Drive。";
                return survey;
            }
            if ((survey.same = ConfigurationFiles::samePath(target, current)))
                return survey;
            survey.inICloud = ConfigurationFiles::samePath(target, iCloud);
            if (!std::filesystem::exists(repository->url())) {
                if (std::filesystem::exists(ConfigurationFiles::placeholderOf(target)))
                    ConfigurationFiles::fail(ConfigurationFiles::notDownloadedText);
                if (!lastGood)
                    ConfigurationFiles::fail("请先恢复有效配置后再切换目录。");
                repository->write(*lastGood);
                survey.adopted = lastGood;
            } else if (auto found = repository->read(); useCurrent && lastGood) {
                repository->replace(*lastGood, replaced);
                survey.adopted = lastGood;
            } else {
                survey.found = std::move(found);
            }
            if (survey.adopted) {
                ConfigurationFiles::installSchema(target);
                survey.monitor = watching(makeMonitor, *repository);
            }
        } catch (...) {
            survey.error = switchPrefix + ConfigurationFiles::describe(std::current_exception());
        }
        return survey;
    };
    const auto survey = co_await inTargetFolder(target, std::move(work));
    if (!survey || survey->same)
        co_return;
    if (survey->error) {
        inForce_.setError(*survey->error);
        co_return;
    }
    auto document = survey->adopted;
    auto monitor = survey->monitor;
    bool carriesInForce = document.has_value();
    std::exception_ptr failure;
    try {
        // A move begun later decides where the configuration lives: one it superseded asks nothing.
        if (!document && move == movesBegun_)
            document = co_await adoptTarget(*survey, repository, monitor, carriesInForce);
        // A move begun later decides where the configuration lives; what this one wrote stays
        // there, as a failed move's does.
        if (document && move == movesBegun_) {
            inForce_.useFolder(target, repository, std::exchange(monitor, nullptr), *document,
                               survey->inICloud, carriesInForce);
            inForce_.setStatus(survey->inICloud ? "已写入 iCloud Drive · 上传与下载由 macOS 管理"
                                                : "已切换配置目录");
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        inForce_.setError(switchPrefix + ConfigurationFiles::describe(failure));
    letGo(std::move(monitor));
}

QCoro::Task<std::optional<ConfigurationDocument>>
ConfigurationMove::adoptTarget(Survey survey, std::shared_ptr<ConfigurationRepository> repository,
                               std::shared_ptr<Quenlar::ConfigurationFileMonitor> &monitor,
                               bool &carriesInForce) {
    auto document = std::move(*survey.found);
    std::optional<ConfigurationDocument> replacing;
    if (survey.inICloud) {
        switch (co_await chooseCloudConflict(document)) {
        case CloudConflictChoice::useCloud:
            break;
        case CloudConflictChoice::replaceCloud:
            if (!inForce_.document())
                ConfigurationFiles::fail("请先恢复有效配置后再替换 iCloud 配置。");
            replacing = document = *inForce_.document();
            // A change or an import made while the cloud's file is replaced goes with the move.
            carriesInForce = true;
            break;
        case CloudConflictChoice::cancel:
            co_return std::nullopt;
        }
    } else if (!co_await ConfigurationQuestions::confirm(
                   alerts_, document, "使用此目录中的配置？",
                   "该目录已有 tavrin.json。将加载它并备份当前配置，不会覆盖目录中的文件。")) {
        co_return std::nullopt;
    }
    // Only once the person agreed is anything written there.
    const auto target = repository->url().parent_path();
    std::function<Settled()> settle = [repository, replacing, makeMonitor = inForce_.monitorMaker(),
                                       backup = backups_.replacedFile("before-icloud-replace-")] {
        Settled settled;
        try {
            if (replacing)
                repository->replace(*replacing, backup);
            ConfigurationFiles::installSchema(repository->url().parent_path());
            settled.monitor = watching(makeMonitor, *repository);
        } catch (...) {
            settled.failure = ConfigurationFiles::describe(std::current_exception());
        }
        return settled;
    };
    const auto settled = co_await inTargetFolder(target, std::move(settle));
    if (!settled)
        co_return std::nullopt;
    if (!settled->failure.empty())
        ConfigurationFiles::fail(settled->failure);
    monitor = settled->monitor;
    co_return document;
}

QCoro::Task<ConfigurationMove::CloudConflictChoice>
ConfigurationMove::chooseCloudConflict(const ConfigurationDocument &document) {
    Platform::AlertOptions options;
    options.message = "iCloud 中已有 Tavrin 配置";
    options.informativeText =
        "iCloud 配置包含：" + ConfigurationQuestions::counts(document) + "请选择要保留的配置。";
    options.buttons = {"使用 iCloud 配置", "用当前配置替换 iCloud", "取消"};
    switch (co_await alerts_.run(options)) {
    case 0:
        co_return CloudConflictChoice::useCloud;
    case 1:
        co_return CloudConflictChoice::replaceCloud;
    default:
        co_return CloudConflictChoice::cancel;
    }
}

} // namespace Tavrin
