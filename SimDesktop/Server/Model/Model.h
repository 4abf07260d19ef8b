#pragma once

#include "SimDesktop/Protocol/SystemValues.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <string>
#include <sys/types.h>

// The server's records of applications and windows.
namespace SimDesktop {

// Seconds since 1970: the clock of launch dates.
inline double launchClock() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

struct AppEntry {
    pid_t pid = 0;
    std::uint64_t connection = 0; // token of its app connection, 0 once gone
    std::string bundleId;
    std::string localizedName;
    std::string bundlePath;
    std::string executablePath;
    double launchDate = 0;
    int activationPolicy = 0;
    bool hidden = false;
    bool finishedLaunching = false;
    bool launchedByServer = false;
    std::uint64_t lastActivation = 0; // order of activation, for "the next app comes forward"
    int activationRequests = 0;       // for accept-on-second-request
    std::string iconPath;
    std::string tileImage; // PNG bytes the application gave its Dock tile; empty: the bundle's icon
    nlohmann::json state = nlohmann::json::object(); // what a stand-in reports about itself
};

// A minimal window: enough for delivery, activation and the window list; the window area grows it.
struct WindowEntry {
    std::uint32_t id = 0;
    pid_t owner = 0;
    double x = 0, y = 0, width = 0, height = 0; // CG
    std::int32_t level = 0;
    bool visible = true;
    bool clickThrough = false;
    bool fullScreen = false;
    std::string title;
    std::uint64_t order = 0; // larger is nearer the front within a level
    // The window area's fields (Windows.h): style, key/main ability, minimised, the owner's
    // declared Accessibility behaviour, and what is only stored and reported.
    std::uint32_t style = 15; // titled | closable | miniaturisable | resizable
    bool canBecomeKey = true;
    bool canBecomeMain = true;
    bool minimised = false;
    bool floating = false;
    bool hidesOnDeactivate = false;
    bool acceptsFirstMouse = false;
    std::uint64_t collectionBehavior = 0;
    std::uint32_t parent = 0;   // the window this one is attached to, 0 when none
    std::string parentRelation; // "sheet" or "child"
    std::string accessibilityLabel;
    nlohmann::json axPolicy = nlohmann::json::object();
    // The owner's size limits; 0 = none. Every size written from anywhere is kept inside them.
    double minWidth = 0, minHeight = 0, maxWidth = 0, maxHeight = 0;

    // Shown on a display (its app's hidden state aside).
    bool onScreen() const { return visible && !minimised; }
    bool contains(const Point &p) const {
        return p.x >= x && p.x < x + width && p.y >= y && p.y < y + height;
    }
};

} // namespace SimDesktop
