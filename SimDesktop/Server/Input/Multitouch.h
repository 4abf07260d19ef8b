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

    // ---- the harness's devices and hooks ----
    nlohmann::json list() const;
    // The new device's id; the framework copies and the watchers of "IOServiceMatched" hear of it.
    std::uint64_t plug(std::int32_t first, std::int32_t second, bool dimensionsFail);
    // False when no device has that id.
    bool unplug(std::uint64_t id);
    struct Contact {
        std::int32_t state = 0;
        std::int32_t identifier = 0;
        float x = 0, y = 0; // NaN and infinities travel as given
    };
    // A frame of the device to every framework copy, stamped `timestamp` (the uptime in seconds,
    // now when none); false when no device has that id.
    bool frame(std::uint64_t id, std::optional<double> timestamp, const std::vector<Contact> &contacts);
    // A frame that claims `count` records and carries none.
    bool nullFrame(std::uint64_t id, std::optional<double> timestamp, long count);
    void setListUnavailable(bool unavailable);
    enum class Framework { Present, Absent, Incomplete };
    void installFramework(Framework state);
    void failPorts(long count) { failPorts_ = count; }
    // `type` is Matched or Terminated.
    void failArms(const std::string &type, long count) { failArms_[type] = count; }

    // ---- asked by the framework and by notification ports for themselves ----
    // The present devices go to the caller as notices, then every change.
    void subscribe(const Connection &c);
    // Throws std::runtime_error while a port failure is armed.
    void openPort();
    // {ioReturn, entries}: the caller hears of `type` changes of `serviceClass` devices.
    nlohmann::json watch(const Connection &c, const std::string &type, const std::string &serviceClass);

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

    const Device *find(std::uint64_t id) const;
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
