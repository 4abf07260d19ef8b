/*
 * Window calls are sent over the shared connection, each waiting on `request`. A program's windows
 * are created, changed and closed by the id that creation returns, and `windows` lists them as
 * typed records. The window list queries share one operation, told apart by the argument key they
 * send, and return its JSON undecoded.
 */
#include "SimDesktop/Client/WindowsClient.h"

namespace SimDesktop {

std::uint32_t WindowsClient::createWindow(const Rect &cgFrame, std::int32_t level, bool clickThrough,
                                          const std::string &title) {
    return connection_
        .request(
            Op::CreateWindow,
            {{"frame", cgFrame.toJson()}, {"level", level}, {"clickThrough", clickThrough}, {"title", title}})
        .at("windowId")
        .get<std::uint32_t>();
}

void WindowsClient::updateWindow(std::uint32_t windowId, const nlohmann::json &changes) {
    // Works on a copy to leave the caller's value alone. The id is written last, so it wins over a
    // `windowId` inside `changes`.
    nlohmann::json args = changes;
    args["windowId"] = windowId;
    connection_.request(Op::UpdateWindow, args);
}

void WindowsClient::closeWindow(std::uint32_t windowId) {
    connection_.request(Op::CloseWindow, {{"windowId", windowId}});
}

std::vector<WindowRecord> WindowsClient::windows(std::optional<std::int32_t> pid) {
    // A default-constructed value would be null, not an empty object, when no pid is given.
    nlohmann::json args = nlohmann::json::object();
    if (pid)
        args["pid"] = *pid;
    std::vector<WindowRecord> out;
    for (const auto &w : connection_.request(Op::Windows, args))
        out.push_back(WindowRecord::fromJson(w));
    return out;
}

nlohmann::json WindowsClient::onScreenWindowList(bool excludeDesktopElements) {
    return connection_.request(Op::WindowListQuery, {{"excludeDesktopElements", excludeDesktopElements}});
}

nlohmann::json WindowsClient::windowListEntry(std::uint32_t number) {
    return connection_.request(Op::WindowListQuery, {{"window", number}});
}

nlohmann::json WindowsClient::attachedSheetEntry(std::uint32_t number) {
    return connection_.request(Op::WindowListQuery, {{"sheetOf", number}});
}

} // namespace SimDesktop
