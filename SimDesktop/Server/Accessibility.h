#pragma once

#include "SimDesktop/Server/Connection.h"
#include "SimDesktop/Server/Model.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace SimDesktop {

class Server;
class Windows;

// Accessibility for other processes' windows, answered from the server's records so that no
// owner's main thread is ever waited on. Owners declare how their windows behave (per window
// `axPolicy`, per app policy) and the server plays that behaviour out:
//   minSize / maxSize [w, h]        size writes are clamped (on top of the owner's own limits,
//                                   which every writer obeys: Windows::clampSize)
//   shiftAfterResize {dx, dy}       a size change is followed by a shift of the position
//   clampToOldSize true             the first position write after a size change is kept inside
//                                   the visible frame as if the window still had its old size
//   animationMs d                   a write reaches its target only after d ms, in steps
//   refuseMinimise / refuseRestore  true (−25200) or the error number to answer
//   fullScreenAttribute "absent"    AXFullScreen is not supported
//   unsupported / unreadable / nonValue [names]   −25205 / −25204 / a number instead of a value
//   wrongType [AXPosition, AXSize]  a size where a point is expected, a point for a size
//   lateMs n                        every request is held n ms; past the caller's time-out the
//                                   caller gets −25204, and a held write still lands at n ms
// App policy (AppAXState or `ax policy`): lateMs, scrollAreas n (elements of role AXScrollArea
// listed first in AXWindows), unsupported / unreadable / nonValue for app attributes.
class Accessibility {
public:
    Accessibility(Server &server, Windows &windows) : server_(server), windows_(windows) {}

    // {pid, window (0: the application), call: "copy"|"set"|"action", name, value?, timeout}
    // Always answers {error, value?}; an Accessibility error is a result, not a failed request.
    void call(Connection &c, std::uint32_t id, const nlohmann::json &args);

    void setEnhancedUserInterface(pid_t pid, bool on) { enhanced_[pid] = on; }
    void setAppPolicy(pid_t pid, const nlohmann::json &policy) { appPolicies_[pid].merge_patch(policy); }
    const nlohmann::json &journalEntries() const { return journal_; }

private:
    struct Outcome {
        int error = 0;
        nlohmann::json value; // null when none
    };
    struct Request {
        pid_t pid = 0;
        std::uint32_t window = 0;
        std::string call;
        std::string name;
        nlohmann::json value;
    };
    struct Animation {
        double target[4] = {0, 0, 0, 0};
        std::vector<std::uint64_t> timers;
    };

    Outcome perform(const Request &r);
    Outcome application(const Request &r);
    Outcome window(const Request &r, WindowEntry &w);
    Outcome pseudoElement(const Request &r);
    WindowEntry *focusedOrMain(pid_t pid, bool main);
    Outcome write(WindowEntry &w, const std::string &name, const nlohmann::json &value);
    // The frame the window is heading for: the end of a running animation, else its record.
    void intended(const WindowEntry &w, double f[4]) const;
    void moveTo(WindowEntry &w, const double f[4], const std::string &attribute);
    const nlohmann::json &appPolicy(pid_t pid) const;
    void record(const Request &r, pid_t caller, int error, double started);

    Server &server_;
    Windows &windows_;
    std::map<pid_t, bool> enhanced_;
    std::map<pid_t, nlohmann::json> appPolicies_;
    std::map<std::uint32_t, Animation> animations_;
    std::map<std::uint32_t, std::pair<double, double>> oldSizes_; // for clampToOldSize
    nlohmann::json journal_ = nlohmann::json::array();
};

} // namespace SimDesktop
