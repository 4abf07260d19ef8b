/*
 * Turns the JSON arguments of requests into typed structs, one decode function per message. The
 * helpers at the top look up a key, check its type and range, and throw std::invalid_argument
 * naming that key when it does not fit. Fields in a braced list are evaluated left to right, so
 * the first bad one is reported. Keys that a decoder does not read are ignored, and meaning beyond
 * type and range is left to the handlers.
 */
#include "SimDesktop/Server/Requests/RequestMessages.h"

#include <limits>
#include <stdexcept>

namespace SimDesktop::Requests {

namespace {

// Being noreturn, it can end a function that must return a value, as in integer(). For example,
// bad("pid", "present") throws: bad arguments: "pid" must be present.
[[noreturn]] void bad(const char *key, const char *what) {
    throw std::invalid_argument(std::string("bad arguments: \"") + key + "\" must be " + what);
}

// The reference points into args and lives no longer than it. On a value that is not an object
// find() returns end(), so such arguments are reported as a missing key.
const nlohmann::json &required(const nlohmann::json &args, const char *key) {
    auto it = args.find(key);
    if (it == args.end())
        bad(key, "present");
    return *it;
}

// Accepts whole numbers that fit T and refuses the rest, including 3.0, which JSON holds as a
// float. Nothing is truncated: 4294967296 for a std::uint32_t throws instead of becoming 0.
template <class T> T integer(const nlohmann::json &v, const char *key) {
    if (v.is_number_unsigned()) {
        if (v.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<T>::max()))
            return static_cast<T>(v.get<std::uint64_t>());
    } else if (v.is_number_integer()) {
        const std::int64_t i = v.get<std::int64_t>();
        // The upper limit is compared as unsigned so that the maximum of std::uint64_t does not
        // wrap to -1. Negative values skip that comparison, as the cast would make them huge: for
        // an int, -5 passes the lower limit and is accepted, while for an unsigned T it already
        // fails against 0.
        if (i >= static_cast<std::int64_t>(std::numeric_limits<T>::min()) &&
            (i < 0 ||
             static_cast<std::uint64_t>(i) <= static_cast<std::uint64_t>(std::numeric_limits<T>::max())))
            return static_cast<T>(i);
    }
    bad(key, "an integer in range");
}

// The fallback covers only an absent key; a null or mistyped value still throws. With no fallback
// the key is mandatory.
template <class T> T integer(const nlohmann::json &args, const char *key, std::optional<T> fallback) {
    auto it = args.find(key);
    if (it == args.end()) {
        if (!fallback)
            bad(key, "present");
        return *fallback;
    }
    return integer<T>(*it, key);
}

template <class T> T required(const nlohmann::json &args, const char *key) {
    return integer<T>(args, key, std::nullopt);
}

// Same rule as for integers: the fallback stands in for an absent key only. Numbers are not
// converted, so 1 is refused.
bool boolean(const nlohmann::json &args, const char *key, std::optional<bool> fallback) {
    auto it = args.find(key);
    if (it == args.end() && fallback)
        return *fallback;
    // With the key absent and no fallback, required() is called just for its throw.
    const nlohmann::json &v = it == args.end() ? required(args, key) : *it;
    if (!v.is_boolean())
        bad(key, "a Boolean");
    return v.get<bool>();
}

std::string string(const nlohmann::json &args, const char *key,
                   std::optional<std::string> fallback = std::nullopt) {
    auto it = args.find(key);
    if (it == args.end() && fallback)
        return *fallback;
    const nlohmann::json &v = it == args.end() ? required(args, key) : *it;
    if (!v.is_string())
        bad(key, "a string");
    return v.get<std::string>();
}

} // namespace

CreateTap CreateTap::decode(const nlohmann::json &a) {
    return {required<std::uint32_t>(a, "point"), required<std::uint32_t>(a, "placement"),
            required<std::uint32_t>(a, "options"), required<std::uint64_t>(a, "mask")};
}

TapId TapId::decode(const nlohmann::json &a) {
    return {required<std::uint32_t>(a, "tapId")};
}

// enabled has no default, so a request that leaves it out is refused instead of switching the tap
// either way.
EnableTap EnableTap::decode(const nlohmann::json &a) {
    return {required<std::uint32_t>(a, "tapId"), boolean(a, "enabled", std::nullopt)};
}

SourceFlagsState SourceFlagsState::decode(const nlohmann::json &a) {
    return {required<int>(a, "state")};
}

AddMonitor AddMonitor::decode(const nlohmann::json &a) {
    return {required<std::uint64_t>(a, "mask")};
}

MonitorId MonitorId::decode(const nlohmann::json &a) {
    return {required<std::uint32_t>(a, "monitorId")};
}

// pid_t is signed, so zero and negative numbers pass this check.
Pid Pid::decode(const nlohmann::json &a) {
    return {required<pid_t>(a, "pid")};
}

Activate Activate::decode(const nlohmann::json &a) {
    return {required<pid_t>(a, "pid"), boolean(a, "ignoringOtherApps", false)};
}

ActivationPolicy ActivationPolicy::decode(const nlohmann::json &a) {
    return {required<int>(a, "policy")};
}

AppsQuery AppsQuery::decode(const nlohmann::json &a) {
    return {string(a, "bundleId", "")};
}

OpenURL OpenURL::decode(const nlohmann::json &a) {
    return {string(a, "url"), boolean(a, "reveal", false)};
}

BundleId BundleId::decode(const nlohmann::json &a) {
    return {string(a, "bundleId")};
}

Path Path::decode(const nlohmann::json &a) {
    return {string(a, "path")};
}

WindowId WindowId::decode(const nlohmann::json &a) {
    return {required<std::uint32_t>(a, "windowId")};
}

// An absent pid gives a default query, whereas a null pid counts as present and is refused.
WindowsQuery WindowsQuery::decode(const nlohmann::json &a) {
    if (!a.contains("pid"))
        return {};
    return {required<pid_t>(a, "pid")};
}

Name Name::decode(const nlohmann::json &a) {
    return {string(a, "name")};
}

Domain Domain::decode(const nlohmann::json &a) {
    return {string(a, "domain")};
}

PrefRead PrefRead::decode(const nlohmann::json &a) {
    PrefRead r{string(a, "domain"), std::nullopt};
    if (a.contains("key"))
        r.key = string(a, "key");
    return r;
}

// changeCount is read first because the offset check depends on it. {"offset": 4096} alone throws;
// adding "changeCount": 7 makes it valid.
PasteboardRead PasteboardRead::decode(const nlohmann::json &a) {
    PasteboardRead r;
    if (a.contains("changeCount"))
        r.changeCount = required<std::uint64_t>(a, "changeCount");
    if (a.contains("offset")) {
        r.offset = required<std::uint64_t>(a, "offset");
        if (!r.changeCount)
            throw std::invalid_argument(
                "bad arguments: \"offset\" needs the \"changeCount\" of the text read");
    }
    return r;
}

// The forms exclude each other and the first match wins: refusedBytes, then part, then text. Given
// both part and text, text is neither read nor checked, and size counts only beside part.
PasteboardWrite PasteboardWrite::decode(const nlohmann::json &a) {
    PasteboardWrite w;
    if (a.contains("refusedBytes"))
        w.refusedBytes = required<std::uint64_t>(a, "refusedBytes");
    else if (a.contains("part")) {
        w.part = string(a, "part");
        if (a.contains("size"))
            w.size = required<std::uint64_t>(a, "size");
    } else if (a.contains("text"))
        w.text = string(a, "text");
    return w;
}

// The value is copied as it came, whatever its JSON type. The contains() test must precede
// a["value"], since operator[] on a const object requires the key to exist.
PrefWrite PrefWrite::decode(const nlohmann::json &a) {
    PrefWrite w{string(a, "domain"), string(a, "key"), std::nullopt};
    if (a.contains("value"))
        w.value = a["value"];
    return w;
}

TrustCheck TrustCheck::decode(const nlohmann::json &a) {
    return {boolean(a, "prompt", false)};
}

SecureInput SecureInput::decode(const nlohmann::json &a) {
    return {boolean(a, "enabled", std::nullopt)};
}

// Only code is mandatory: {"code": 12} decodes to 12, down, no modifiers and a dead-key state of
// 0.
LayoutTranslate LayoutTranslate::decode(const nlohmann::json &a) {
    return {required<std::uint32_t>(a, "code"), boolean(a, "down", true),
            integer<std::uint32_t>(a, "modifiers", 0u), integer<std::uint32_t>(a, "deadKeyState", 0u)};
}

ActivityBegin ActivityBegin::decode(const nlohmann::json &a) {
    return {required<std::uint64_t>(a, "options"), string(a, "reason")};
}

ActivityEnd ActivityEnd::decode(const nlohmann::json &a) {
    return {required<std::uint64_t>(a, "token")};
}

// Every field has a fallback, so a partial entry still decodes, but a field of the wrong type is
// refused.
Log Log::decode(const nlohmann::json &a) {
    return {string(a, "subsystem", ""), string(a, "category", ""), string(a, "level", "default"),
            string(a, "message", "")};
}

// One word that is not a string rejects the whole command. An empty list is accepted, so argv can
// be empty.
Control Control::decode(const nlohmann::json &a) {
    const nlohmann::json &argv = required(a, "argv");
    if (!argv.is_array())
        bad("argv", "a list of strings");
    Control c;
    for (const auto &word : argv) {
        if (!word.is_string())
            bad("argv", "a list of strings");
        c.argv.push_back(word.get<std::string>());
    }
    return c;
}

} // namespace SimDesktop::Requests
