/*
 * Keeps at most one grab per kind in grabs_ and drops it once it has gone stale. request() sets or
 * releases a grab; holder() and refresh() pass it through alive(), which ends a stale one by way
 * of end().
 */
#include "SimDesktop/Server/Input/Grabs.h"

#include "SimDesktop/Server/Loop/Connections.h"
#include "SimDesktop/Server/Loop/Logger.h"
#include "SimDesktop/Server/Model/Apps.h"

namespace SimDesktop {

namespace {

const char *nameOf(Grabs::Kind kind) {
    return kind == Grabs::Kind::Mouse ? "mouse" : "keyboard";
}

} // namespace

void Grabs::request(const WindowEntry &w, const nlohmann::json &args) {
    for (Kind kind : {Kind::Mouse, Kind::Keyboard}) {
        const char *field = kind == Kind::Mouse ? "mouseGrab" : "keyboardGrab";
        if (!args.contains(field))
            continue;
        if (!args[field].is_boolean())
            throw std::invalid_argument(std::string(field) + " must be a Boolean");
        auto &g = grabs_[static_cast<int>(kind)];
        // A new grab replaces another holder's without a notice. shown starts false for a window
        // that grabs before it is ordered in.
        if (args[field].get<bool>())
            g = Grab{w.id, w.owner, apps_.front(), w.onScreen()};
        else if (g && g->window == w.id)
            g.reset(); // a release by another window leaves the holder alone
    }
}

WindowEntry *Grabs::holder(Kind kind) {
    auto &g = grabs_[static_cast<int>(kind)];
    return alive(g) ? apps_.window(g->window) : nullptr;
}

void Grabs::refresh() {
    for (auto &g : grabs_)
        alive(g);
}

bool Grabs::alive(std::optional<Grab> &g) {
    if (!g)
        return false;
    Apps &apps = apps_;
    WindowEntry *w = apps.window(g->window);
    const AppEntry *owner = apps.byPid(g->owner);
    // The owner is compared too, in case the id now belongs to another process's window.
    if (!w || w->owner != g->owner || !owner) {
        end(g, "its window closed", false);
        return false;
    }
    // Tested before onScreen(), so hiding ends the grab with a notice even if it also takes the
    // window off screen.
    if (owner->hidden) {
        end(g, "its application hid", true);
        return false;
    }
    const pid_t front = apps.front();
    // A front of 0 ends nothing. With owner 9 and a grab begun while 7 was in front, either may be
    // there; once 9 has been, a return to 7 ends it.
    if (front && front != g->front && front != g->owner) {
        end(g, "another application came to the front", true);
        return false;
    }
    g->front = front ? front : g->front;
    // Until its first showing the window is not routed to, but the grab stays.
    if (!w->onScreen()) {
        if (g->shown)
            end(g, "its window left the screen", false);
        return false;
    }
    g->shown = true;
    return true;
}

void Grabs::end(std::optional<Grab> &g, const char *why, bool tellOwner) {
    // The kind is told from the address, so g must be an element of grabs_, not a copy.
    const Kind kind = &g == &grabs_[0] ? Kind::Mouse : Kind::Keyboard;
    const Grab ended = *g;
    g.reset();
    log_.server(std::string(nameOf(kind)) + " grab of window " + std::to_string(ended.window) +
                " ended: " + why);
    if (!tellOwner)
        return;
    if (Connection *c = apps_.connectionOf(ended.owner))
        connections_.sendValue(*c, Op::Notice, 0,
                               {{"name", "grabEnded"}, {"windowId", ended.window}, {"kind", nameOf(kind)}});
}

// Does not check for staleness; a kind without a grab is left out, so none at all gives {}.
nlohmann::json Grabs::list() const {
    nlohmann::json out = nlohmann::json::object();
    for (Kind kind : {Kind::Mouse, Kind::Keyboard})
        if (const auto &g = grabs_[static_cast<int>(kind)])
            out[nameOf(kind)] = {{"windowId", g->window}, {"ownerPid", g->owner}, {"shown", g->shown}};
    return out;
}

} // namespace SimDesktop
