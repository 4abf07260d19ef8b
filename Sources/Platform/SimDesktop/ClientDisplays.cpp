#include "Platform/SimDesktop/ClientDisplays.h"

#include "Platform/SimDesktop/DesktopClient.h"

#include "SimDesktop/Client/Client.h"

namespace Platform::Simulated {

using SimDesktop::ClientError;

std::vector<Display> ClientDisplays::displays() {
    try {
        std::vector<Display> out;
        for (const auto &d : desktop_.client().displays()) {
            Display display;
            display.identifier = d.displayId;
            display.uuid = d.uuid;
            display.builtIn = d.builtIn;
            display.frame = {d.frame.x, d.frame.y, d.frame.width, d.frame.height};
            display.visibleFrame = {d.visibleFrame.x, d.visibleFrame.y, d.visibleFrame.width,
                                    d.visibleFrame.height};
            display.scale = d.scale;
            out.push_back(display);
        }
        return out;
    } catch (const ClientError &) {
        return {};
    }
}

std::optional<Display> ClientDisplays::mainDisplay() {
    const auto all = displays();
    if (all.empty())
        return std::nullopt;
    return all.front();
}

std::optional<Point> ClientDisplays::pointerLocation() {
    try {
        return desktop_.client().pointerLocation();
    } catch (const ClientError &) {
        return std::nullopt;
    }
}

Subscription ClientDisplays::observeChanges(std::function<void()> callback) {
    return observers_.add(std::move(callback));
}

void ClientDisplays::arrangementChanged() { observers_.notify(); }

} // namespace Platform::Simulated
