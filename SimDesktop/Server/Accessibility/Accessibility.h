#pragma once

#include "SimDesktop/Server/Loop/Connection.h"
#include "SimDesktop/Server/Model/Model.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace SimDesktop {

class AXForwarding;
class MenuBarAccessibility;
class StatusItems;
class Loop;
class Connections;
class SessionConfig;
class Apps;
class Displays;
class Trust;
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
//
// Every call on an element the desktop keeps is confirmed by its owner first, when the owner's
// client answers confirmations: a stopped or hung owner gives −25204 at the caller's time-out
// and its windows are not touched.
//
// Controls inside an application (node ≠ 0) are its own: an application that declared it serves
// its tree gets those calls, and the attributes of its application and window elements that the
// desktop does not keep, forwarded (AXForwarding); the rest stays answered here.
class Accessibility {
public:
    struct Request {
        pid_t pid = 0;
        std::uint32_t window = 0;
        std::uint64_t node = 0;
        std::string call; // copy, copyMany, set, setMany, action, part
        std::string name;
        std::vector<std::string> names; // copyMany
        nlohmann::json value;
        nlohmann::json writes;              // setMany: [{name, value}…]
        std::uint64_t held = 0, offset = 0; // part: the rest of a text an owner holds (AXTextParts)
    };
    // The reply a caller gets: {error, value?}, or {error, values: [{error, value?}…]} for copyMany,
    // or {error, values: [error…]} for setMany, one for each write made.
    using Reply = std::function<void(const nlohmann::json &reply)>;

    Accessibility(Loop &loop, Connections &connections, const SessionConfig &config, Apps &apps,
                  const Displays &displays, Trust &trust, Windows &windows);
    ~Accessibility();

    // {pid, window (0: the application), node?, call: "copy"|"copyMany"|"set"|"setMany"|"action",
    // name | names | writes, value?, timeout}. Always answers {error, value?}; an Accessibility error is a
    // result, not a failed request.
    void call(Connection &c, std::uint32_t id, const nlohmann::json &args);
    // One call for `caller` (already checked for trust), bounded by `timeout` seconds (0: the
    // session's `axMessagingTimeout`); `reply` may run before this returns.
    void dispatch(const Request &r, pid_t caller, double timeout, Reply reply);
    // An owner's `AXAnswer`, and its connection gone.
    void answered(const Connection &c, const nlohmann::json &args);
    void ownerGone(std::uint64_t token);

    // The menu bar's elements are answered from `items`, which the session builds after the windows.
    void serveMenuBar(StatusItems &items);

    void setEnhancedUserInterface(pid_t pid, bool on) { enhanced_[pid] = on; }
    void setAppPolicy(pid_t pid, const nlohmann::json &policy) { appPolicies_[pid].merge_patch(policy); }
    const nlohmann::json &journalEntries() const { return journal_; }

private:
    struct Outcome {
        int error = 0;
        nlohmann::json value; // null when none
    };
    struct Animation {
        double target[4] = {0, 0, 0, 0};
        std::vector<std::uint64_t> timers;
    };

    // The owner's connection when the call is one only the owner answers.
    Connection *treeOwner(const Request &r);
    void forward(Connection &owner, const Request &r, double timeout, Reply reply);
    // `started`: when the caller asked (seconds, for the journal).
    void performLocally(const Request &r, pid_t caller, double timeout, double started, Reply reply);
    nlohmann::json replyOf(const Request &r, const Outcome &o) const;
    int invalid(const Request &r);
    Outcome perform(const Request &r);
    Outcome performMany(const Request &r);
    Outcome performWrites(const Request &r);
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

    Loop &loop_;
    Connections &connections_;
    const SessionConfig &config_;
    Apps &apps_;
    const Displays &displays_;
    Trust &trust_;
    Windows &windows_;
    std::unique_ptr<AXForwarding> forwarding_;
    std::unique_ptr<MenuBarAccessibility> menuBar_;
    std::map<pid_t, bool> enhanced_;
    std::map<pid_t, nlohmann::json> appPolicies_;
    std::map<std::uint32_t, Animation> animations_;
    std::map<std::uint32_t, std::pair<double, double>> oldSizes_; // for clampToOldSize
    nlohmann::json journal_ = nlohmann::json::array();
};

} // namespace SimDesktop
