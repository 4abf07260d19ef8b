#include "Tavrin/Storage/ConfigurationTransfer.h"

#include "Base/Files.h"
#include "Platform/FileWork.h"
#include "Quenlar/ConfigurationDocumentEncoder.h"
#include "Quenlar/ConfigurationSchema.h"
#include "Tavrin/Storage/ConfigurationFiles.h"
#include "Tavrin/Storage/ConfigurationQuestions.h"

#include <QCoro/QCoroFuture>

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

// On a line of its own: even telling whether the target is the live file looks at its folder.
ExportOutcome writeExport(const std::filesystem::path &target, const std::filesystem::path &live,
                          const std::string &bytes) {
    try {
        if (ConfigurationFiles::samePath(target, live))
            return {true, std::nullopt};
        Quenlar::ConfigurationSchema::install(target.parent_path());
        Base::Files::writeAtomically(target, bytes);
        return {};
    } catch (...) {
        return {false, ConfigurationFiles::describe(std::current_exception())};
    }
}

} // namespace

ConfigurationTransfer::ConfigurationTransfer(ConfigurationInForce &inForce, FileWorkCard &card,
                                             Platform::Alerts &alerts, Platform::FilePanels &filePanels)
    : inForce_(inForce), card_(card), alerts_(alerts), filePanels_(filePanels) {}

QCoro::Task<> ConfigurationTransfer::importConfiguration() {
    Platform::FilePanelOptions options;
    options.title = "导入 Tavrin 配置";
    options.allowedTypes = {Platform::FileType::json};
    const auto chosen = co_await filePanels_.chooseOpen(options);
    if (!chosen || chosen->empty())
        co_return;
    const std::filesystem::path file = chosen->front();
    const std::weak_ptr alive = alive_;
    ImportReading reading;
    try {
        auto future = Platform::FileWork::answer<ImportReading>([file] { return readImport(file); });
        const auto handle =
            card_.begin("正在读取“" + file.string() + "”…",
                        "“" + file.parent_path().string() + "”没有响应，导入将在它响应后继续。");
        reading = co_await future;
        if (alive.expired())
            co_return;
        card_.end(handle);
        // Never a new file where the cloud drive has only the placeholder of one.
        if (reading.document && !std::filesystem::exists(inForce_.configurationFile()) &&
            std::filesystem::exists(ConfigurationFiles::placeholderOf(inForce_.directory())))
            ConfigurationFiles::fail(ConfigurationFiles::notDownloadedText);
    } catch (...) {
        reading = {std::nullopt, ConfigurationFiles::describe(std::current_exception())};
    }
    if (!reading.document) {
        inForce_.setError(importPrefix + reading.error);
        co_return;
    }
    const auto &document = *reading.document;
    if (!co_await ConfigurationQuestions::confirm(alerts_, document, "替换当前配置？",
                                                  "当前配置会先备份到本机。导入后立即生效。"))
        co_return;
    try {
        inForce_.adoptImported(document);
        inForce_.setStatus("导入成功 · 已保留原配置备份");
    } catch (...) {
        inForce_.setError(importPrefix + ConfigurationFiles::describe(std::current_exception()));
    }
}

QCoro::Task<> ConfigurationTransfer::exportConfiguration() {
    if (!inForce_.document())
        co_return;
    Platform::FilePanelOptions options;
    options.title = "导出 Tavrin 配置";
    options.proposedName = "tavrin.json";
    options.allowedTypes = {Platform::FileType::json};
    const auto chosen = co_await filePanels_.chooseSave(options);
    if (!chosen)
        co_return;
    const std::filesystem::path target = *chosen;
    const std::weak_ptr alive = alive_;
    ExportOutcome outcome;
    try {
        const auto folder = target.parent_path().string();
        auto future = Platform::FileWork::answer<ExportOutcome>(
            [target, live = inForce_.configurationFile(), bytes = inForce_.document()->encoded()] {
                return writeExport(target, live, bytes);
            });
        const auto handle =
            card_.begin("正在导出到“" + folder + "”…", "“" + folder + "”没有响应，导出将在它响应后完成。");
        outcome = co_await future;
        if (alive.expired())
            co_return;
        card_.end(handle);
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
