#pragma once

#include "SimDesktop/Server/Connection.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace SimDesktop {

class Server;
class SystemTools;
class Multitouch;

// The control tool's commands, run on the server: argv as typed after the tool's name, answered
// with one JSON value. State-changing commands are refused unless they come over the control socket.
class Control {
public:
    explicit Control(Server &server);
    // Throws std::invalid_argument (bad usage), std::runtime_error (failed), or
    // std::domain_error (not permitted on this connection).
    // Empty when the answer is sent later (a launch completes after the app registers).
    std::optional<nlohmann::json> run(Connection &c, std::uint32_t requestId, const std::vector<std::string> &argv);

private:
    nlohmann::json key(const std::vector<std::string> &a);
    nlohmann::json mouse(const std::vector<std::string> &a);
    nlohmann::json scroll(const std::vector<std::string> &a);
    nlohmann::json trackpad(const std::vector<std::string> &a);
    void injectKey(std::uint32_t code, bool down, bool repeat = false);
    void hold(std::uint32_t code, double seconds);
    void pressKey(std::uint32_t code, bool autorepeat);
    void releaseKey(std::uint32_t code);
    void scheduleRepeat(std::uint32_t code, double seconds);
    void stopRepeat();
    void companion(Connection &c, std::uint32_t requestId);
    void fn(bool down);
    nlohmann::json defaults(const std::vector<std::string> &a);
    nlohmann::json display(const std::vector<std::string> &a);
    nlohmann::json trust(const std::vector<std::string> &a);
    std::string codeIdentityFor(const std::string &who, const nlohmann::json &entry);
    pid_t pidOf(const std::string &who);
    void injectMouse(std::uint32_t type, std::uint32_t button);
    SystemTools &tools();

    Server &server_;
    bool capsLocked_ = false;
    std::uint64_t lastClickTime_ = 0;
    int clickCount_ = 0;
    std::uint32_t heldButtons_ = 0;
    std::set<std::uint32_t> heldKeys_;        // injected keys now down
    std::optional<std::uint32_t> repeating_;  // the key that autorepeats
    std::uint64_t repeatTimer_ = 0;
    static constexpr std::chrono::milliseconds CompanionStep{10};
    std::shared_ptr<SystemTools> tools_; // the system tools' server side, the HID key mapping among it
    std::shared_ptr<Multitouch> multitouch_; // the session's multitouch devices
};

} // namespace SimDesktop
