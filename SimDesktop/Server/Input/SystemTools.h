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

    // ---- tool runs: the fault queue every tool consults before it works, and the journal ----
    struct Fault {
        std::string tool;
        std::string match; // a substring of the run's argv joined by spaces; empty matches every run
        nlohmann::json action;
        long remaining = 1; // < 0: always
    };
    // A run of `tool` by the caller's process: {run, faults}, the faults that match it consumed.
    nlohmann::json beginRun(const Connection &c, const std::string &tool,
                            const std::vector<std::string> &args);
    // Throws std::out_of_range unless `run` is the caller's and still open.
    void endRun(const Connection &c, std::uint64_t run, std::int64_t status, const std::string &out,
                const std::string &err);
    // Every run, or those of one tool.
    nlohmann::json journal(const std::optional<std::string> &tool) const;
    void addFault(Fault fault) { faults_.push_back(std::move(fault)); }
    void clearFaults() { faults_.clear(); }
    nlohmann::json faults() const;

    // ---- HID services ----
    HidServices &hid() { return hid_; }
    // The services as the harness and the tools see them: virtual devices of connections that
    // closed are gone first.
    HidServices &liveHid();
    // An Fn press on a keyboard service; false when `registryId` is no keyboard.
    bool fn(std::uint64_t registryId, bool down);

    // ---- virtual HID devices (created by the caller's process) and HID managers ----
    void failCreates(long count) { failCreates_ = count; }
    void failDispatches(long count) { failDispatches_ = count; }
    void setReadyDelay(long ms) { readyDelayMs_ = ms; }
    // The new device's registry id; it becomes ready (and its creator hears so) after the delay.
    std::uint64_t createDevice(const Connection &c, nlohmann::json properties);
    // Whether the device is ready; none when the caller may not see a device of that id.
    std::optional<bool> deviceReady(const Connection &c, std::uint64_t id);
    // False when the caller may not see a device of that id.
    bool releaseDevice(const Connection &c, std::uint64_t id);
    // An input report of the device (`timestamp` in ns, now when none); false when the caller may
    // not see a device of that id.
    bool dispatch(const Connection &c, std::uint64_t id, const std::vector<unsigned char> &report,
                  std::optional<std::uint64_t> timestamp);
    void failNextOpen(std::uint64_t ioReturn) { failOpen_ = ioReturn; }
    nlohmann::json openManager(const Connection &c); // {ioReturn, manager}
    // False when the caller may not see a manager of that id.
    bool closeManager(const Connection &c, std::uint64_t id);

    // ---- DDC luminance of external displays (std::out_of_range for a display without DDC) ----
    long luminance(const std::string &uuid) { return display(uuid).current; }
    long maximumLuminance(const std::string &uuid) { return display(uuid).max; }
    void setLuminance(const std::string &uuid, long value);
    nlohmann::json luminanceStates() const; // every display a tool has asked about, by UUID
    // One display's state, first set to `currentAndMax` (its history cleared) when given.
    nlohmann::json luminanceState(const std::string &uuid,
                                  std::optional<std::pair<long, long>> currentAndMax);

    // SIGTERM to the session's applications whose executable bears `name`; throws
    // std::out_of_range when there is none.
    nlohmann::json killall(const std::string &name);

private:
    struct Luminance {
        long current = 50;
        long max = 100;
        std::vector<long> history;
    };

    // Virtual devices and managers of connections that closed go with them.
    void purge();
    // An Fn press from a keyboard service: the HID state, the event at the HID point, and a value
    // for every open manager.
    void fnFrom(const HidServices::Service &keyboard, bool down, std::uint64_t timestamp);
    Luminance &display(const std::string &uuid);
    struct VirtualDevice;
    // The device of that id if the caller may see it: its creator's, or any to the control role.
    VirtualDevice *visibleDevice(const Connection &c, std::uint64_t id);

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
