/*
 * Forwards open and save requests as a PanelRequest and reads the chosen paths from the reply.
 * Both methods first check whether the reply hands the request back, in which case the installed
 * panels show it with the same options; otherwise they take what the reply carries. A missing or
 * malformed reply gives nullopt, which stands for cancel.
 */
#include "Platform/SessionFilePanels.h"

#include "Platform/PanelRequest.h"

#include <mutex>

namespace Platform {

namespace {

std::mutex interactiveMutex;
std::shared_ptr<FilePanels> interactivePanels;

std::shared_ptr<FilePanels> interactive() {
    // The copy taken under the lock shares ownership, so the panels outlive a setInteractive call
    // made while one is open.
    std::lock_guard lock(interactiveMutex);
    return interactivePanels;
}

bool handedBack(const std::optional<nlohmann::json> &answer) {
    return answer && answer->is_object() && answer->value("interactive", false);
}

} // namespace

void SessionFilePanels::setInteractive(std::shared_ptr<FilePanels> panels) {
    std::lock_guard lock(interactiveMutex);
    interactivePanels = std::move(panels);
}

QCoro::Task<std::optional<std::vector<std::string>>> SessionFilePanels::chooseOpen(FilePanelOptions options) {
    const auto answer = co_await PanelRequest("open", options.toJson());
    if (handedBack(answer)) {
        if (auto panels = interactive())
            co_return co_await panels->chooseOpen(std::move(options));
        co_return std::nullopt;
    }
    if (!answer || !answer->is_object() || !answer->contains("paths") || !(*answer)["paths"].is_array())
        co_return std::nullopt;
    std::vector<std::string> paths;
    // Entries that are not strings are dropped: ["/a", 5] gives just "/a". An empty array gives an
    // empty list, which is not the nullopt of a cancel.
    for (const auto &p : (*answer)["paths"])
        if (p.is_string())
            paths.push_back(p.get<std::string>());
    co_return paths;
}

QCoro::Task<std::optional<std::string>> SessionFilePanels::chooseSave(FilePanelOptions options) {
    const auto answer = co_await PanelRequest("save", options.toJson());
    if (handedBack(answer)) {
        if (auto panels = interactive())
            co_return co_await panels->chooseSave(std::move(options));
        co_return std::nullopt;
    }
    if (!answer || !answer->is_object() || !answer->contains("path") || !(*answer)["path"].is_string())
        co_return std::nullopt;
    co_return (*answer)["path"].get<std::string>();
}

} // namespace Platform
