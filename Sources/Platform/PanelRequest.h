#pragma once

#include <nlohmann/json.hpp>

#include <coroutine>
#include <memory>
#include <optional>
#include <string>

namespace Platform {

// One panel or alert request to the session, awaited: the answer arrives on the connection's
// reader thread and resumes the coroutine on the awaiting thread's event queue (never a nested
// loop, never a blocked main thread). A scripted session may hold the request until its harness
// queues an answer, so the wait is long; none when the desktop is unreachable or refuses.
class PanelRequest {
public:
    PanelRequest(std::string kind, nlohmann::json options);
    PanelRequest(PanelRequest &&) = default;
    ~PanelRequest();

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle);
    std::optional<nlohmann::json> await_resume();

private:
    struct Shared;
    nlohmann::json args_;
    std::shared_ptr<Shared> shared_;
};

} // namespace Platform
