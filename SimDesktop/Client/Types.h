#pragma once

#include "SimDesktop/Protocol/SystemValues.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

// Typed results of the server's queries, decoded from the wire values.
namespace SimDesktop {

enum class Role { App, Tap, Tool, Control };
const char *roleName(Role role);

enum class ActivationPolicy : std::int32_t { Regular = 0, Accessory = 1, Prohibited = 2 };

struct AppRecord {
    std::int32_t pid = 0;
    std::string bundleId;
    std::string localizedName;
    std::string bundlePath;     // host path of the X.app folder, empty when unbundled
    std::string executablePath; // host path, empty when unknown
    double launchDate = 0;      // seconds since the Unix epoch
    ActivationPolicy activationPolicy = ActivationPolicy::Regular;
    bool active = false;
    bool hidden = false;
    bool terminated = false;
    bool finishedLaunching = false;
    std::string iconPath; // PNG in the bundle's Resources, empty when none

    static AppRecord fromJson(const nlohmann::json &j);
    nlohmann::json toJson() const;
};

struct TapRecord {
    std::uint32_t eventTapID = 0;
    std::uint32_t tapPoint = 0;
    std::uint32_t options = 0;
    std::uint64_t eventsOfInterest = 0;
    std::int32_t tappingProcess = 0;
    std::int32_t processBeingTapped = 0;
    bool enabled = false;
    double minUsecLatency = 0;
    double avgUsecLatency = 0;
    double maxUsecLatency = 0;

    static TapRecord fromJson(const nlohmann::json &j);
};

struct Rect {
    double x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Rect &) const = default;
    static Rect fromJson(const nlohmann::json &j); // [x, y, w, h]
    nlohmann::json toJson() const;
};

struct Display {
    std::uint32_t displayId = 0;     // NSScreenNumber
    std::optional<std::string> uuid; // upper-case 8-4-4-4-12; missing when configured so
    std::optional<bool> builtIn;     // missing when configured so
    double scale = 1;
    Rect frame;        // Cocoa: bottom-left origin of the primary, y up
    Rect visibleFrame; // Cocoa
    Rect cgFrame;      // CG: top-left origin of the primary, y down
    Rect cgVisibleFrame;
    bool main = false; // holds the key window

    static Display fromJson(const nlohmann::json &j);
};

struct WindowRecord {
    std::uint32_t windowId = 0;
    std::int32_t ownerPid = 0;
    Rect frame; // CG
    std::int32_t level = 0;
    bool visible = true;
    bool clickThrough = false;
    std::string title;

    static WindowRecord fromJson(const nlohmann::json &j);
};

struct LaunchOptions {
    bool activates = true;
    bool createsNewInstance = false;
    bool addsToRecentItems = false;
    std::vector<std::string> arguments;
    std::map<std::string, std::string> environment;
};

struct OSVersion {
    int major = 15, minor = 0, patch = 0;
};

struct SystemSettings {
    double doubleClickInterval = 0.5;
    bool reduceMotion = false;
    std::string appearance = "light";
    std::vector<std::string> preferredLanguages;
    bool voiceOver = false;
    static SystemSettings fromJson(const nlohmann::json &j);
};

struct TranslateResult {
    std::int32_t status = 0;
    std::u16string characters; // at most 4 UTF-16 units
    std::uint32_t deadKeyState = 0;
    static TranslateResult fromJson(const nlohmann::json &j);
};

struct WorkspaceNotification {
    std::string name; // "didLaunchApplication", "didTerminateApplication", "didActivateApplication",
                      // "didHideApplication", "didUnhideApplication", "didWake",
                      // "sessionDidBecomeActive", "sessionDidResignActive", "activeSpaceDidChange",
                      // "didBecomeActive", "didResignActive" (to the app itself)
    std::optional<AppRecord> app; // NSWorkspaceApplicationKey
};

// A server-to-app command: "quit" (polite), "reopen" (hasVisibleWindows), "openDocuments" (urls).
struct AppCommand {
    std::string command;
    bool hasVisibleWindows = false;
    std::vector<std::string> urls;
    static AppCommand fromJson(const nlohmann::json &j);
};

} // namespace SimDesktop
