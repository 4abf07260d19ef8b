#include "SimDesktop/Server/Input/Multitouch.h"

#include "SimDesktop/Server/Arguments/CommandArguments.h"
#include "SimDesktop/Server/Loop/Connections.h"
#include "SimDesktop/Server/System/SessionPaths.h"
#include "SimDesktop/Server/System/ToolInstall.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <stdexcept>

namespace SimDesktop {

namespace {

using namespace CommandArguments;

const char *const multitouchUsage =
    "multitouch [devices] | multitouch plug <first> <second> [--dimensions-fail] | multitouch unplug <id> | "
    "multitouch frame <id> [<state>:<id>:<x>:<y> …] [--timestamp <s>] [--null-records <count>] | "
    "multitouch list-unavailable on|off | multitouch framework present|absent|incomplete | "
    "multitouch fail-port [n] | multitouch fail-arm IOServiceMatched|IOServiceTerminate [n]";

// The record layout of the framework (SimDesktop/Frameworks/MultitouchSupport.h); the server
// builds the bytes so that NaN coordinates and odd states travel exactly as typed.
constexpr std::size_t RecordStride = 96;
constexpr std::size_t StateOffset = 20, IdentifierOffset = 24, XOffset = 32, YOffset = 36;
constexpr std::size_t MaximumSentRecords = 1024;

constexpr std::uint64_t IOReturnError = 0xE00002BC;

const char *const FrameworkPath =
    "System/Library/PrivateFrameworks/MultitouchSupport.framework/MultitouchSupport";
// The same library without one entry point, kept beside the session's own state.
const char *const IncompleteFrameworkPath = "private/var/db/simdesk/MultitouchSupportIncomplete";

double uptimeSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

std::int32_t int32(const std::string &text, const char *name) {
    return static_cast<std::int32_t>(integer(text, name, Int32Min, Int32Max));
}

// "<state>:<id>:<x>:<y>"; x and y may be "nan" or "inf".
void packContact(const std::string &text, unsigned char *record) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t colon; (colon = text.find(':', start)) != std::string::npos; start = colon + 1)
        parts.push_back(text.substr(start, colon - start));
    parts.push_back(text.substr(start));
    if (parts.size() != 4)
        throw std::invalid_argument("a contact is <state>:<id>:<x>:<y>, not " + text);
    const std::int32_t state = int32(parts[0], "the state");
    const std::int32_t identifier = int32(parts[1], "the contact id");
    const float x = static_cast<float>(real(parts[2]));
    const float y = static_cast<float>(real(parts[3]));
    std::memcpy(record + StateOffset, &state, sizeof state);
    std::memcpy(record + IdentifierOffset, &identifier, sizeof identifier);
    std::memcpy(record + XOffset, &x, sizeof x);
    std::memcpy(record + YOffset, &y, sizeof y);
}

} // namespace

std::optional<nlohmann::json> Multitouch::control(const Connection &c, const Args &a) {
    if (a.empty() || a[0] != "multitouch")
        return std::nullopt;
    const std::string sub = a.size() > 1 ? a[1] : "devices";
    const nlohmann::json ok = {{"ok", true}};
    if (sub == "devices")
        return list();
    if (sub == "plug")
        return plug(a);
    if (sub == "unplug")
        return unplug(a);
    if (sub == "frame")
        return frame(a);
    if (sub == "list-unavailable") {
        const std::string &state = at(a, 2, multitouchUsage);
        if (state != "on" && state != "off")
            usage(multitouchUsage);
        listUnavailable_ = state == "on";
        toFeeds({{"name", "multitouchList"}, {"unavailable", listUnavailable_}});
        return ok;
    }
    if (sub == "framework")
        return framework(a);
    if (sub == "fail-port") {
        failPorts_ = hookCount(a, 2);
        return ok;
    }
    if (sub == "fail-arm") {
        const std::string &type = at(a, 2, multitouchUsage);
        if (type != Matched && type != Terminated)
            usage(multitouchUsage);
        failArms_[type] = hookCount(a, 3);
        return ok;
    }
    // Asked by the framework and by notification ports for themselves.
    if (sub == "subscribe")
        return subscribe(c);
    if (sub == "sync")
        return ok; // answered after every notice sent before it: the caller's barrier
    if (sub == "port") {
        if (failPorts_ > 0) {
            --failPorts_;
            throw std::runtime_error("the notification port cannot be created");
        }
        return ok;
    }
    if (sub == "watch")
        return watch(c, a);
    usage(multitouchUsage);
}

nlohmann::json Multitouch::plugged(const Device &d) {
    return {{"name", "multitouchDevice"}, {"event", "plugged"}, {"device", d.id},
            {"first", d.first},           {"second", d.second}, {"dimensionsFail", d.dimensionsFail}};
}

nlohmann::json Multitouch::list() const {
    nlohmann::json devices = nlohmann::json::array();
    for (const Device &d : devices_)
        devices.push_back(
            {{"device", d.id}, {"dimensions", {d.first, d.second}}, {"dimensionsFail", d.dimensionsFail}});
    return {{"devices", devices}, {"listUnavailable", listUnavailable_}};
}

const Multitouch::Device &Multitouch::device(const std::string &id) const {
    const std::uint64_t wanted = unsignedInteger(id, "the device id");
    for (const Device &d : devices_)
        if (d.id == wanted)
            return d;
    throw std::out_of_range("no multitouch device " + id);
}

nlohmann::json Multitouch::plug(const Args &a) {
    Device d;
    d.id = nextId_++;
    d.first = int32(at(a, 2, multitouchUsage), "the first dimension");
    d.second = int32(at(a, 3, multitouchUsage), "the second dimension");
    d.dimensionsFail = hasFlag(a, "--dimensions-fail");
    devices_.push_back(d);
    toFeeds(plugged(d));
    toWatchers(Matched, d.id);
    return {{"device", d.id}};
}

nlohmann::json Multitouch::unplug(const Args &a) {
    const std::uint64_t id = device(at(a, 2, multitouchUsage)).id;
    std::erase_if(devices_, [&](const Device &d) { return d.id == id; });
    toFeeds({{"name", "multitouchDevice"}, {"event", "unplugged"}, {"device", id}});
    toWatchers(Terminated, id);
    return {{"ok", true}};
}

nlohmann::json Multitouch::frame(const Args &a) {
    const std::uint64_t id = device(at(a, 2, multitouchUsage)).id;
    nlohmann::json notice = {{"name", "multitouchFrame"}, {"device", id}, {"timestamp", uptimeSeconds()}};
    std::vector<std::string> contacts;
    std::optional<long> nullRecords;
    for (std::size_t i = 3; i < a.size(); ++i) {
        if (a[i] == "--timestamp" || a[i] == "--null-records") {
            const std::string &value = at(a, i + 1, multitouchUsage);
            if (a[i] == "--timestamp")
                notice["timestamp"] = real(value, "--timestamp", -1e12, 1e12);
            else
                nullRecords = integer(value, "--null-records", 0, Int32Max);
            ++i;
        } else
            contacts.push_back(a[i]);
    }
    if (nullRecords) {
        if (!contacts.empty())
            throw std::invalid_argument("a frame with null records has no contacts");
        notice["count"] = *nullRecords;
        notice["nullRecords"] = true;
    } else {
        if (contacts.size() > MaximumSentRecords)
            throw std::invalid_argument("at most 1024 contacts in one frame");
        std::vector<std::uint8_t> records(contacts.size() * RecordStride, 0);
        for (std::size_t i = 0; i < contacts.size(); ++i)
            packContact(contacts[i], records.data() + i * RecordStride);
        notice["count"] = contacts.size();
        notice["records"] = nlohmann::json::binary(std::move(records));
    }
    toFeeds(notice);
    return {{"ok", true}};
}

nlohmann::json Multitouch::framework(const Args &a) {
    const std::string &state = at(a, 2, multitouchUsage);
    const std::filesystem::path root = paths_.root();
    if (state == "present") {
        ToolInstall::install(root);
    } else if (state == "absent") {
        ToolInstall::remove(root, FrameworkPath);
    } else if (state == "incomplete") {
        std::error_code ec;
        const auto incomplete = std::filesystem::read_symlink(root / IncompleteFrameworkPath, ec);
        if (ec)
            throw std::runtime_error("this session has no incomplete framework to install");
        ToolInstall::remove(root, FrameworkPath);
        std::filesystem::create_symlink(incomplete, root / FrameworkPath, ec);
        if (ec)
            throw std::runtime_error("cannot install the incomplete framework: " + ec.message());
    } else
        usage(multitouchUsage);
    return {{"ok", true}};
}

nlohmann::json Multitouch::subscribe(const Connection &c) {
    // The present devices go out as notices ahead of the reply, in the same stream as every later
    // change, so the subscriber's mirror never sees a change before the device it concerns.
    feeds_.insert(c.token);
    if (Connection *feed = connections_.connection(c.token)) {
        for (const Device &d : devices_)
            connections_.sendValue(*feed, Op::Notice, 0, plugged(d));
        connections_.sendValue(*feed, Op::Notice, 0,
                               {{"name", "multitouchList"}, {"unavailable", listUnavailable_}});
    }
    return {{"ok", true}};
}

nlohmann::json Multitouch::watch(const Connection &c, const Args &a) {
    const char *text = "multitouch watch IOServiceMatched|IOServiceTerminate <class>";
    const std::string &type = at(a, 2, text);
    const std::string &serviceClass = at(a, 3, text);
    if (type != Matched && type != Terminated)
        usage(text);
    if (long &failures = failArms_[type]; failures > 0) {
        --failures;
        return {{"ioReturn", IOReturnError}};
    }
    nlohmann::json entries = nlohmann::json::array();
    if (serviceClass == ServiceClass) {
        // One notice per change and port: the port hands it to each of its notifications.
        if (std::none_of(watches_.begin(), watches_.end(),
                         [&](const Watch &w) { return w.token == c.token && w.type == type; }))
            watches_.push_back({c.token, type});
        if (type == Matched)
            for (const Device &d : devices_)
                entries.push_back(d.id);
    }
    return {{"ioReturn", 0}, {"entries", entries}};
}

void Multitouch::toFeeds(const nlohmann::json &notice) {
    for (auto it = feeds_.begin(); it != feeds_.end();) {
        if (Connection *feed = connections_.connection(*it)) {
            connections_.sendValue(*feed, Op::Notice, 0, notice);
            ++it;
        } else
            it = feeds_.erase(it);
    }
}

void Multitouch::toWatchers(const std::string &type, std::uint64_t device) {
    std::erase_if(watches_, [&](const Watch &w) { return !connections_.connection(w.token); });
    for (const Watch &w : watches_)
        if (w.type == type)
            if (Connection *port = connections_.connection(w.token))
                connections_.sendValue(*port, Op::Notice, 0,
                                       {{"name", "deviceNotification"},
                                        {"type", type},
                                        {"class", ServiceClass},
                                        {"entry", device}});
}

} // namespace SimDesktop
