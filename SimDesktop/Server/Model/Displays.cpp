/*
 * Turns the configured display array into the JSON that describes each display, and pulls stray
 * points back onto a display. Nothing is cached: list and clamp both read the stored array on each
 * call, so a new configure takes effect at once, and before the first one list is empty and clamp
 * changes nothing. Each frame is x, y, width, height, and the first entry sets the height against
 * which the flipped frames are computed.
 */
#include "SimDesktop/Server/Model/Displays.h"

#include <algorithm>

namespace SimDesktop {

void Displays::configure(const nlohmann::json &config) {
    entries_ = config.at("displays");
    menuBar_ = config.at("menuBarHeight").get<double>();
    const auto &dock = config.at("dock");
    dock_ = {dock.at("orientation").get<std::string>(), dock.at("size").get<double>(),
             dock.at("autohide").get<bool>()};
}

nlohmann::json Displays::list() const {
    nlohmann::json out = nlohmann::json::array();
    if (entries_.empty())
        return out;
    double primaryHeight = entries_[0]["frame"][3].get<double>();
    std::uint32_t nextId = 1;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        const auto &e = entries_[i];
        double x = e["frame"][0], y = e["frame"][1], w = e["frame"][2], h = e["frame"][3];
        // Visible frame in CG terms: the menu bar at each display's top; the Dock on the primary.
        double vx = x, vy = y + menuBar_, vw = w, vh = h - menuBar_;
        if (i == 0) {
            // A hidden Dock still takes a strip of 4 off the visible frame.
            double dock = dock_.autohide ? 4 : dock_.size;
            if (dock_.orientation == "bottom")
                vh -= dock;
            else if (dock_.orientation == "left") {
                vx += dock;
                vw -= dock;
            } else
                vw -= dock;
        }
        // Flips y against the first display's height. With height 1080, menu bar 25 and a bottom
        // Dock of 64, the visible frame has y 25 and height 991, giving 1080 - 25 - 991 = 64, just
        // above the Dock.
        auto cocoa = [&](double rx, double ry, double rw, double rh) {
            return nlohmann::json{rx, primaryHeight - ry - rh, rw, rh};
        };
        nlohmann::json d = {
            {"displayId", e.value("displayId", nextId)},
            {"scale", e.value("scale", 1.0)},
            {"cgFrame", {x, y, w, h}},
            {"cgVisibleFrame", {vx, vy, vw, vh}},
            {"frame", cocoa(x, y, w, h)},
            {"visibleFrame", cocoa(vx, vy, vw, vh)},
        };
        if (e.contains("uuid") && e["uuid"].is_string())
            d["uuid"] = e["uuid"];
        if (e.contains("builtIn") && e["builtIn"].is_boolean())
            d["builtIn"] = e["builtIn"];
        if (e.contains("name"))
            d["name"] = e["name"];
        // An entry without an id gets the previous one plus one: 5 is followed by 6.
        nextId = d["displayId"].get<std::uint32_t>() + 1;
        out.push_back(d);
    }
    return out;
}

void Displays::clamp(double &x, double &y) const {
    // Inside some display: keep; else move to the nearest point of the nearest display.
    double bestX = x, bestY = y, bestDistance = -1;
    for (const auto &e : entries_) {
        double dx = e["frame"][0], dy = e["frame"][1], w = e["frame"][2], h = e["frame"][3];
        // The far edge is exclusive: on a display from 0 of width 1920, x 2500 becomes 1919. Width
        // and height must be at least 1, since std::clamp needs low <= high.
        double cx = std::clamp(x, dx, dx + w - 1), cy = std::clamp(y, dy, dy + h - 1);
        double dist = (cx - x) * (cx - x) + (cy - y) * (cy - y);
        // A negative distance means no candidate yet. The strict comparison lets the earlier
        // display win a tie.
        if (bestDistance < 0 || dist < bestDistance) {
            bestDistance = dist;
            bestX = cx;
            bestY = cy;
        }
    }
    x = bestX;
    y = bestY;
}

} // namespace SimDesktop
