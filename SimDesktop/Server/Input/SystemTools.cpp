/*
 * Serves the system tools of one simulated session: it records their runs, hands out staged
 * faults, imitates HID keyboards and external display luminance, and terminates registered
 * applications by name. A run opens a journal entry in beginRun and completes that same entry in
 * endRun. Virtual devices and HID managers belong to a connection token rather than to a pointer,
 * so purge can discard those whose connection has gone before a request looks at them. Fn presses
 * from fn and from dispatch meet in fnFrom, which updates the router's flags, injects an event and
 * then notifies the open managers.
 */
#include "SimDesktop/Server/Input/SystemTools.h"

#include "SimDesktop/Server/Model/Journal.h"

#include "SimDesktop/Server/Input/Router.h"
#include "SimDesktop/Server/Loop/Connections.h"
#include "SimDesktop/Server/Loop/Loop.h"
#include "SimDesktop/Server/Model/Apps.h"
#include "SimDesktop/Server/Model/Displays.h"
#include "SimDesktop/Server/System/SessionConfig.h"

#include "SimDesktop/Protocol/SystemValues.h"

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <set>
#include <stdexcept>

namespace SimDesktop {

namespace {

using Args = std::vector<std::string>;

std::string joined(const Args &a, std::size_t from) {
    std::string out;
    for (std::size_t i = from; i < a.size(); ++i)
        out += (i > from ? " " : "") + a[i];
    return out;
}

} // namespace

// ---- fault queue and journal ----

nlohmann::json SystemTools::beginRun(const Connection &c, const std::string &tool, const Args &args) {
    // Matching runs against the joined line, so a match may span arguments: {"set", "luminance",
    // "40"} becomes "set luminance 40", which "luminance 4" hits.
    const std::string line = joined(args, 0);
    nlohmann::json actions = nlohmann::json::array();
    // One run collects the action of every matching fault, in queue order. A fault with remaining
    // 2 serves two runs and is then erased; a negative count is never decremented, so it stays
    // until clearFaults.
    for (auto &f : faults_)
        if (f.tool == tool && f.remaining != 0 && line.find(f.match) != std::string::npos) {
            actions.push_back(f.action);
            if (f.remaining > 0)
                --f.remaining;
        }
    std::erase_if(faults_, [](const Fault &f) { return f.remaining == 0; });
    const std::uint64_t run = nextRun_++;
    started_[run] = std::chrono::steady_clock::now();
    // The null status marks the run as open; endRun depends on it to reject a second ending. The
    // start time stays in started_, since a steady clock reading means nothing outside this
    // process.
    Journal::append(journal_, {{"run", run},
                               {"tool", tool},
                               {"argv", args},
                               {"pid", c.pid},
                               {"faults", actions},
                               {"status", nullptr}});
    return {{"run", run}, {"faults", actions}};
}

void SystemTools::endRun(const Connection &c, std::uint64_t run, std::int64_t status, const std::string &out,
                         const std::string &err) {
    // Ownership is checked by pid, not by connection token, so a process may end its run over a
    // different connection from the one that began it. An unknown run, another process's run and a
    // finished run all give the same error.
    auto it = std::find_if(journal_.begin(), journal_.end(),
                           [&](const nlohmann::json &e) { return e["run"] == run; });
    if (it == journal_.end() || (*it)["pid"] != c.pid || !(*it)["status"].is_null())
        throw std::out_of_range("no open tool run " + std::to_string(run));
    // The duration is in fractional milliseconds, so 1.5 stands for 1500 microseconds. Erasing the
    // start time keeps started_ down to runs that have not ended.
    const auto begun = started_.find(run);
    if (begun != started_.end()) {
        (*it)["durationMs"] =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begun->second)
                .count();
        started_.erase(begun);
    }
    (*it)["status"] = status;
    (*it)["stdout"] = Journal::clipped(out);
    (*it)["stderr"] = Journal::clipped(err);
    (*it)["stdoutBytes"] = out.size();
    (*it)["stderrBytes"] = err.size();
}

nlohmann::json SystemTools::journal(const std::optional<std::string> &tool) const {
    if (!tool)
        return journal_;
    nlohmann::json out = nlohmann::json::array();
    for (const auto &e : journal_)
        if (e["tool"] == *tool)
            out.push_back(e);
    return out;
}

nlohmann::json SystemTools::faults() const {
    nlohmann::json out = nlohmann::json::array();
    for (const auto &f : faults_)
        out.push_back(
            {{"tool", f.tool}, {"match", f.match}, {"action", f.action}, {"remaining", f.remaining}});
    return out;
}

// ---- HID services ----

HidServices &SystemTools::liveHid() {
    purge();
    return hid_;
}

// An unknown id and a service that is not a keyboard both give false, with no flags changed and no
// event injected.
bool SystemTools::fn(std::uint64_t registryId, bool down) {
    purge();
    for (const auto &service : hid_.services())
        if (service.registryId == registryId && service.keyboard) {
            fnFrom(service, down, Event::now());
            return true;
        }
    return false;
}

// ---- virtual HID devices and HID managers ----

namespace {

constexpr std::size_t FnReportSize = 65;
constexpr std::uint64_t FnUsagePage = 0xFF00;
constexpr std::uint64_t FnUsage = 3;

// std::stoi stops at the first character that is not a digit, so "14.5" gives 14. Text without a
// leading number gives 0, which createDevice then treats as too old.
int majorVersion(const std::string &version) {
    try {
        return std::stoi(version);
    } catch (const std::exception &) {
        return 0;
    }
}

} // namespace

// connection() also returns null for a connection that is marked closing, so its devices and
// managers disappear here even before dropClosed has removed it. The HID service is removed first,
// while the iterator still holds its id.
void SystemTools::purge() {
    for (auto it = devices_.begin(); it != devices_.end();)
        if (!connections_.connection(it->second.owner)) {
            hid_.remove(it->first);
            it = devices_.erase(it);
        } else
            ++it;
    std::erase_if(managers_, [&](const auto &m) { return !connections_.connection(m.second); });
}

void SystemTools::fnFrom(const HidServices::Service &keyboard, bool down, std::uint64_t timestamp) {
    Router &router = router_;
    const std::uint64_t flags =
        down ? (router.hidFlags() | EventFlag::SecondaryFn) : (router.hidFlags() & ~EventFlag::SecondaryFn);
    // The router's state changes before the event is injected, so anything that reads the flags
    // while handling the event sees the new value. NonCoalesced goes on the event only and is not
    // stored in the state.
    router.setHidFlags(flags);
    Event e;
    e.type = EventType::FlagsChanged;
    e.timestamp = timestamp;
    e.location = router.pointer();
    e.flags = flags | EventFlag::NonCoalesced;
    e.setIntegerField(EventField::KeyboardKeycode, KeyCode::Function);
    e.setIntegerField(EventField::SourceUserData, 0);
    router.inject(std::move(e));
    nlohmann::json value = {{"name", "hidValue"},       {"result", 0},
                            {"usagePage", FnUsagePage}, {"usage", FnUsage},
                            {"value", down ? 1 : 0},    {"registryId", keyboard.registryId}};
    if (keyboard.properties.contains("Product"))
        value["product"] = keyboard.properties["Product"];
    // Each manager gets its own notice carrying its id, so a connection with two open managers
    // receives two. A failed send only marks the connection closing, which leaves this map intact
    // during the loop.
    for (const auto &[id, token] : managers_)
        if (Connection *owner = connections_.connection(token)) {
            value["manager"] = id;
            connections_.sendValue(*owner, Op::Notice, 0, value);
        }
}

std::uint64_t SystemTools::createDevice(const Connection &c, nlohmann::json properties) {
    purge();
    if (!properties.is_object())
        throw std::invalid_argument("device properties must be an object");
    if (majorVersion(config_.json()["osVersion"].get<std::string>()) < 15)
        throw std::domain_error("virtual HID devices need macOS 15");
    // A staged failure is used up only by a request that has passed the property and version
    // checks; a malformed one leaves the count alone.
    if (failCreates_ > 0) {
        --failCreates_;
        throw std::runtime_error("the system refused the virtual device");
    }
    // Overwrites whatever transport the caller supplied.
    properties["Transport"] = "Virtual";
    const std::uint64_t id = hid_.add(properties, true, c.token);
    devices_[id] = {c.token, false};
    const std::uint64_t token = c.token;
    // The callback keeps the id and token, not references, because the device may be released or
    // its owner closed during the delay. It looks both up again and does nothing if the device is
    // gone. The delay is read now, so a later setReadyDelay affects only devices created after it.
    loop_.after(std::chrono::milliseconds(readyDelayMs_), [this, id, token] {
        auto it = devices_.find(id);
        if (it == devices_.end())
            return;
        it->second.ready = true;
        if (Connection *owner = connections_.connection(token))
            connections_.sendValue(*owner, Op::Notice, 0, {{"name", "hidDeviceReady"}, {"registryId", id}});
    });
    return id;
}

// A device that does not exist and one that belongs to somebody else both give null, so callers
// cannot tell the two apart. The pointer holds only until the device is erased, which a later
// purge may do.
SystemTools::VirtualDevice *SystemTools::visibleDevice(const Connection &c, std::uint64_t id) {
    purge();
    auto it = devices_.find(id);
    if (it == devices_.end() || (c.role != Connection::Role::Control && it->second.owner != c.token))
        return nullptr;
    return &it->second;
}

std::optional<bool> SystemTools::deviceReady(const Connection &c, std::uint64_t id) {
    const VirtualDevice *device = visibleDevice(c, id);
    return device ? std::optional(device->ready) : std::nullopt;
}

bool SystemTools::releaseDevice(const Connection &c, std::uint64_t id) {
    if (!visibleDevice(c, id))
        return false;
    hid_.remove(id);
    devices_.erase(id);
    return true;
}

bool SystemTools::dispatch(const Connection &c, std::uint64_t id, const std::vector<unsigned char> &report,
                           std::optional<std::uint64_t> timestamp) {
    const VirtualDevice *device = visibleDevice(c, id);
    if (!device)
        return false;
    // The size is tested first, so the two index reads stay in range. With 65 bytes, a report
    // starting 3, 3 presses Fn and one starting 3, 0 releases it; other beginnings are rejected.
    if (report.size() != FnReportSize || report[0] != 3 || (report[1] != 3 && report[1] != 0))
        throw std::invalid_argument("not an Fn input report");
    if (!device->ready)
        throw std::runtime_error("the virtual device is not active");
    // Reached only by a valid report for a ready device, so earlier rejections do not use up a
    // staged failure.
    if (failDispatches_ > 0) {
        --failDispatches_;
        throw std::runtime_error("the report could not be dispatched");
    }
    for (const auto &service : hid_.services())
        if (service.registryId == id)
            fnFrom(service, report[1] == 3, timestamp.value_or(Event::now()));
    return true;
}

nlohmann::json SystemTools::openManager(const Connection &c) {
    purge();
    // The staged code serves one open and is then cleared. The answer has no manager key in that
    // case, and no id is spent.
    if (failOpen_) {
        const std::uint64_t code = *failOpen_;
        failOpen_.reset();
        return {{"ioReturn", code}};
    }
    const std::uint64_t id = nextManager_++;
    managers_[id] = c.token;
    return {{"ioReturn", 0}, {"manager", id}};
}

bool SystemTools::closeManager(const Connection &c, std::uint64_t id) {
    purge();
    auto it = managers_.find(id);
    if (it == managers_.end() || (c.role != Connection::Role::Control && it->second != c.token))
        return false;
    managers_.erase(it);
    return true;
}

// ---- DDC luminance of external displays ----

SystemTools::Luminance &SystemTools::display(const std::string &uuid) {
    // Entries without a string uuid are skipped. The built-in panel ends the search and so raises
    // the same error as an unknown display. The first successful lookup creates the state with
    // current 50 and max 100, even when the caller only reads.
    for (const auto &d : displays_.entries()) {
        const auto id = d.find("uuid");
        if (id == d.end() || !id->is_string() || *id != uuid)
            continue;
        if (d.value("builtIn", false))
            break; // the built-in panel has no DDC/CI
        return luminance_[uuid];
    }
    throw std::out_of_range("Display not found: " + uuid);
}

void SystemTools::setLuminance(const std::string &uuid, long value) {
    Luminance &l = display(uuid);
    l.current = value;
    l.history.push_back(value);
}

// Lists the displays that display() has created state for, including any that have since left the
// display list.
nlohmann::json SystemTools::luminanceStates() const {
    nlohmann::json out = nlohmann::json::object();
    for (const auto &[uuid, l] : luminance_)
        out[uuid] = {{"current", l.current}, {"max", l.max}, {"history", l.history}};
    return out;
}

nlohmann::json SystemTools::luminanceState(const std::string &uuid,
                                           std::optional<std::pair<long, long>> currentAndMax) {
    Luminance &l = display(uuid);
    // Giving {30, 80} sets current to 30 and max to 80 and empties the history, so later entries
    // come only from setLuminance calls made afterwards.
    if (currentAndMax) {
        l.current = currentAndMax->first;
        l.max = currentAndMax->second;
        l.history.clear();
    }
    return {{"current", l.current}, {"max", l.max}, {"history", l.history}};
}

// ---- killall ----

nlohmann::json SystemTools::killall(const std::string &name) {
    // Only the session's registered applications are candidates: a host process of the same name
    // is never signalled.
    nlohmann::json signalled = nlohmann::json::array();
    // The whole file name must match, with case: "/Apps/Foo.app/Contents/MacOS/Foo" answers to
    // "Foo" but not to "foo". Several instances may be signalled in one call.
    for (const auto &app : apps_.all()) {
        if (app.executablePath.empty() || std::filesystem::path(app.executablePath).filename() != name)
            continue;
        // A process that could not be signalled is left out of the list, so a match whose signals
        // all fail ends in the same error as no match.
        if (::kill(app.pid, SIGTERM) == 0)
            signalled.push_back(app.pid);
    }
    if (signalled.empty())
        throw std::out_of_range("No matching processes belonging to you were found");
    return {{"signalled", signalled}};
}

} // namespace SimDesktop
