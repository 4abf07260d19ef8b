#include "Tavrin/Storage/ConfigurationTransfer.h"

#include "Base/Files.h"
#include "Base/HeldFolder.h"
#include "Platform/FileWork.h"
#include "Quenlar/ConfigurationDocumentEncoder.h"
#include "Quenlar/ConfigurationSchema.h"
#include "Tavrin/Storage/ConfigurationFiles.h"
#include "Tavrin/Storage/ConfigurationQuestions.h"

#include <QCoro/QCoroFuture>

#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>

namespace Tavrin {

using Quenlar::ConfigurationDocument;
using Quenlar::ConfigurationRepository;

namespace {

constexpr const char *importPrefix = "导入失败：";

// What an import found in the person's file: the document, or why there is none.
struct ImportReading {
    std::optional<ConfigurationDocument> document;
    std::string error;
};

// Read, decoded and judged by the size it will have once written, on a line of its own.
ImportReading readImport(const std::filesystem::path &file) {
    try {
        auto document = ConfigurationDocument::decode(ConfigurationRepository::readWithinCap(file));
        // A compact file within the cap may grow past it in the program's own layout: refused before
        // anything is asked or backed up, not after.
        if (Quenlar::ConfigurationDocumentEncoder::encode(document).size() > ConfigurationDocument::sizeCap)
            ConfigurationFiles::fail("导入后的配置文件将超过 5 MB。");
        return {std::move(document), {}};
    } catch (...) {
        return {std::nullopt, ConfigurationFiles::describe(std::current_exception())};
    }
}

// What became of an export: refused as the live file, failed with its reason, or written.
struct ExportOutcome {
    bool live = false;
    std::optional<std::string> error;
};

// Whether `folder` is still the folder at `path` (links followed, as a person's path would be).
bool stillAt(const Base::HeldFolder &folder, const std::filesystem::path &path) {
    struct stat held {
    }, now{};
    return ::fstat(folder.descriptor(), &held) == 0 && ::stat(path.c_str(), &now) == 0 &&
           held.st_dev == now.st_dev && held.st_ino == now.st_ino;
}

// On a line of its own: even telling whether the target is the live file looks at its folder. The
// copy and the schema go through the folder the panel checked, held open since, so nothing lands
// outside it whatever was put at its path; one that no longer stands at its path is refused before
// anything is written, and told when it moved during the writes. Each write waits on the share, so
// one stopped meanwhile writes nothing more.
ExportOutcome writeExport(const std::filesystem::path &target, Base::HeldFolder &folder,
                          const std::filesystem::path &live, const std::string &bytes,
                          const std::atomic<bool> &stopped) {
    const auto moved = [&](const char *what) {
        return ExportOutcome{false, "“" + target.parent_path().string() + "”" + what};
    };
    try {
        if (ConfigurationFiles::samePath(target, live))
            return {true, std::nullopt};
        // An answer no panel checked (a script's) holds no folder: held here, before anything is written.
        if (!folder)
            folder = Base::HeldFolder::open(target.parent_path());
        if (!stillAt(folder, target.parent_path()))
            return moved("在选择后被移动或替换，导出未写入任何文件。");
        if (!stopped)
            Quenlar::ConfigurationSchema::install(folder);
        if (!stopped)
            Base::Files::writeAtomically(folder, target.filename().string(), bytes);
        if (!stillAt(folder, target.parent_path()))
            return moved("在导出时被移动或替换，副本留在了原来的文件夹中。");
        return {};
    } catch (...) {
        return {false, ConfigurationFiles::describe(std::current_exception())};
    }
}

} // namespace

ConfigurationTransfer::ConfigurationTransfer(ConfigurationInForce &inForce, FileWorkCard &card,
                                             Platform::Alerts &alerts, Platform::FilePanels &filePanels)
    : inForce_(inForce), card_(card), alerts_(alerts), filePanels_(filePanels) {}

const ConfigurationTransfer::Act &ConfigurationTransfer::begin(bool importing, const std::string &name,
                                                               std::string text, std::string unanswered) {
    const auto card = card_.begin(std::move(text), std::move(unanswered), true);
    if (underWay_)
        drop(stoppedLine(*underWay_) + "，以新的" + (importing ? "导入" : "导出") + "为准。");
    underWay_ = Act{++acts_, card, importing, name, std::make_shared<std::atomic<bool>>(false)};
    return *underWay_;
}

std::string ConfigurationTransfer::stoppedLine(const Act &act) {
    return std::string(act.importing ? "已停止导入“" : "已停止导出“") + act.name + "”";
}

bool ConfigurationTransfer::waitedFor(std::uint64_t number) const {
    return underWay_ && underWay_->number == number;
}

bool ConfigurationTransfer::finish(std::uint64_t number) {
    if (!waitedFor(number))
        return false;
    card_.end(underWay_->card);
    underWay_.reset();
    return true;
}

void ConfigurationTransfer::drop(std::string told) {
    if (!underWay_)
        return;
    *underWay_->stopped = true;
    card_.drop(underWay_->card, std::move(told));
    underWay_.reset();
}

void ConfigurationTransfer::stop() {
    if (underWay_)
        drop(stoppedLine(*underWay_) + "。");
}

void ConfigurationTransfer::windowClosed() {
    if (underWay_ && underWay_->importing)
        drop("设置窗口已关闭，" + stoppedLine(*underWay_) + "。");
}

QCoro::Task<> ConfigurationTransfer::importConfiguration() {
    Platform::FilePanelOptions options;
    options.title = "导入 Tavrin 配置";
    options.allowedTypes = {Platform::FileType::json};
    const auto chosen = co_await filePanels_.chooseOpen(options);
    if (!chosen || chosen->empty())
        co_return;
    const std::filesystem::path file = chosen->front();
    const std::weak_ptr alive = alive_;
    const auto name = file.filename().string();
    ImportReading reading;
    try {
        auto future = Platform::FileWork::answer<ImportReading>([file] { return readImport(file); });
        const auto act = begin(true, name, "正在读取“" + file.string() + "”…",
                               "“" + file.parent_path().string() + "”没有响应，导入将在它响应后继续。")
                             .number;
        reading = co_await future;
        // Never a new file where the cloud drive has only the placeholder of one. The act stays under
        // way while the folder's line looks, so a later act still drops it.
        bool placeholder = false;
        if (!alive.expired() && reading.document && waitedFor(act))
            placeholder = co_await inForce_.onlyAPlaceholder();
        if (alive.expired() || !finish(act))
            co_return;
        if (placeholder)
            ConfigurationFiles::fail(ConfigurationFiles::notDownloadedText);
    } catch (...) {
        reading = {std::nullopt, ConfigurationFiles::describe(std::current_exception())};
    }
    if (!reading.document) {
        inForce_.setError(importPrefix + reading.error);
        co_return;
    }
    const auto &document = *reading.document;
    // The question may come long after the person chose the file: it names it.
    if (!co_await ConfigurationQuestions::confirm(alerts_, document, "替换当前配置？",
                                                  "来自“" + name +
                                                      "”。当前配置会先备份到本机。导入后立即生效。") ||
        alive.expired())
        co_return;
    std::exception_ptr failure;
    try {
        const bool applied = co_await inForce_.adoptImported(document);
        if (alive.expired())
            co_return;
        if (applied)
            inForce_.setStatus("导入成功 · 已保留原配置备份");
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && !alive.expired())
        inForce_.setError(importPrefix + ConfigurationFiles::describe(failure));
}

QCoro::Task<> ConfigurationTransfer::exportConfiguration() {
    if (!inForce_.document())
        co_return;
    Platform::FilePanelOptions options;
    options.title = "导出 Tavrin 配置";
    options.proposedName = "tavrin.json";
    options.allowedTypes = {Platform::FileType::json};
    auto chosen = co_await filePanels_.chooseSave(options);
    if (!chosen)
        co_return;
    const std::filesystem::path target = chosen->path;
    // Shared with the work that writes through it, which may outlive this task.
    auto held = std::make_shared<Base::HeldFolder>(std::move(chosen->folder));
    const std::weak_ptr alive = alive_;
    ExportOutcome outcome;
    try {
        const auto folder = target.parent_path().string();
        const auto &act = begin(false, target.filename().string(), "正在导出到“" + folder + "”…",
                                "“" + folder + "”没有响应，导出将在它响应后完成。");
        const auto number = act.number;
        auto future = Platform::FileWork::answer<ExportOutcome>(
            [target, live = inForce_.configurationFile(), bytes = inForce_.document()->encoded(), held,
             stopped = act.stopped] { return writeExport(target, *held, live, bytes, *stopped); });
        outcome = co_await future;
        if (alive.expired() || !finish(number))
            co_return;
    } catch (...) {
        outcome.error = ConfigurationFiles::describe(std::current_exception());
    }
    if (outcome.live) {
        inForce_.setError("请选择其它文件，当前配置已自动保存。");
    } else if (outcome.error) {
        inForce_.setError(*outcome.error);
    } else {
        inForce_.setStatus("已导出 " + target.filename().string());
        inForce_.setError(std::nullopt);
    }
}

} // namespace Tavrin
