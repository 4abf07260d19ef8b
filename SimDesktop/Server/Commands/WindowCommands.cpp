/*
 * Turns the typed window, windowlist, ax and panel commands into calls on Windows, or on the
 * Accessibility and panel objects reached through it. A handler reads its operands by position,
 * after the path words, and parses them before it changes state, so a command refused for its
 * arguments leaves things as they were. Commands on one window find it through windowOf, and those
 * on an application take a pid through pidOf. Changes answer Ok; lists and logs answer with the
 * data.
 */
#include "SimDesktop/Server/Commands/WindowCommands.h"

#include "Base/Json.h"
#include "SimDesktop/Server/Accessibility/Accessibility.h"
#include "SimDesktop/Server/Arguments/CommandArguments.h"
#include "SimDesktop/Server/Model/PanelScript.h"
#include "SimDesktop/Server/Model/Windows.h"

#include <climits>
#include <stdexcept>

namespace SimDesktop::WindowCommands {

namespace {

using namespace CommandArguments;

const char *const windowUsage = "window list | window move <id> <x> <y> | window resize <id> <w> <h> | "
                                "window minimise|restore|raise|zoom|close <id> | window policy <id> <json> | "
                                "window offscreen <id> [n|always] | window no-bounds <id> | window journal";
const char *const axUsage = "ax journal | ax enhanced <pid> on|off | ax policy <pid> <json>";
const char *const panelUsage = "panel mode scripted|interactive | panel answer open <path>…|--cancel | "
                               "panel answer save <path>|--cancel | panel answer alert <button> | panel log";

// The window argv[2] names, or an error naming it as typed.
WindowEntry &windowOf(Windows &windows, const Args &a) {
    if (a.size() < 3)
        usage(a[0] + " " + a[1] + " <window> …");
    // The bounds match std::uint32_t, so the cast cannot wrap a large number round to another
    // window's id.
    WindowEntry *w =
        windows.window(static_cast<std::uint32_t>(integer(a[2], "the window id", 0, UINT32_MAX)));
    if (!w)
        throw std::out_of_range("no window " + a[2]);
    return *w;
}

// Text that does not parse and valid JSON of another type, such as [1], give the same error. The
// object test matters to policy(), because merge_patch with anything but an object replaces the
// whole target.
nlohmann::json policyOf(const std::string &text) {
    auto p = Base::Json::parseOrNothing(text);
    if (!p || !p->is_object())
        throw std::invalid_argument("the policy must be a JSON object");
    return *p;
}

// Starts at 1, so 0 and negative numbers, which name no single process, are refused.
pid_t pidOf(const std::string &text) {
    return static_cast<pid_t>(integer(text, "the pid", 1, INT_MAX));
}

nlohmann::json list(Windows &windows, const CommandCall &) {
    return windows.records();
}

nlohmann::json journal(Windows &windows, const CommandCall &) {
    return windows.journalEntries();
}

nlohmann::json moveWindow(Windows &windows, const CommandCall &call) {
    const Args &a = call.argv;
    // The window is looked up before the words are counted, so an unknown id is reported even when
    // the coordinates are missing.
    WindowEntry &w = windowOf(windows, a);
    if (a.size() < 5)
        usage(windowUsage);
    // Read into a local first because C++ leaves the order of evaluating call arguments open; this
    // way a bad x is reported before a bad y.
    const double x = coordinate(a[3], "x");
    windows.setFrame(w, x, coordinate(a[4], "y"), w.width, w.height, "user");
    return Ok;
}

nlohmann::json resize(Windows &windows, const CommandCall &call) {
    const Args &a = call.argv;
    WindowEntry &w = windowOf(windows, a);
    if (a.size() < 5)
        usage(windowUsage);
    // Both sides must be at least 1, so a zero or negative size is refused; the position is passed
    // back unchanged.
    const double width = real(a[3], "the width", 1, Bounds::Extent);
    windows.setFrame(w, w.x, w.y, width, real(a[4], "the height", 1, Bounds::Extent), "user");
    return Ok;
}

nlohmann::json minimise(Windows &windows, const CommandCall &call) {
    windows.setMinimised(windowOf(windows, call.argv), true, "user");
    return Ok;
}

nlohmann::json restore(Windows &windows, const CommandCall &call) {
    windows.setMinimised(windowOf(windows, call.argv), false, "user");
    return Ok;
}

nlohmann::json raiseWindow(Windows &windows, const CommandCall &call) {
    windows.raise(windowOf(windows, call.argv));
    return Ok;
}

nlohmann::json zoom(Windows &windows, const CommandCall &call) {
    windows.zoom(windowOf(windows, call.argv));
    return Ok;
}

// Ok says that the close was requested; the handler does not look at what became of the window.
nlohmann::json closeWindow(Windows &windows, const CommandCall &call) {
    windows.requestClose(windowOf(windows, call.argv));
    return Ok;
}

nlohmann::json policy(Windows &windows, const CommandCall &call) {
    const Args &a = call.argv;
    WindowEntry &w = windowOf(windows, a);
    // merge_patch follows JSON Merge Patch: given keys overwrite, null removes, and the rest stay.
    // {"a":1,"b":2} patched with {"b":null,"c":3} becomes {"a":1,"c":3}.
    w.axPolicy.merge_patch(policyOf(a.size() > 3 ? a[3] : ""));
    return Ok;
}

nlohmann::json offscreen(Windows &windows, const CommandCall &call) {
    const WindowEntry &w = windowOf(windows, call.argv);
    // The window id takes index 2, so the optional count is at index 3.
    windows.forceOffscreen(w, countOrAlways(call.argv, 3));
    return Ok;
}

nlohmann::json noBounds(Windows &windows, const CommandCall &call) {
    windows.dropBounds(windowOf(windows, call.argv));
    return Ok;
}

// Concerns no single window, so the count stands at index 2, where the window commands have the
// id.
nlohmann::json failList(Windows &windows, const CommandCall &call) {
    windows.failLists(countOrAlways(call.argv, 2));
    return Ok;
}

nlohmann::json axJournal(Windows &windows, const CommandCall &) {
    return windows.accessibility().journalEntries();
}

nlohmann::json axEnhanced(Windows &windows, const CommandCall &call) {
    const Args &a = call.argv;
    if (a.size() < 4)
        usage(axUsage);
    // Both "on" and "true" switch it on; any other word switches it off.
    windows.accessibility().setEnhancedUserInterface(pidOf(a[2]), a[3] == "on" || a[3] == "true");
    return Ok;
}

nlohmann::json axPolicy(Windows &windows, const CommandCall &call) {
    const Args &a = call.argv;
    if (a.size() < 4)
        usage(axUsage);
    // Parsed ahead of the pid, so when both are bad the policy's error is the one reported.
    const nlohmann::json p = policyOf(a[3]);
    windows.accessibility().setAppPolicy(pidOf(a[2]), p);
    return Ok;
}

nlohmann::json panelMode(Windows &windows, const CommandCall &call) {
    const std::string &mode = at(call.argv, 2, panelUsage);
    if (mode != "scripted" && mode != "interactive")
        usage(panelUsage);
    windows.panels().setScripted(mode == "scripted");
    return Ok;
}

nlohmann::json answerOpen(Windows &windows, const CommandCall &call) {
    const Args &a = call.argv;
    // Tested first, since "--cancel" would otherwise be taken as a path.
    if (hasFlag(a, "--cancel")) {
        windows.panels().answerCancelled("open");
        return Ok;
    }
    if (a.size() < 4)
        usage(panelUsage);
    // Every word from index 3 is a path: "panel answer open /a /b" answers with two. The size test
    // above ensures at least one.
    windows.panels().answerOpen(Args(a.begin() + 3, a.end()));
    return Ok;
}

nlohmann::json answerSave(Windows &windows, const CommandCall &call) {
    const Args &a = call.argv;
    if (hasFlag(a, "--cancel"))
        windows.panels().answerCancelled("save");
    else
        windows.panels().answerSave(at(a, 3, panelUsage));
    return Ok;
}

nlohmann::json answerAlert(Windows &windows, const CommandCall &call) {
    // Index 0 is allowed, and the number is not compared here with how many buttons the alert has.
    windows.panels().answerAlert(integer(at(call.argv, 3, panelUsage), "the button index", 0, Int32Max));
    return Ok;
}

nlohmann::json panelLog(Windows &windows, const CommandCall &) {
    return windows.panels().log();
}

} // namespace

// The panel answers have three-word paths, so their operands start at index 3 instead of 2.
std::vector<Command> commands(Windows &windows) {
    return commandRows<Windows>(
        windows, {
                     {{"window", "list"}, "", Access::Control, &list},
                     {{"window", "journal"}, "", Access::Control, &journal},
                     {{"window", "move"}, "<id> <x> <y>", Access::Control, &moveWindow},
                     {{"window", "resize"}, "<id> <w> <h>", Access::Control, &resize},
                     {{"window", "minimise"}, "<id>", Access::Control, &minimise},
                     {{"window", "restore"}, "<id>", Access::Control, &restore},
                     {{"window", "raise"}, "<id>", Access::Control, &raiseWindow},
                     {{"window", "zoom"}, "<id>", Access::Control, &zoom},
                     {{"window", "close"}, "<id>", Access::Control, &closeWindow},
                     {{"window", "policy"}, "<id> <json>", Access::Control, &policy},
                     {{"window", "offscreen"}, "<id> [n|always]", Access::Control, &offscreen},
                     {{"window", "no-bounds"}, "<id>", Access::Control, &noBounds},
                     {{"windowlist", "fail"}, "[n|always]", Access::Control, &failList},
                     {{"ax", "journal"}, "", Access::Control, &axJournal},
                     {{"ax", "enhanced"}, "<pid> on|off", Access::Control, &axEnhanced},
                     {{"ax", "policy"}, "<pid> <json>", Access::Control, &axPolicy},
                     {{"panel", "mode"}, "scripted|interactive", Access::Control, &panelMode},
                     {{"panel", "answer", "open"}, "<path>…|--cancel", Access::Control, &answerOpen},
                     {{"panel", "answer", "save"}, "<path>|--cancel", Access::Control, &answerSave},
                     {{"panel", "answer", "alert"}, "<button>", Access::Control, &answerAlert},
                     {{"panel", "log"}, "", Access::Control, &panelLog},
                 });
}

} // namespace SimDesktop::WindowCommands
