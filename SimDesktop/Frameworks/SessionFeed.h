#pragma once

#include "SimDesktop/Frameworks/MultitouchSupport.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace SimDesktop {
class Client;
}

namespace SimDesktop::Frameworks {

// The session's device table relayed into this process's DeviceTable. Only a copy of the library
// loaded from a session root takes part (one loaded from the build folder stays in-process only,
// so unit tests never see a live session's devices). It connects on first use and mirrors every
// plug, unplug and frame the server sends, in the server's order.
class SessionFeed {
public:
    static SessionFeed &shared();
    ~SessionFeed();

    // Returns once every change the server made before this call is in the DeviceTable. Connects
    // (again) when there is no connection, at most every 0.5 s; without a session it does nothing.
    void sync();

    // The session's app socket for a library at `libraryPath` (one of the framework paths below a
    // session root); empty when it is not in one.
    static std::string socketFor(const std::filesystem::path &libraryPath);

private:
    SessionFeed();
    void connect();
    void received(const std::string &name, const nlohmann::json &body);
    void lost();

    std::string socket_;
    std::mutex connectMutex_; // one connection attempt or barrier at a time
    std::unique_ptr<SimDesktop::Client> client_;
    std::optional<std::chrono::steady_clock::time_point> lastAttempt_;

    std::mutex devicesMutex_;
    std::map<std::uint64_t, MTDeviceRef> devices_; // the server's id -> the handle (one reference)
    std::atomic<bool> listUnavailable_{false};     // the session's hook, undone when it goes
};

} // namespace SimDesktop::Frameworks
