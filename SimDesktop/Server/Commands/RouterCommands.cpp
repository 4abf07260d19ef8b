/*
 * Lets the control tool inspect the event router and make parts of it fail on demand. commands()
 * returns rows whose handlers capture the session's objects by reference, so those must outlive
 * the rows. Read-only rows return what the router reports; the others parse their words, change
 * the router, the configuration or the connected programs, and answer Ok. Commands that name taps
 * go through tapsNamed(), which accepts a tap id or a pid.
 */
#include "SimDesktop/Server/Commands/RouterCommands.h"

#include "SimDesktop/Server/Arguments/CommandArguments.h"
#include "SimDesktop/Server/Input/Router.h"
#include "SimDesktop/Server/Loop/Connections.h"
#include "SimDesktop/Server/Model/Apps.h"
#include "SimDesktop/Server/Model/Configuration.h"
#include "SimDesktop/Server/System/SessionConfig.h"

#include <climits>
#include <set>

namespace SimDesktop::RouterCommands {

namespace {

using namespace CommandArguments;

// A tap id, or every tap of a process.
std::vector<std::uint32_t> tapsNamed(Router &router, const std::string &target) {
    // The number is tried as a tap id first. If 40 is both a tap and a process, "tap disable 40"
    // touches only tap 40, not the other taps of process 40.
    const std::int64_t n = integer(target, "the tap id or pid", 0, UINT32_MAX);
    if (router.tap(static_cast<std::uint32_t>(n)))
        return {static_cast<std::uint32_t>(n)};
    std::vector<std::uint32_t> ids;
    for (const auto &t : router.list())
        if (t["tappingProcess"] == n)
            ids.push_back(t["eventTapID"].get<std::uint32_t>());
    // An empty result is an error, so a command on a mistyped number cannot answer Ok without
    // having done anything.
    if (ids.empty())
        throw std::out_of_range("no tap " + target);
    return ids;
}

nlohmann::json disable(Router &router, const Args &a) {
    const bool userInput = hasFlag(a, "--user-input");
    // The exact count matters because the target is read as the last word: "tap disable
    // --user-input 12" has four words, "tap disable 12" three. The flag must come before the
    // target.
    if (a.size() != (userInput ? 4u : 3u))
        usage("tap disable [--user-input] <id|pid>");
    for (auto id : tapsNamed(router, a.back()))
        router.disable(id, userInput ? EventType::TapDisabledByUserInput : EventType::TapDisabledByTimeout);
    return Ok;
}

nlohmann::json eventCreateFail(Connections &connections, const Args &a) {
    // The program creates events in-process; its platform layer counts these notices down.
    const char *text = "event-create fail <keyboard|mouse|scroll|media|any> [n]";
    const std::string &kind = at(a, 2, text);
    // Checked before the broadcast, so an unknown kind never reaches the other programs.
    if (!std::set<std::string>{"keyboard", "mouse", "scroll", "media", "any"}.count(kind))
        usage(text);
    // The count travels in the notice, and nothing is kept here.
    connections.broadcastNotice({{"name", "eventCreateFail"}, {"kind", kind}, {"count", hookCount(a, 3)}},
                                true);
    return Ok;
}

} // namespace

std::vector<Command> commands(Router &router, Apps &apps, SessionConfig &config, Configuration &configuration,
                              Connections &connections) {
    return {
        {{"taps"}, "", Access::ReadOnly, [&router](const CommandCall &) { return router.list(); }},
        {{"tap", "fail-create"},
         "<pid|bundle|*> [n]",
         Access::Control,
         [&router](const CommandCall &call) {
             // The target is passed on as typed, whether pid, bundle or *; the router does the
             // matching.
             router.failNextTapCreations(at(call.argv, 2, "tap fail-create <pid|bundle|*> [n]"),
                                         hookCount(call.argv, 3));
             return Ok;
         }},
        {{"tap", "disable"},
         "[--user-input] <id|pid>",
         Access::Control,
         [&router](const CommandCall &call) { return disable(router, call.argv); }},
        {{"tap", "invalidate"},
         "<id|pid>",
         Access::Control,
         [&router](const CommandCall &call) {
             // tapsNamed() returns its own list of ids, so removing taps inside the loop does not
             // disturb the iteration.
             for (auto id : tapsNamed(router, at(call.argv, 2, "tap invalidate <id|pid>")))
                 router.invalidate(id, true);
             return Ok;
         }},
        {{"taplist", "fail"},
         "[n]",
         Access::Control,
         [&router](const CommandCall &call) {
             router.failNextTapLists(hookCount(call.argv, 2));
             return Ok;
         }},
        {{"deliveries"},
         "<pid|bundle>",
         Access::ReadOnly,
         [&router, &apps](const CommandCall &call) {
             // pidOf() resolves the word first, because deliveries() is asked by pid.
             return router.deliveries(apps.pidOf(at(call.argv, 1, "deliveries <pid|bundle>")));
         }},
        {{"log", "deliveries"},
         "on|off",
         Access::Control,
         [&config, &configuration](const CommandCall &call) {
             const std::string &state = at(call.argv, 2, "log deliveries on|off");
             if (state != "on" && state != "off")
                 usage("log deliveries on|off");
             // Kept in the configuration, so a later change of it keeps the log as it is.
             config.set("deliveryLog", state == "on");
             // Comes after set(), so that what is applied already includes the new value.
             configuration.apply();
             return Ok;
         }},
        {{"grabs"}, "", Access::ReadOnly, [&router](const CommandCall &) { return router.grabs().list(); }},
        {{"media"}, "", Access::ReadOnly, [&router](const CommandCall &) { return router.media(); }},
        {{"event-create", "fail"},
         "<keyboard|mouse|scroll|media|any> [n]",
         Access::Control,
         [&connections](const CommandCall &call) { return eventCreateFail(connections, call.argv); }},
    };
}

} // namespace SimDesktop::RouterCommands
