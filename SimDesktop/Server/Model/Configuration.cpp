/*
 * Pushes the session configuration into the displays, keyboard layout, log and router, and keeps
 * its `dock` object in step with the com.apple.dock preference domain. Mirroring goes from
 * configuration to preferences. A write to the Dock's autohide or orientation goes the other way,
 * through the configuration and then apply(). Mirroring writes to the store directly rather than
 * through writePreference(), so the two directions do not call each other.
 */
#include "SimDesktop/Server/Model/Configuration.h"

#include "SimDesktop/Server/Input/Router.h"
#include "SimDesktop/Server/Input/SessionKeyboardLayout.h"
#include "SimDesktop/Server/Loop/Connections.h"
#include "SimDesktop/Server/Loop/Logger.h"
#include "SimDesktop/Server/Model/Displays.h"
#include "SimDesktop/Server/System/Preferences.h"
#include "SimDesktop/Server/System/SessionConfig.h"

namespace SimDesktop {

void Configuration::apply() {
    const auto &c = config_.json();
    displays_.configure(c);
    layout_ = SessionKeyboardLayout(c["layout"].get<std::string>());
    log_.setDebug(c["logLevel"] == "debug");
    router_.setDeliveryLog(c["deliveryLog"].get<bool>());
}

// The size loses its fraction on the way to tilesize: 48.7 is written as 48. An exception is
// logged and ends the mirroring, leaving keys already written in place.
void Configuration::mirrorDockPreferences() {
    const auto &dock = config_.json()["dock"];
    try {
        auto current = preferences_.domain("com.apple.dock");
        auto set = [&](const std::string &key, const PlistValue &v) {
            auto it = current.find(key);
            if (it == current.end() || !(it->second == v))
                preferences_.write("com.apple.dock", key, v);
        };
        set("autohide", PlistValue(dock["autohide"].get<bool>()));
        set("orientation", PlistValue(dock["orientation"].get<std::string>()));
        set("tilesize", PlistValue(static_cast<std::int64_t>(dock["size"].get<double>())));
    } catch (const std::exception &e) {
        log_.server(std::string("cannot write the Dock preferences: ") + e.what());
    }
}

void Configuration::writePreference(const std::string &domain, const std::string &key,
                                    const std::optional<PlistValue> &value) {
    preferences_.write(domain, key, value);
    // The Dock's own domain drives the visible frames.
    if (domain == "com.apple.dock" && (key == "autohide" || key == "orientation")) {
        // A copy, so the edited version can be compared with the configuration below.
        nlohmann::json dock = config_.json()["dock"];
        if (key == "autohide") {
            bool hide = false;
            // A removed value, or one of another type such as a string, counts as false; an
            // integer 1 counts as true.
            if (value) {
                if (auto b = value->get<bool>())
                    hide = *b;
                else if (auto i = value->get<std::int64_t>())
                    hide = *i != 0;
                else if (auto d = value->get<double>())
                    hide = *d != 0;
            }
            dock["autohide"] = hide;
        } else {
            std::string o = value && value->get<std::string>() ? *value->get<std::string>() : "bottom";
            dock["orientation"] = (o == "left" || o == "right") ? o : "bottom";
        }
        // Rewriting an equal value skips the reconfiguration and screensChanged, but
        // preferencesChanged still goes out.
        if (dock != config_.json()["dock"]) {
            // Must precede apply(), which reads the stored configuration.
            config_.set("dock", dock);
            apply();
            connections_.broadcastNotice({{"name", "screensChanged"}});
        }
    }
    connections_.broadcastNotice({{"name", "preferencesChanged"}, {"domain", domain}, {"key", key}});
}

} // namespace SimDesktop
