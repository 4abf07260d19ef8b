/*
 * Fetches displays and the pointer position from the desktop's clients and converts them to the
 * platform's types. Nothing is stored between calls, and a change notice carries no data, so
 * observers have to query again to learn the new arrangement. Client errors become an empty list
 * or nullopt.
 */
#include "Platform/SimDesktop/ClientDisplays.h"

#include "SimDesktop/Client/EventsClient.h"
#include "SimDesktop/Client/SystemClient.h"

namespace Platform::Simulated {

using SimDesktop::ClientError;

namespace {

// The `main` flag is not carried over, which is why `mainDisplay` searches the client's own list
// and converts only its pick.
Display converted(const SimDesktop::Display &d) {
    Display display;
    display.identifier = d.displayId;
    display.uuid = d.uuid;
    display.builtIn = d.builtIn;
    display.frame = {d.frame.x, d.frame.y, d.frame.width, d.frame.height};
    display.visibleFrame = {d.visibleFrame.x, d.visibleFrame.y, d.visibleFrame.width, d.visibleFrame.height};
    display.scale = d.scale;
    return display;
}

} // namespace

std::vector<Display> ClientDisplays::displays() {
    try {
        std::vector<Display> out;
        for (const auto &d : system_.displays())
            out.push_back(converted(d));
        return out;
    } catch (const ClientError &) {
        // A failed request looks the same to the caller as a desktop without displays.
        return {};
    }
}

// The desktop marks the display of the key window; without a key window it is the primary.
std::optional<Display> ClientDisplays::mainDisplay() {
    try {
        const auto all = system_.displays();
        for (const auto &d : all)
            if (d.main)
                return converted(d);
        // When no display is marked, the first one stands in. Nullopt is left for an empty list or
        // a client error.
        if (!all.empty())
            return converted(all.front());
    } catch (const ClientError &) {
    }
    return std::nullopt;
}

std::optional<SystemValues::Point> ClientDisplays::pointerLocation() {
    try {
        return events_.pointerLocation();
    } catch (const ClientError &) {
        return std::nullopt;
    }
}

Subscription ClientDisplays::observeChanges(std::function<void()> callback) {
    return observers_.add(std::move(callback));
}

void ClientDisplays::arrangementChanged() {
    observers_.notify();
}

} // namespace Platform::Simulated
