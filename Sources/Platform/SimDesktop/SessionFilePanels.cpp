/*
 * Sends an open or save request to the desktop, waits for its JSON answer and turns that into
 * paths. The public methods wrap the private answer methods and translate whatever comes back, so
 * a harness's paths and those of the interactive panels pass through the same `fromSession` step.
 * An unusable answer ends as nullopt.
 */
#include "Platform/SimDesktop/SessionFilePanels.h"

#include "Platform/SimDesktop/PanelOptionsJson.h"
#include "Platform/SimDesktop/PanelRequest.h"

namespace Platform::Simulated {

namespace {

InteractiveFallback<FilePanels> interactivePanels;

} // namespace

void SessionFilePanels::setInteractive(std::shared_ptr<FilePanels> panels) {
    interactivePanels.set(std::move(panels));
}

QCoro::Task<std::optional<std::vector<std::string>>> SessionFilePanels::chooseOpen(FilePanelOptions options) {
    auto chosen = co_await answerOpen(std::move(options));
    if (chosen)
        for (auto &path : *chosen)
            path = paths_.fromSession(path);
    co_return chosen;
}

QCoro::Task<std::optional<SaveChoice>> SessionFilePanels::chooseSave(FilePanelOptions options) {
    auto chosen = co_await answerSave(std::move(options));
    if (chosen)
        chosen->path = paths_.fromSession(chosen->path);
    co_return chosen;
}

QCoro::Task<std::optional<std::vector<std::string>>> SessionFilePanels::answerOpen(FilePanelOptions options) {
    // `options` is not moved here, because a request handed back still needs it for the
    // interactive panels.
    const auto answer = co_await PanelRequest(panels_, "open", PanelOptionsJson::encode(options));
    if (PanelRequest::handedBack(answer)) {
        if (auto panels = interactivePanels.get())
            co_return co_await panels->chooseOpen(std::move(options));
        co_return std::nullopt;
    }
    // The order matters: `answer` may be empty, and the JSON library's const `[]` needs an object
    // that has the key.
    if (!answer || !answer->is_object() || !answer->contains("paths") || !(*answer)["paths"].is_array())
        co_return std::nullopt;
    std::vector<std::string> paths;
    // Entries that are not strings are skipped: ["/a", 5] gives one path. An empty array gives an
    // empty list, not nullopt.
    for (const auto &p : (*answer)["paths"])
        if (p.is_string())
            paths.push_back(p.get<std::string>());
    co_return paths;
}

QCoro::Task<std::optional<SaveChoice>> SessionFilePanels::answerSave(FilePanelOptions options) {
    const auto answer = co_await PanelRequest(panels_, "save", PanelOptionsJson::encode(options));
    if (PanelRequest::handedBack(answer)) {
        if (auto panels = interactivePanels.get())
            co_return co_await panels->chooseSave(std::move(options));
        co_return std::nullopt;
    }
    if (!answer || !answer->is_object() || !answer->contains("path") || !(*answer)["path"].is_string())
        co_return std::nullopt;
    co_return SaveChoice{(*answer)["path"].get<std::string>(), {}};
}

} // namespace Platform::Simulated
