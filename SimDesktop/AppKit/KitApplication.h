#pragma once

#include "SimDesktop/Client/Client.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace SimDesktopAppKit {

using SimDesktop::Rect;

// Which frames a window's history keeps: every frame it took (transient frames of an animation
// included), or only the frame each burst of changes settled on.
enum class FrameRecording { EveryFrame, SettledFrames };

struct WindowSetup {
    Rect frame; // CG
    std::int32_t level = 0;
    std::string title;
    bool clickThrough = false;
    // Further fields as the server takes them: style, canBecomeKey, canBecomeMain, floating,
    // collectionBehavior, hidesOnDeactivate, acceptsFirstMouse, parent, parentRelation,
    // accessibilityLabel, fullScreen, minimised.
    nlohmann::json fields = nlohmann::json::object();
    nlohmann::json axPolicy = nlohmann::json::object(); // see the server's Accessibility.h
};

// A registered application of the simulated desktop, for fixtures and the desktop's own tests.
// It owns windows, declares how they behave under Accessibility, and keeps an ordered record of
// what it received: delivered events (raw values), frame changes made from outside, minimise
// and restore, key-window changes and app commands. Everything here is thread-safe; the
// callbacks run on the connection's reader thread, so they must not call the synchronous
// window operations (which wait for a reply that same thread reads): hand work to another thread.
class Application {
public:
    struct Options {
        std::string bundleId; // empty: the enclosing bundle's identifier
        std::string name;
        std::optional<SimDesktop::ActivationPolicy> policy;
        std::string socketPath; // empty: $SIMDESK_SOCKET
        FrameRecording recording = FrameRecording::EveryFrame;
        std::chrono::milliseconds settle{40}; // quiet time that ends a burst (SettledFrames)
        bool enhancedUserInterface = false;   // AXEnhancedUserInterface at start
        nlohmann::json appPolicy = nlohmann::json::object();
    };

    // Connects and registers; throws SimDesktop::ClientError or std::invalid_argument.
    explicit Application(Options options);
    ~Application();
    Application(const Application &) = delete;
    Application &operator=(const Application &) = delete;

    SimDesktop::Client &client() { return *client_; }
    std::int32_t pid() const { return client_->ownPid(); }
    const std::string &bundleId() const { return options_.bundleId; }

    // ---- windows ----
    std::uint32_t createWindow(const WindowSetup &setup);
    // Tells the desktop the app has launched; call after the first window exists.
    void finishedLaunching();
    void setFrame(std::uint32_t window, const Rect &frame);
    void setMinimised(std::uint32_t window, bool minimised);
    void orderFront(std::uint32_t window);
    void orderOut(std::uint32_t window);
    void makeKey(std::uint32_t window);
    void close(std::uint32_t window);
    // Any owner field (see WindowSetup), the Accessibility policy under "axPolicy".
    void update(std::uint32_t window, const nlohmann::json &fields);
    void setEnhancedUserInterface(bool on);
    void setAppPolicy(const nlohmann::json &policy);

    // ---- what arrived ----
    std::vector<nlohmann::json> events() const;
    std::vector<Rect> frameHistory(std::uint32_t window) const;
    void resetFrameHistory();
    bool minimised(std::uint32_t window) const;
    std::uint32_t keyWindow() const;
    std::vector<nlohmann::json> commands() const;
    // Everything above as one JSON value (what a fixture publishes).
    nlohmann::json state() const;
    // Waits until `probe(state())` holds; false on time-out.
    bool waitFor(const std::function<bool(const nlohmann::json &)> &probe,
                 std::chrono::milliseconds timeout = std::chrono::milliseconds(3000)) const;

    // ---- callbacks (reader thread; set before the events they concern) ----
    void onEvent(std::function<void(const nlohmann::json &)> callback);
    void onChange(std::function<void()> callback); // any recorded change
    void onCommand(std::function<void(const SimDesktop::AppCommand &)> callback);
    // A close requested from outside; without a callback the window closes.
    void onCloseRequest(std::function<void(std::uint32_t window)> callback);

    // True once the desktop asked the app to quit or the connection was lost.
    bool quitRequested() const;
    bool waitForQuit(std::chrono::milliseconds timeout) const;

private:
    struct WindowState {
        Rect frame;
        bool minimised = false;
        bool fullScreen = false;
        std::vector<Rect> history;
        std::optional<Rect> pending; // SettledFrames: the latest frame of the current burst
        std::chrono::steady_clock::time_point lastChange;
    };
    void received(const std::string &name, const nlohmann::json &body);
    void settleLoop();
    void changed();

    Options options_;
    std::unique_ptr<SimDesktop::Client> client_;
    mutable std::mutex mutex_;
    mutable std::condition_variable cv_;
    std::map<std::uint32_t, WindowState> windows_;
    std::vector<nlohmann::json> events_;
    std::vector<nlohmann::json> commands_;
    std::uint32_t keyWindow_ = 0;
    bool quit_ = false;
    bool stopping_ = false;
    std::function<void(const nlohmann::json &)> onEvent_;
    std::function<void()> onChange_;
    std::function<void(const SimDesktop::AppCommand &)> onCommand_;
    std::function<void(std::uint32_t)> onCloseRequest_;
    std::thread settler_;
};

} // namespace SimDesktopAppKit
