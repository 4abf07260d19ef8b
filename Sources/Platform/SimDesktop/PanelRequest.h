#pragma once

#include "Platform/AwaitingThread.h"

#include <nlohmann/json.hpp>

#include <coroutine>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace SimDesktop {
class PanelsClient;
} // namespace SimDesktop

namespace Platform::Simulated {

// One panel or alert request to the session, awaited: the answer arrives on the connection's
// reader thread and resumes the coroutine on the awaiting thread's event queue (never a nested
// loop, never a blocked main thread). A scripted session may hold the request until its harness
// queues an answer, so the wait is long; none when the desktop is unreachable or refuses.
class PanelRequest {
public:
    PanelRequest(SimDesktop::PanelsClient &panels, std::string kind, nlohmann::json options);
    PanelRequest(PanelRequest &&) = default;

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle);
    std::optional<nlohmann::json> await_resume();

    // The session handed the request back to this program's own interactive panel.
    static bool handedBack(const std::optional<nlohmann::json> &answer) {
        return answer && answer->is_object() && answer->value("interactive", false);
    }

private:
    SimDesktop::PanelsClient &panels_;
    std::string kind_;
    nlohmann::json options_;
    AwaitingThread<std::optional<nlohmann::json>> resumption_;
};

// The program's own interactive panel or alert, installed by its toolkit side and taken when the
// session hands a request back; none installed means the request is cancelled.
template <typename Port> class InteractiveFallback {
public:
    void set(std::shared_ptr<Port> port) {
        std::lock_guard lock(mutex_);
        port_ = std::move(port);
    }
    std::shared_ptr<Port> get() {
        std::lock_guard lock(mutex_);
        return port_;
    }

private:
    std::mutex mutex_;
    std::shared_ptr<Port> port_;
};

} // namespace Platform::Simulated
