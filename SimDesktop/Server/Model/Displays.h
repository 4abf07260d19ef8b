#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace SimDesktop {

// The display arrangement: frames in CG space (origin at the primary's top-left, y down), the
// Cocoa forms, and visible frames without the menu bar and (on the primary) the Dock.
class Displays {
public:
    struct Dock {
        std::string orientation = "bottom";
        double size = 64;
        bool autohide = false;
    };

    // From the session configuration ("displays", "menuBarHeight", "dock").
    void configure(const nlohmann::json &config);
    nlohmann::json list() const;                               // the wire form, index 0 the primary
    const nlohmann::json &entries() const { return entries_; } // as configured
    // Keeps a point inside the union of the displays.
    void clamp(double &x, double &y) const;

private:
    nlohmann::json entries_ = nlohmann::json::array();
    double menuBar_ = 25;
    Dock dock_;
};

} // namespace SimDesktop
