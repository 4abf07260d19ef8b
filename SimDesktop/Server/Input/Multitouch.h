#pragma once

#include "SimDesktop/Server/Loop/Connection.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace SimDesktop {

class Connections;
class SessionPaths;

// The session's multitouch devices. The harness plugs and unplugs them and sends their contact
// frames; the multitouch framework loaded in a program relays them (a feed connection mirrors the
// table), and registry watchers get "IOServiceMatched" / "IOServiceTerminate" notices for the
// class "AppleMultitouchDevice". The session starts with no device.
class Multitouch {
public:
    Multitouch(Connections &connections, const SessionPaths &paths)
        : connections_(connections), paths_(paths) {}

    // The "multitouch …" commands; empty when the command is another one.
    std::optional<nlohmann::json> control(const Connection &c, const std::vector<std::string> &argv);

    static constexpr const char *ServiceClass = "AppleMultitouchDevice";
    static constexpr const char *Matched = "IOServiceMatched";
    static constexpr const char *Terminated = "IOServiceTerminate";

private:
    struct Device {
        std::uint64_t id = 0; // also the registry id the watchers see
        std::int32_t first = 0;
        std::int32_t second = 0;
        bool dimensionsFail = false;
    };
    struct Watch {
        std::uint64_t token = 0; // the port's connection
        std::string type;
    };

    nlohmann::json list() const;
    nlohmann::json plug(const std::vector<std::string> &a);
    nlohmann::json unplug(const std::vector<std::string> &a);
    nlohmann::json frame(const std::vector<std::string> &a);
    nlohmann::json framework(const std::vector<std::string> &a);
    nlohmann::json subscribe(const Connection &c);
    nlohmann::json watch(const Connection &c, const std::vector<std::string> &a);
    const Device &device(const std::string &id) const;
    void toFeeds(const nlohmann::json &notice);
    void toWatchers(const std::string &type, std::uint64_t device);
    static nlohmann::json plugged(const Device &d);

    Connections &connections_;
    const SessionPaths &paths_;
    std::vector<Device> devices_; // in plug order, the order the framework lists them
    std::uint64_t nextId_ = 0x100000c01;
    bool listUnavailable_ = false;
    std::set<std::uint64_t> feeds_; // connection tokens of the framework copies
    std::vector<Watch> watches_;
    long failPorts_ = 0;
    std::map<std::string, long> failArms_; // by notification type
};

} // namespace SimDesktop
