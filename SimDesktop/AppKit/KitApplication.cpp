/*
 * Runs one registered application over a client connection and keeps the record of what the
 * desktop sends it. Handlers on the client's reader thread write events, commands and window
 * changes into members guarded by `mutex_`, release it, and only then run user callbacks. Window
 * calls made by the application send their request first and touch the shared map afterwards. With
 * settled recording, a second thread moves frames that have gone quiet from `pending` into the
 * history. `state()` copies the whole record under one lock, and `waitFor` probes such copies.
 */
#include "SimDesktop/AppKit/KitApplication.h"

#include "SimDesktop/AppKit/EventRecord.h"

#include "SimDesktop/Protocol/Bundle.h"
#include "SimDesktop/Protocol/OwnExecutable.h"
#include "SimDesktop/Protocol/WindowMessages.h"

#include <stdexcept>

namespace SimDesktopAppKit {

namespace {

// Empty when the executable's path is unknown, when it lies in no bundle, or when opening the
// bundle throws std::invalid_argument; the constructor then throws its own exception for the
// missing identifier.
std::string enclosingBundleIdentifier() {
    const auto self = SimDesktop::ownExecutable();
    if (self.empty())
        return {};
    if (auto folder = SimDesktop::Bundle::enclosingBundle(self)) {
        try {
            return SimDesktop::Bundle::open(*folder, false).identifier;
        } catch (const std::invalid_argument &) {
        }
    }
    return {};
}

// Anything but a four-element array gives a default Rect. An array with a non-numeric element
// still throws, from nlohmann's `get`.
Rect rectOf(const nlohmann::json &f) {
    if (!f.is_array() || f.size() != 4)
        return {};
    return {f[0].get<double>(), f[1].get<double>(), f[2].get<double>(), f[3].get<double>()};
}

} // namespace

Application::Application(Options options) : options_(std::move(options)) {
    if (options_.bundleId.empty())
        options_.bundleId = enclosingBundleIdentifier();
    if (options_.bundleId.empty())
        throw std::invalid_argument("the application needs a bundle identifier");
    SimDesktop::Client::Options clientOptions;
    clientOptions.socketPath = options_.socketPath;
    clientOptions.bundleId = options_.bundleId;
    clientOptions.autoStart = false;
    client_ = std::make_unique<SimDesktop::Client>(clientOptions);
    // The handlers are installed before `registerApp` below, so that what the desktop sends in
    // answer to the registration already finds them.
    client_->setDeliveryHandler([this](const SimDesktop::DeliveredEvent &d) {
        nlohmann::json record = eventRecord(d);
        std::function<void(const nlohmann::json &)> callback;
        {
            std::lock_guard lock(mutex_);
            events_.push_back(record);
            // Copied under the lock and called outside it: a callback may want `events()` or
            // `state()`, which lock the same non-recursive mutex.
            callback = onEvent_;
        }
        if (callback)
            callback(record);
        changed();
    });
    client_->setNoticeHandler(
        [this](const std::string &name, const nlohmann::json &body) { received(name, body); });
    client_->setAppCommandHandler([this](const SimDesktop::AppCommand &command) {
        std::function<void(const SimDesktop::AppCommand &)> callback;
        {
            std::lock_guard lock(mutex_);
            commands_.push_back({{"command", command.command},
                                 {"hasVisibleWindows", command.hasVisibleWindows},
                                 {"urls", command.urls}});
            // Quit is only noted here. The application decides when to leave, through
            // `quitRequested` or `waitForQuit`.
            if (command.command == "quit")
                quit_ = true;
            callback = onCommand_;
        }
        cv_.notify_all();
        if (callback)
            callback(command);
        changed();
    });
    // A lost connection counts as quit, so a program sitting in `waitForQuit` wakes up before its
    // time-out. No command is recorded for it, so a set quit flag without a "quit" entry in
    // `commands()` means the connection went away.
    client_->setConnectionLostHandler([this] {
        {
            std::lock_guard lock(mutex_);
            quit_ = true;
        }
        cv_.notify_all();
    });
    client_->registerApp(options_.bundleId, options_.name, options_.policy);
    // With both options at their defaults no request is sent at all.
    if (options_.enhancedUserInterface || !options_.appPolicy.empty()) {
        nlohmann::json args = {{"enhancedUserInterface", options_.enhancedUserInterface}};
        if (!options_.appPolicy.empty())
            args["policy"] = options_.appPolicy;
        client_->request(SimDesktop::Op::AppAXState, args);
    }
    // Started last: if an earlier request throws, the destructor does not run, and destroying a
    // joinable std::thread would terminate the process.
    if (options_.recording == FrameRecording::SettledFrames)
        settler_ = std::thread([this] { settleLoop(); });
}

Application::~Application() {
    {
        std::lock_guard lock(mutex_);
        // Set under the lock, so the settle thread cannot miss it between testing the flag and
        // starting to wait.
        stopping_ = true;
    }
    cv_.notify_all();
    // The change callback can run on the settle thread, so the object must not be destroyed from
    // inside it: the thread would be joining itself.
    if (settler_.joinable())
        settler_.join();
    // A notice or command may be on its way through the handlers, which use `client_` (the state
    // names the pid): end the reader while the pointer is still set, not inside `reset`, which
    // clears it before the client's destructor waits for the reader.
    client_->stop();
    client_.reset();
}

// ---- windows ----

std::uint32_t Application::createWindow(const WindowSetup &setup) {
    // The setup's own members are written over `fields`, so a "title" or "level" placed there
    // loses to the member. `axPolicy` differs: when the member is empty, one given in `fields`
    // stays.
    nlohmann::json args = setup.fields;
    args["frame"] = setup.frame.toJson();
    args["level"] = setup.level;
    args["clickThrough"] = setup.clickThrough;
    args["title"] = setup.title;
    if (!setup.axPolicy.empty())
        args["axPolicy"] = setup.axPolicy;
    const nlohmann::json reply = client_->request(SimDesktop::Op::CreateWindow, args);
    // `at` throws when the reply has no id, before anything is recorded.
    const auto id = reply.at("windowId").get<std::uint32_t>();
    {
        std::lock_guard lock(mutex_);
        WindowState &w = windows_[id];
        // The desktop may have corrected the frame (a title bar under the menu bar).
        w.frame = reply.contains("frame") ? rectOf(reply["frame"]) : setup.frame;
        w.minimised = args.value("minimised", false);
        // The opening frame is the first history entry in both recording modes; it does not wait
        // for a quiet time.
        w.history.push_back(w.frame);
    }
    changed();
    return id;
}

void Application::finishedLaunching() {
    client_->finishedLaunching();
}

// Sends first and records after, so a throw from the client leaves the local state as it was. A
// frame set here goes straight into the history in both recording modes, even if it equals the
// current one. When a notice later reports that same frame, `received` finds no difference and
// adds nothing.
void Application::update(std::uint32_t window, const nlohmann::json &fields) {
    nlohmann::json args = fields;
    args["windowId"] = window;
    client_->updateWindow(window, args);
    std::lock_guard lock(mutex_);
    auto it = windows_.find(window);
    // The request has gone out even for a window not held here; there is just nothing to record.
    if (it == windows_.end())
        return;
    if (fields.contains("frame")) {
        it->second.frame = rectOf(fields["frame"]);
        it->second.history.push_back(it->second.frame);
    }
    if (fields.contains("minimised"))
        it->second.minimised = fields["minimised"].get<bool>();
}

void Application::setFrame(std::uint32_t window, const Rect &frame) {
    update(window, {{"frame", frame.toJson()}});
}
void Application::setMinimised(std::uint32_t window, bool minimised) {
    update(window, {{"minimised", minimised}});
}
void Application::orderFront(std::uint32_t window) {
    update(window, {{"orderFront", true}});
}
void Application::orderOut(std::uint32_t window) {
    update(window, {{"orderOut", true}});
}
void Application::makeKey(std::uint32_t window) {
    update(window, {{"makeKey", true}});
}

// The history goes with the entry, so read `frameHistory` before closing.
void Application::close(std::uint32_t window) {
    client_->closeWindow(window);
    std::lock_guard lock(mutex_);
    windows_.erase(window);
}

void Application::setEnhancedUserInterface(bool on) {
    client_->request(SimDesktop::Op::AppAXState, {{"enhancedUserInterface", on}});
}

void Application::setAppPolicy(const nlohmann::json &policy) {
    client_->request(SimDesktop::Op::AppAXState, {{"policy", policy}});
}

// ---- notices ----

void Application::received(const std::string &name, const nlohmann::json &body) {
    // A notice that names no window is dropped before any waiter or callback hears of it.
    if (!body.is_object() || !body.contains("windowId"))
        return;
    const auto id = body["windowId"].get<std::uint32_t>();
    if (name == SimDesktop::WindowWire::KeyWindowChanged) {
        std::lock_guard lock(mutex_);
        // A window that loses key status clears the field only while it is still the recorded one.
        // If 7 becomes key and the notice that 5 lost it comes afterwards, `keyWindow_` stays 7.
        if (body.value("key", false))
            keyWindow_ = id;
        else if (keyWindow_ == id)
            keyWindow_ = 0;
    } else if (name == SimDesktop::WindowWire::WindowChanged) {
        std::lock_guard lock(mutex_);
        auto it = windows_.find(id);
        if (it == windows_.end())
            return;
        WindowState &w = it->second;
        Rect frame = rectOf(body.value("frame", nlohmann::json()));
        // A field missing from the notice keeps its recorded value.
        w.minimised = body.value("minimised", w.minimised);
        w.fullScreen = body.value("fullScreen", w.fullScreen);
        // Notices also come for other changes, such as minimising; an unchanged frame must not add
        // an entry or restart the quiet time.
        if (!(frame == w.frame)) {
            w.frame = frame;
            if (options_.recording == FrameRecording::EveryFrame)
                w.history.push_back(frame);
            else {
                // Each further change overwrites `pending` and restarts the quiet time. With a
                // settle time of 40 ms, frames arriving at 0, 10 and 20 ms leave one entry, the
                // last frame, due at 60 ms.
                w.pending = frame;
                w.lastChange = std::chrono::steady_clock::now();
            }
        }
    } else if (name == "windowCloseRequested") {
        std::function<void(std::uint32_t)> callback;
        {
            std::lock_guard lock(mutex_);
            commands_.push_back({{"command", "closeWindow"}, {"windowId", id}});
            callback = onCloseRequest_;
        }
        // With a callback the entry stays in `windows_` until the application calls `close`.
        if (callback) {
            callback(id);
        } else {
            // On the reader thread a request must not wait for its own reply.
            client_->requestAsync(SimDesktop::Op::CloseWindow, {{"windowId", id}},
                                  [](nlohmann::json, auto) {});
            std::lock_guard lock(mutex_);
            // Erased without waiting for the reply, so later change notices for this id are
            // ignored.
            windows_.erase(id);
        }
    } else {
        return;
    }
    cv_.notify_all();
    changed();
}

// Each pass records the frames whose quiet time is over and finds the earliest due time among the
// rest, then sleeps until then. With nothing pending it sleeps for one settle interval. A notice
// wakes it early through `cv_`, and the new `pending` is then taken into account.
void Application::settleLoop() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        auto now = std::chrono::steady_clock::now();
        std::optional<std::chrono::steady_clock::time_point> next;
        bool settled = false;
        for (auto &[id, w] : windows_) {
            if (!w.pending)
                continue;
            auto due = w.lastChange + options_.settle;
            if (due <= now) {
                w.history.push_back(*w.pending);
                w.pending.reset();
                settled = true;
            } else if (!next || due < *next) {
                next = due;
            }
        }
        if (settled) {
            // `changed` locks `mutex_` itself, so it must be free here. Windows may come and go
            // meanwhile, which makes `next` stale: start the pass again instead of waiting on it.
            lock.unlock();
            cv_.notify_all();
            changed();
            lock.lock();
            continue;
        }
        if (next)
            cv_.wait_until(lock, *next);
        else
            cv_.wait_for(lock, options_.settle);
    }
}

// Runs the callback on whichever thread made the change: the reader thread, the settle thread, or
// the caller of `createWindow` or `resetFrameHistory`. Call it without holding `mutex_`.
void Application::changed() {
    std::function<void()> callback;
    {
        std::lock_guard lock(mutex_);
        callback = onChange_;
    }
    if (callback)
        callback();
}

// ---- what arrived ----

std::vector<nlohmann::json> Application::events() const {
    std::lock_guard lock(mutex_);
    return events_;
}

// Returns a copy, which is empty for a window that is unknown or already closed.
std::vector<Rect> Application::frameHistory(std::uint32_t window) const {
    std::lock_guard lock(mutex_);
    auto it = windows_.find(window);
    return it == windows_.end() ? std::vector<Rect>{} : it->second.history;
}

// Each history starts again from the current frame, so its second entry is the first change after
// the reset. `pending` can go because `received` stored the same frame in `w.frame`; left in
// place, it would be recorded later as a change.
void Application::resetFrameHistory() {
    {
        std::lock_guard lock(mutex_);
        for (auto &[id, w] : windows_) {
            w.history = {w.frame};
            w.pending.reset();
        }
    }
    changed();
}

// False for an unknown window as well.
bool Application::minimised(std::uint32_t window) const {
    std::lock_guard lock(mutex_);
    auto it = windows_.find(window);
    return it != windows_.end() && it->second.minimised;
}

std::uint32_t Application::keyWindow() const {
    std::lock_guard lock(mutex_);
    return keyWindow_;
}

std::vector<nlohmann::json> Application::commands() const {
    std::lock_guard lock(mutex_);
    return commands_;
}

// One lock covers the whole copy, so windows, events and commands belong to the same moment.
nlohmann::json Application::state() const {
    std::lock_guard lock(mutex_);
    nlohmann::json windows = nlohmann::json::object();
    for (const auto &[id, w] : windows_) {
        nlohmann::json history = nlohmann::json::array();
        for (const auto &f : w.history)
            history.push_back(f.toJson());
        // JSON object keys are strings: window 7 is found under "7". The key is spelt `minimized`
        // here, unlike the `minimised` field of requests and notices.
        windows[std::to_string(id)] = {{"frame", w.frame.toJson()},
                                       {"frameHistory", history},
                                       {"minimized", w.minimised},
                                       {"fullScreen", w.fullScreen}};
    }
    return {{"pid", client_->ownPid()}, {"bundleId", options_.bundleId},
            {"windows", windows},       {"keyWindow", keyWindow_},
            {"events", events_},        {"commands", commands_}};
}

bool Application::waitFor(const std::function<bool(const nlohmann::json &)> &probe,
                          std::chrono::milliseconds timeout) const {
    // A fixed deadline, so repeated wake-ups do not prolong the wait. The probe runs at least
    // once, even with a zero time-out, and without the lock, because `state()` takes it.
    auto until = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (probe(state()))
            return true;
        std::unique_lock lock(mutex_);
        if (cv_.wait_until(lock, until) == std::cv_status::timeout) {
            // One last probe, so a change made just before the deadline still counts. The lock
            // must go first, since `state()` locks again.
            lock.unlock();
            return probe(state());
        }
    }
}

// Replaces any earlier callback; a call already under way goes on with the copy it took. The other
// setters work alike.
void Application::onEvent(std::function<void(const nlohmann::json &)> callback) {
    std::lock_guard lock(mutex_);
    onEvent_ = std::move(callback);
}

void Application::onChange(std::function<void()> callback) {
    std::lock_guard lock(mutex_);
    onChange_ = std::move(callback);
}

void Application::onCommand(std::function<void(const SimDesktop::AppCommand &)> callback) {
    std::lock_guard lock(mutex_);
    onCommand_ = std::move(callback);
}

void Application::onCloseRequest(std::function<void(std::uint32_t)> callback) {
    std::lock_guard lock(mutex_);
    onCloseRequest_ = std::move(callback);
}

bool Application::quitRequested() const {
    std::lock_guard lock(mutex_);
    return quit_;
}

bool Application::waitForQuit(std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    // The flag is tested before waiting, so a quit that came earlier returns true at once; false
    // means the time ran out.
    return cv_.wait_for(lock, timeout, [&] { return quit_; });
}

} // namespace SimDesktopAppKit
