#pragma once

#include "SimDesktop/Protocol/SystemValues.h"

#include <optional>
#include <string>

namespace SimDesktop {

class Connections;
class Displays;
class Logger;
class Preferences;
class Router;
class SessionConfig;
class SessionKeyboardLayout;

// What follows a change of the session configuration: the displays, the keyboard layout, the log
// level and the delivery log take it, and the Dock's preference domain and the configuration's
// `dock` stay in step both ways.
class Configuration {
public:
    Configuration(SessionConfig &config, Displays &displays, SessionKeyboardLayout &layout, Logger &log,
                  Router &router, Preferences &preferences, Connections &connections)
        : config_(config), displays_(displays), layout_(layout), log_(log), router_(router),
          preferences_(preferences), connections_(connections) {}

    void apply(); // after a change of the configuration
    void mirrorDockPreferences();
    // Writes into the preference store and tells every client.
    void writePreference(const std::string &domain, const std::string &key,
                         const std::optional<PlistValue> &value);

private:
    SessionConfig &config_;
    Displays &displays_;
    SessionKeyboardLayout &layout_;
    Logger &log_;
    Router &router_;
    Preferences &preferences_;
    Connections &connections_;
};

} // namespace SimDesktop
