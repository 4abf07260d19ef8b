#include "SimDesktop/Server/Input/SystemTools.h"

#include "SimDesktop/Server/Model/Journal.h"

#include "SimDesktop/Server/Arguments/CommandArguments.h"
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

using namespace CommandArguments;

nlohmann::json parseJson(const std::string &text) {
    try {
        return nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception &) {
        throw std::invalid_argument("not JSON: " + text);
    }
}

// Option "--name value" anywhere after `from`; removed from `a`.
std::optional<std::string> takeOption(Args &a, const std::string &name, std::size_t from) {
    for (std::size_t i = from; i + 1 < a.size(); ++i)
        if (a[i] == name) {
            std::string v = a[i + 1];
            a.erase(a.begin() + static_cast<long>(i), a.begin() + static_cast<long>(i) + 2);
            return v;
        }
    return std::nullopt;
}

std::string joined(const Args &a, std::size_t from) {
    std::string out;
    for (std::size_t i = from; i < a.size(); ++i)
        out += (i > from ? " " : "") + a[i];
    return out;
}

} // namespace

std::optional<nlohmann::json> SystemTools::control(const Connection &c, const Args &argv) {
    const std::string &cmd = argv.at(0);
    if (cmd == "tool")
        return tool(c, argv);
    if (cmd == "hid")
        return hidCommand(c, argv);
    if (cmd == "ddc")
        return ddc(c, argv);
    if (cmd == "killall")
        return killall(argv);
    return std::nullopt;
}

// ---- fault queue and journal ----

nlohmann::json SystemTools::tool(const Connection &c, const Args &argv) {
    const char *text = "tool begin <name> [arg …] | tool end <run> <status> <stdout> <stderr> | "
                       "tool fault <name> <action> [value] [--text t] [--match m] [--count n|always] | "
                       "tool fault clear | tool journal [name]";
    Args a = argv;
    const std::string &sub = at(a, 1, text);
    if (sub == "begin") {
        const std::string &name = at(a, 2, text);
        const std::string line = joined(a, 3);
        nlohmann::json actions = nlohmann::json::array();
        for (auto &f : faults_)
            if (f.tool == name && f.remaining != 0 && line.find(f.match) != std::string::npos) {
                actions.push_back(f.action);
                if (f.remaining > 0)
                    --f.remaining;
            }
        std::erase_if(faults_, [](const Fault &f) { return f.remaining == 0; });
        const std::uint64_t run = nextRun_++;
        started_[run] = std::chrono::steady_clock::now();
        Journal::append(journal_, {{"run", run},
                                   {"tool", name},
                                   {"argv", Args(a.begin() + 3, a.end())},
                                   {"pid", c.pid},
                                   {"faults", actions},
                                   {"status", nullptr}});
        return {{"run", run}, {"faults", actions}};
    }
    if (sub == "end") {
        const std::uint64_t run = unsignedInteger(at(a, 2, text), "the run");
        const auto status = integer(at(a, 3, text), "the status", Int32Min, Int32Max);
        auto it = std::find_if(journal_.begin(), journal_.end(),
                               [&](const nlohmann::json &e) { return e["run"] == run; });
        if (it == journal_.end() || (*it)["pid"] != c.pid || !(*it)["status"].is_null())
            throw std::out_of_range("no open tool run " + std::to_string(run));
        const auto begun = started_.find(run);
        if (begun != started_.end()) {
            (*it)["durationMs"] =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begun->second)
                    .count();
            started_.erase(begun);
        }
        (*it)["status"] = status;
        (*it)["stdout"] = Journal::clipped(at(a, 4, text));
        (*it)["stderr"] = Journal::clipped(at(a, 5, text));
        (*it)["stdoutBytes"] = a[4].size();
        (*it)["stderrBytes"] = a[5].size();
        return {{"ok", true}};
    }
    if (sub == "journal") {
        if (a.size() < 3)
            return journal_;
        nlohmann::json out = nlohmann::json::array();
        for (const auto &e : journal_)
            if (e["tool"] == a[2])
                out.push_back(e);
        return out;
    }
    if (sub == "fault") {
        if (at(a, 2, text) == "clear") {
            faults_.clear();
            return {{"ok", true}};
        }
        if (a.size() == 3 && a[2] == "list") {
            nlohmann::json out = nlohmann::json::array();
            for (const auto &f : faults_)
                out.push_back(
                    {{"tool", f.tool}, {"match", f.match}, {"action", f.action}, {"remaining", f.remaining}});
            return out;
        }
        Fault f;
        const auto match = takeOption(a, "--match", 3);
        const auto count = takeOption(a, "--count", 3);
        const auto stderrText = takeOption(a, "--text", 3);
        f.tool = at(a, 2, text);
        f.match = match.value_or("");
        f.action = {{"action", at(a, 3, text)}};
        if (a.size() > 4)
            f.action["value"] = a[4];
        if (stderrText)
            f.action["text"] = *stderrText;
        if (count)
            f.remaining = *count == "always" ? -1 : integer(*count, "--count", 1, Bounds::Hooks);
        faults_.push_back(std::move(f));
        return {{"ok", true}};
    }
    usage(text);
}

// ---- HID services ----

nlohmann::json SystemTools::hidCommand(const Connection &c, const Args &argv) {
    const char *text = "hid property get | hid property set <json list> | hid list [<filter json>] | "
                       "hid mapping [<json list>] [--service <id>] | hid reset | hid keyboard add <json> | "
                       "hid keyboard remove <id> | hid fn <id> down|up | hid device … | hid manager …";
    purge();
    Args a = argv;
    const std::string &sub = at(a, 1, text);
    if (sub == "property") {
        const std::string &op = at(a, 2, text);
        if (op == "get")
            return hid_.mappings();
        if (op != "set")
            usage(text);
        hid_.setMapping(parseJson(at(a, 3, text)));
        return {{"ok", true}};
    }
    if (sub == "list")
        return hid_.list(a.size() > 2 ? parseJson(a[2]) : nlohmann::json::object());
    if (sub == "mapping") {
        const auto service = takeOption(a, "--service", 2);
        if (a.size() < 3)
            return hid_.mappings();
        hid_.setMapping(parseJson(a[2]),
                        service ? std::optional(unsignedInteger(*service, "--service")) : std::nullopt);
        return {{"ok", true}};
    }
    if (sub == "reset") {
        hid_.reset();
        return {{"ok", true}};
    }
    if (sub == "device")
        return device(c, a);
    if (sub == "manager")
        return manager(c, a);
    if (sub == "fn") {
        // hid fn <registry id> down|up: an Fn press on a keyboard the harness added (or the built-in one).
        const std::uint64_t id = unsignedInteger(at(a, 2, text), "the registry id");
        const std::string &direction = at(a, 3, text);
        if (direction != "down" && direction != "up")
            usage(text);
        for (const auto &service : hid_.services())
            if (service.registryId == id && service.keyboard) {
                fnFrom(service, direction == "down", Event::now());
                return {{"ok", true}};
            }
        throw std::out_of_range("no keyboard service " + a[2]);
    }
    if (sub == "keyboard") {
        const std::string &op = at(a, 2, text);
        if (op == "add")
            return {{"registryId", hid_.add(parseJson(at(a, 3, text)), true)}};
        if (op == "remove") {
            if (!hid_.remove(unsignedInteger(at(a, 3, text), "the registry id")))
                throw std::out_of_range("no HID service " + a[3]);
            return {{"ok", true}};
        }
    }
    usage(text);
}

// ---- virtual HID devices and HID managers ----

namespace {

constexpr std::size_t FnReportSize = 65;
constexpr std::uint64_t FnUsagePage = 0xFF00;
constexpr std::uint64_t FnUsage = 3;

std::vector<unsigned char> hexBytes(const std::string &text) {
    if (text.size() % 2 != 0)
        throw std::invalid_argument("a report is an even number of hex digits");
    std::vector<unsigned char> bytes;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const std::string pair = text.substr(i, 2);
        if (!std::isxdigit(static_cast<unsigned char>(pair[0])) ||
            !std::isxdigit(static_cast<unsigned char>(pair[1])))
            throw std::invalid_argument("a report is hex digits");
        bytes.push_back(static_cast<unsigned char>(std::stoul(pair, nullptr, 16)));
    }
    return bytes;
}

int majorVersion(const std::string &version) {
    try {
        return std::stoi(version);
    } catch (const std::exception &) {
        return 0;
    }
}

} // namespace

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
    for (const auto &[id, token] : managers_)
        if (Connection *owner = connections_.connection(token)) {
            value["manager"] = id;
            connections_.sendValue(*owner, Op::Notice, 0, value);
        }
}

nlohmann::json SystemTools::device(const Connection &c, const Args &a) {
    const char *text =
        "hid device create <json properties> | hid device dispatch <id> <hex report> [timestamp ns] | "
        "hid device release <id> | hid device fail-create [n] | hid device fail-dispatch [n] | "
        "hid device ready-delay <ms> | hid device state <id>";
    const std::string &op = at(a, 2, text);
    if (op == "fail-create" || op == "fail-dispatch") {
        (op == "fail-create" ? failCreates_ : failDispatches_) = hookCount(a, 3);
        return {{"ok", true}};
    }
    if (op == "ready-delay") {
        readyDelayMs_ = integer(at(a, 3, text), "the delay", 0, Bounds::DelayMs);
        return {{"ok", true}};
    }
    if (op == "create") {
        nlohmann::json properties = parseJson(at(a, 3, text));
        if (majorVersion(config_.json()["osVersion"].get<std::string>()) < 15)
            throw std::domain_error("virtual HID devices need macOS 15");
        if (failCreates_ > 0) {
            --failCreates_;
            throw std::runtime_error("the system refused the virtual device");
        }
        if (!properties.is_object())
            throw std::invalid_argument("device properties must be an object");
        properties["Transport"] = "Virtual";
        const std::uint64_t id = hid_.add(properties, true, c.token);
        devices_[id] = {c.token, false};
        const std::uint64_t token = c.token;
        loop_.after(std::chrono::milliseconds(readyDelayMs_), [this, id, token] {
            auto it = devices_.find(id);
            if (it == devices_.end())
                return;
            it->second.ready = true;
            if (Connection *owner = connections_.connection(token))
                connections_.sendValue(*owner, Op::Notice, 0,
                                       {{"name", "hidDeviceReady"}, {"registryId", id}});
        });
        return {{"registryId", id}};
    }
    const std::uint64_t id = unsignedInteger(at(a, 3, text), "the device id");
    auto it = devices_.find(id);
    if (it == devices_.end() || (c.role != Connection::Role::Control && it->second.owner != c.token))
        throw std::out_of_range("no virtual device " + a[3]);
    if (op == "state")
        return {{"ready", it->second.ready}};
    if (op == "release") {
        hid_.remove(id);
        devices_.erase(it);
        return {{"ok", true}};
    }
    if (op != "dispatch")
        usage(text);
    if (!it->second.ready)
        throw std::runtime_error("the virtual device is not active");
    if (failDispatches_ > 0) {
        --failDispatches_;
        throw std::runtime_error("the report could not be dispatched");
    }
    const auto report = hexBytes(at(a, 4, text));
    if (report.size() != FnReportSize || report[0] != 3 || (report[1] != 3 && report[1] != 0))
        throw std::invalid_argument("not an Fn input report");
    const std::uint64_t timestamp = a.size() > 5 ? unsignedInteger(a[5], "the timestamp") : Event::now();
    for (const auto &service : hid_.services())
        if (service.registryId == id)
            fnFrom(service, report[1] == 3, timestamp);
    return {{"ok", true}};
}

nlohmann::json SystemTools::manager(const Connection &c, const Args &a) {
    const char *text = "hid manager open | hid manager close <id> | hid manager fail-open <IOReturn>";
    const std::string &op = at(a, 2, text);
    if (op == "fail-open") {
        failOpen_ = unsignedInteger(at(a, 3, text), "the IOReturn");
        return {{"ok", true}};
    }
    if (op == "open") {
        if (failOpen_) {
            const std::uint64_t code = *failOpen_;
            failOpen_.reset();
            return {{"ioReturn", code}};
        }
        const std::uint64_t id = nextManager_++;
        managers_[id] = c.token;
        return {{"ioReturn", 0}, {"manager", id}};
    }
    if (op == "close") {
        auto it = managers_.find(unsignedInteger(at(a, 3, text), "the manager id"));
        if (it == managers_.end() || (c.role != Connection::Role::Control && it->second != c.token))
            throw std::out_of_range("no HID manager " + a[3]);
        managers_.erase(it);
        return {{"ok", true}};
    }
    usage(text);
}

// ---- DDC luminance of external displays ----

SystemTools::Luminance &SystemTools::display(const std::string &uuid) {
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

nlohmann::json SystemTools::ddc(const Connection &, const Args &a) {
    const char *text = "ddc get|max <uuid> | ddc set <uuid> <n> | ddc state [<uuid> [<current> <max>]]";
    const std::string &sub = at(a, 1, text);
    if (sub == "get")
        return {{"value", display(at(a, 2, text)).current}};
    if (sub == "max")
        return {{"value", display(at(a, 2, text)).max}};
    if (sub == "set") {
        Luminance &l = display(at(a, 2, text));
        l.current = integer(at(a, 3, text), "the value", Int32Min, Int32Max);
        l.history.push_back(l.current);
        return {{"ok", true}};
    }
    if (sub == "state") {
        if (a.size() == 2) {
            nlohmann::json out = nlohmann::json::object();
            for (const auto &[uuid, l] : luminance_)
                out[uuid] = {{"current", l.current}, {"max", l.max}, {"history", l.history}};
            return out;
        }
        Luminance &l = display(a[2]);
        if (a.size() > 3) {
            l.current = integer(at(a, 3, text), "the value", Int32Min, Int32Max);
            l.max = integer(at(a, 4, text), "the maximum", Int32Min, Int32Max);
            l.history.clear();
        }
        return {{"current", l.current}, {"max", l.max}, {"history", l.history}};
    }
    usage(text);
}

// ---- killall ----

nlohmann::json SystemTools::killall(const Args &a) {
    const std::string &name = at(a, 1, "killall <process name>");
    // Only the session's registered applications are candidates: a host process of the same name
    // is never signalled.
    nlohmann::json signalled = nlohmann::json::array();
    for (const auto &app : apps_.all()) {
        if (app.executablePath.empty() || std::filesystem::path(app.executablePath).filename() != name)
            continue;
        if (::kill(app.pid, SIGTERM) == 0)
            signalled.push_back(app.pid);
    }
    if (signalled.empty())
        throw std::out_of_range("No matching processes belonging to you were found");
    return {{"signalled", signalled}};
}

} // namespace SimDesktop
