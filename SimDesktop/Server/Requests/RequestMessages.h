#pragma once

// The typed arguments of the server's value requests, each decoded once and strictly: required
// keys present and of their type, integers integral and in range (a bad one is
// std::invalid_argument naming the key), optional keys with their defaults, unknown keys ignored.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace SimDesktop::Requests {

// The reply of a request that has nothing to return.
inline const nlohmann::json Empty = nlohmann::json::object();

struct CreateTap {
    std::uint32_t point = 0;
    std::uint32_t placement = 0;
    std::uint32_t options = 0;
    std::uint64_t mask = 0;
    static CreateTap decode(const nlohmann::json &args);
};

struct TapId {
    std::uint32_t tapId = 0;
    static TapId decode(const nlohmann::json &args);
};

struct EnableTap {
    std::uint32_t tapId = 0;
    bool enabled = false;
    static EnableTap decode(const nlohmann::json &args);
};

struct SourceFlagsState {
    int state = 0;
    static SourceFlagsState decode(const nlohmann::json &args);
};

struct AddMonitor {
    std::uint64_t mask = 0;
    static AddMonitor decode(const nlohmann::json &args);
};

struct MonitorId {
    std::uint32_t monitorId = 0;
    static MonitorId decode(const nlohmann::json &args);
};

struct Pid {
    pid_t pid = 0;
    static Pid decode(const nlohmann::json &args);
};

struct Activate {
    pid_t pid = 0;
    bool ignoringOtherApps = false;
    static Activate decode(const nlohmann::json &args);
};

struct ActivationPolicy {
    int policy = 0;
    static ActivationPolicy decode(const nlohmann::json &args);
};

struct AppsQuery {
    std::string bundleId; // empty: every application
    static AppsQuery decode(const nlohmann::json &args);
};

struct OpenURL {
    std::string url;
    bool reveal = false;
    static OpenURL decode(const nlohmann::json &args);
};

struct BundleId {
    std::string bundleId;
    static BundleId decode(const nlohmann::json &args);
};

struct Path {
    std::string path;
    static Path decode(const nlohmann::json &args);
};

struct WindowId {
    std::uint32_t windowId = 0;
    static WindowId decode(const nlohmann::json &args);
};

struct WindowsQuery {
    std::optional<pid_t> pid;
    static WindowsQuery decode(const nlohmann::json &args);
};

struct Name {
    std::string name;
    static Name decode(const nlohmann::json &args);
};

struct Domain {
    std::string domain;
    static Domain decode(const nlohmann::json &args);
};

struct PrefRead {
    std::string domain;
    std::optional<std::string> key;
    static PrefRead decode(const nlohmann::json &args);
};

struct PrefWrite {
    std::string domain;
    std::string key;
    std::optional<nlohmann::json> value; // absent: delete
    static PrefWrite decode(const nlohmann::json &args);
};

struct PasteboardRead {
    std::optional<std::uint64_t> changeCount; // the count the caller knows, or whose text it reads
    std::optional<std::uint64_t> offset;      // where the part it reads starts
    static PasteboardRead decode(const nlohmann::json &args);
};

struct PasteboardWrite {
    std::optional<std::string> text;           // absent: empty it
    std::optional<std::uint64_t> size;         // a copy in parts begins with this many bytes
    std::optional<std::string> part;           // a part of a copy in parts
    std::optional<std::uint64_t> refusedBytes; // a copy over the limit, not sent
    static PasteboardWrite decode(const nlohmann::json &args);
};

struct TrustCheck {
    bool prompt = false;
    static TrustCheck decode(const nlohmann::json &args);
};

struct SecureInput {
    bool enabled = false;
    static SecureInput decode(const nlohmann::json &args);
};

struct LayoutTranslate {
    std::uint32_t code = 0;
    bool down = true;
    std::uint32_t modifiers = 0;
    std::uint32_t deadKeyState = 0;
    static LayoutTranslate decode(const nlohmann::json &args);
};

struct ActivityBegin {
    std::uint64_t options = 0;
    std::string reason;
    static ActivityBegin decode(const nlohmann::json &args);
};

struct ActivityEnd {
    std::uint64_t token = 0;
    static ActivityEnd decode(const nlohmann::json &args);
};

struct Log {
    std::string subsystem;
    std::string category;
    std::string level = "default";
    std::string message;
    static Log decode(const nlohmann::json &args);
};

struct Control {
    std::vector<std::string> argv;
    static Control decode(const nlohmann::json &args);
};

} // namespace SimDesktop::Requests
