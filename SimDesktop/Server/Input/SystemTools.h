#pragma once

#include "SimDesktop/Server/Input/HidServices.h"
#include "SimDesktop/Server/Loop/Connection.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace SimDesktop {

class Loop;
class Connections;
class SessionConfig;
class Apps;
class Displays;
class Router;

// The server's side of the system tools: the fault queue every tool consults before it works,
// the journal of every run, the HID services behind `hidutil`, the displays' DDC luminance behind
// `m1ddc`, and `killall` over the session's own processes only.
class SystemTools {
public:
    SystemTools(Loop &loop, Connections &connections, const SessionConfig &config, Apps &apps,
                const Displays &displays, Router &router)
        : loop_(loop), connections_(connections), config_(config), apps_(apps), displays_(displays),
          router_(router) {}

    // The tool commands ("tool …", "hid …", "ddc …", "killall …"); empty when the command is not one.
    std::optional<nlohmann::json> control(const Connection &c, const std::vector<std::string> &argv);

    HidServices &hid() { return hid_; }

private:
    struct Fault {
        std::string tool;
        std::string match; // a substring of the run's argv joined by spaces; empty matches every run
        nlohmann::json action;
        long remaining = 1; // < 0: always
    };
    struct Luminance {
        long current = 50;
        long max = 100;
        std::vector<long> history;
    };

    nlohmann::json tool(const Connection &c, const std::vector<std::string> &a);
    nlohmann::json hidCommand(const Connection &c, const std::vector<std::string> &a);
    nlohmann::json ddc(const Connection &c, const std::vector<std::string> &a);
    nlohmann::json killall(const std::vector<std::string> &a);
    nlohmann::json device(const Connection &c, const std::vector<std::string> &a);
    nlohmann::json manager(const Connection &c, const std::vector<std::string> &a);
    // Virtual devices and managers of connections that closed go with them.
    void purge();
    // An Fn press from a keyboard service: the HID state, the event at the HID point, and a value
    // for every open manager.
    void fnFrom(const HidServices::Service &keyboard, bool down, std::uint64_t timestamp);
    Luminance &display(const std::string &uuid);

    Loop &loop_;
    Connections &connections_;
    const SessionConfig &config_;
    Apps &apps_;
    const Displays &displays_;
    Router &router_;
    HidServices hid_;
    std::vector<Fault> faults_;
    nlohmann::json journal_ = nlohmann::json::array();
    std::uint64_t nextRun_ = 1;
    std::map<std::uint64_t, std::chrono::steady_clock::time_point> started_;
    std::map<std::string, Luminance> luminance_; // by display UUID

    struct VirtualDevice {
        std::uint64_t owner = 0; // connection token
        bool ready = false;
    };
    std::map<std::uint64_t, VirtualDevice> devices_;  // by registry id
    std::map<std::uint64_t, std::uint64_t> managers_; // manager id -> connection token
    std::uint64_t nextManager_ = 1;
    long readyDelayMs_ = 150;
    long failCreates_ = 0;
    long failDispatches_ = 0;
    std::optional<std::uint64_t> failOpen_; // the IOReturn of the next open
};

} // namespace SimDesktop
