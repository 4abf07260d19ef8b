#pragma once

#include "SimDesktop/Server/Model/Model.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <sys/types.h>

namespace SimDesktop {

class Connections;
class Logger;
class Apps;

// Explicit grabs held by windows (open popups and menus): while a window holds the pointer grab,
// every pointer event goes to it, whichever window lies under the pointer, so a press in another
// process's window reaches the popup (which closes) and never the window below. A keyboard grab
// takes keys before the front application's key window. One holder per kind, session-wide.
//
// A grab ends when its owner releases it, when its window closes or leaves the screen (after it
// was shown: the owner grabs just before it orders the window in), when the owner hides, or when
// another application comes to the front. The last two are not the owner's doing, so the owner
// gets a "grabEnded" notice and closes its popups.
class Grabs {
public:
    enum class Kind { Mouse = 0, Keyboard = 1 };

    Grabs(Connections &connections, Logger &log, Apps &apps)
        : connections_(connections), log_(log), apps_(apps) {}

    // The owner's request: the fields "mouseGrab" and "keyboardGrab" of a window update, sent by the
    // window's owner (the update itself has checked ownership).
    void request(const WindowEntry &w, const nlohmann::json &args);
    // The window holding `kind` now, or null (a stale grab is ended on the way).
    WindowEntry *holder(Kind kind);
    // Ends stale grabs; run once per turn of the server's loop, so an activation ends them at once.
    void refresh();
    // What `simdesk grabs` shows.
    nlohmann::json list() const;

private:
    struct Grab {
        std::uint32_t window = 0;
        pid_t owner = 0;
        pid_t front = 0;    // the front application last seen while the grab held
        bool shown = false; // the window has been on screen since the grab began
    };

    // False when `g` does not route now; resets it when it has ended.
    bool alive(std::optional<Grab> &g);
    void end(std::optional<Grab> &g, const char *why, bool tellOwner);

    Connections &connections_;
    Logger &log_;
    Apps &apps_;
    std::optional<Grab> grabs_[2];
};

} // namespace SimDesktop
