/*
 * Derives the Dock's content from the application list on each request and keeps no tiles of its
 * own. A click first looks for a running application with the bundle identifier, and turns to the
 * bundle lookup and a launch only when none runs.
 */
#include "SimDesktop/Server/Model/Dock.h"

#include "SimDesktop/Server/Loop/Connections.h"
#include "SimDesktop/Server/Model/Apps.h"

#include <stdexcept>

namespace SimDesktop {

namespace {

constexpr int RegularPolicy = 0;

} // namespace

nlohmann::json Dock::tiles() const {
    Apps &apps = apps_;
    nlohmann::json out = nlohmann::json::array();
    for (const auto &a : apps.all())
        if (a.activationPolicy == RegularPolicy)
            out.push_back({{"bundleId", a.bundleId},
                           {"bundlePath", a.bundlePath},
                           {"pid", a.pid},
                           {"name", a.localizedName},
                           {"active", a.pid == apps.front()},
                           {"hidden", a.hidden},
                           {"customImage", !a.tileImage.empty()}});
    return out;
}

nlohmann::json Dock::image(const std::string &bundle) const {
    for (const auto &a : apps_.all())
        if (a.bundleId == bundle && a.activationPolicy == RegularPolicy && !a.tileImage.empty())
            return {{"image", nlohmann::json::binary(
                                  std::vector<std::uint8_t>(a.tileImage.begin(), a.tileImage.end()))}};
    // Null also answers for a bundle that is not running or has no tile.
    return {{"image", nullptr}};
}

std::optional<nlohmann::json> Dock::click(Connection &c, std::uint32_t requestId, const std::string &bundle) {
    Apps &apps = apps_;
    bool running = false;
    // The search goes on past a process without a tile, since another process of the same bundle
    // may have one. The flag remembers the match, so that such a bundle ends in an error and not
    // in a second launch.
    for (const auto &a : apps.all()) {
        if (a.bundleId != bundle)
            continue;
        running = true;
        if (a.activationPolicy != RegularPolicy)
            continue;
        // The reopen command needs a live connection, but the activation below happens either way.
        // Window visibility is read before activating, so the application learns its state at the
        // time of the click.
        if (Connection *ac = connections_.connection(a.connection))
            connections_.sendValue(
                *ac, Op::AppCommand, 0,
                {{"command", "reopen"}, {"hasVisibleWindows", apps.hasVisibleWindows(a.pid)}});
        apps.activate(a.pid);
        return nlohmann::json{{"ok", true}, {"pid", a.pid}};
    }
    // A running application without a tile cannot be clicked in the Dock.
    if (running)
        throw std::out_of_range(bundle + " has no Dock tile (its activation policy is not regular)");
    auto path = apps.lookupBundle(bundle);
    if (!path)
        throw std::out_of_range("no bundle " + bundle);
    apps.launch(c, requestId, {{"bundlePath", path->string()}, {"activates", true}});
    return std::nullopt;
}

} // namespace SimDesktop
