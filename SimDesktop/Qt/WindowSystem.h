#pragma once

#include "SimDesktop/Client/Types.h"
#include "SimDesktop/Protocol/Frame.h"

#include <QObject>
#include <QPointF>
#include <QRect>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace SimDesktop {
class Client;
struct DeliveredEvent;
} // namespace SimDesktop

namespace SimDesktopQt {

class DragDrop;
class Screen;
class Window;
class Theme;

// The plugin's side of the process's one connection to the desktop (shared with the platform
// layer): window requests go out in order, and everything the server pushes — window changes,
// key-window and activation notices, delivered input, display changes — is handed to the GUI
// thread in arrival order and applied to Qt synchronously there.
class WindowSystem : public QObject {
    Q_OBJECT

public:
    explicit WindowSystem(SimDesktop::Client &client);
    ~WindowSystem() override;

    static WindowSystem *instance();
    SimDesktop::Client &client() { return client_; }
    void setTheme(Theme *theme) { theme_ = theme; }

    // ---- windows ----
    // Registers a window (a short round trip); 0 when the server refused.
    std::uint32_t createWindow(const nlohmann::json &args);
    // Sends changes without waiting; errors are logged, never thrown at Qt.
    void updateWindow(std::uint32_t windowId, nlohmann::json changes);
    void closeWindow(std::uint32_t windowId);
    void attach(std::uint32_t windowId, Window *window);
    void detach(std::uint32_t windowId);
    Window *window(std::uint32_t windowId) const;

    // ---- screens ----
    // Queries the displays and brings Qt's screens in line (added, removed, moved).
    void refreshScreens();
    const std::vector<Screen *> &screens() const { return screens_; }

    // ---- pointer and modifiers ----
    QPointF pointer() const { return pointer_; }
    void setPointer(QPointF p) { pointer_ = p; }

    // ---- input ----
    // Dispatches a delivered event into Qt now (GUI thread).
    void deliver(const SimDesktop::DeliveredEvent &delivered);

    // Applies every message received before this call (both ways) — the tests' barrier.
    void sync();

    // Told each change count of the session's pasteboard (GUI thread).
    void setPasteboardObserver(std::function<void(std::uint64_t changeCount)> observer) {
        pasteboardObserver_ = std::move(observer);
    }

private:
    void received(SimDesktop::Op op, std::string payload); // GUI thread
    void notice(const std::string &name, const nlohmann::json &body);
    void workspace(const nlohmann::json &body);
    void keyWindowChanged(std::uint32_t windowId, bool key);

    SimDesktop::Client &client_;
    Theme *theme_ = nullptr;
    std::function<void(std::uint64_t)> pasteboardObserver_;
    std::map<std::uint32_t, Window *> windows_;
    std::vector<Screen *> screens_;
    QPointF pointer_;
    std::uint32_t keyWindow_ = 0;
    std::unique_ptr<DragDrop> drags_;
};

} // namespace SimDesktopQt
