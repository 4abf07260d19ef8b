/*
 * Builds the rows for login items, status items and menu titles, and joins them with the system
 * tool, multitouch and window rows into one list. A handler gets the component that owns the state
 * together with the call. It reads its words by position in argv, where the command's path comes
 * first, so after a two-word path the operands start at index 2. Words are checked before the
 * component is asked to change anything, and bad ones throw.
 */
#include "SimDesktop/Server/Commands/ToolCommands.h"

#include "SimDesktop/Server/Arguments/CommandArguments.h"
#include "SimDesktop/Server/Commands/MultitouchCommands.h"
#include "SimDesktop/Server/Commands/SystemToolCommands.h"
#include "SimDesktop/Server/Commands/WindowCommands.h"
#include "SimDesktop/Server/Model/LoginItems.h"
#include "SimDesktop/Server/Model/StatusItems.h"

#include <algorithm>
#include <stdexcept>

namespace SimDesktop::ToolCommands {

namespace {

using namespace CommandArguments;

// ---- login items ----

const char *const loginItemsUsage = "usage: login-items list | fail register|unregister [n|always] | "
                                    "approval on|off | approve <bundle> | remove <bundle>";

// Does not return, so a caller can index argv straight after its guard.
[[noreturn]] void loginItemsUsageError() {
    throw std::invalid_argument(loginItemsUsage);
}

nlohmann::json loginItemList(LoginItems &items, const CommandCall &) {
    return items.list();
}

nlohmann::json loginItemFail(LoginItems &items, const CommandCall &call) {
    const Args &a = call.argv;
    // The size test must come first, as a[2] exists only from three words on. "login-items fail
    // register 2" calls failNext with true and the count read from index 3.
    if (a.size() < 3 || (a[2] != "register" && a[2] != "unregister"))
        loginItemsUsageError();
    items.failNext(a[2] == "register", countOrAlways(a, 3));
    return Ok;
}

nlohmann::json loginItemApproval(LoginItems &items, const CommandCall &call) {
    const Args &a = call.argv;
    if (a.size() < 3 || (a[2] != "on" && a[2] != "off"))
        loginItemsUsageError();
    items.setNeedsApproval(a[2] == "on");
    return Ok;
}

nlohmann::json loginItemApprove(LoginItems &items, const CommandCall &call) {
    if (call.argv.size() < 3)
        loginItemsUsageError();
    items.approve(call.argv[2]);
    return Ok;
}

nlohmann::json loginItemRemove(LoginItems &items, const CommandCall &call) {
    if (call.argv.size() < 3)
        loginItemsUsageError();
    items.remove(call.argv[2]);
    return Ok;
}

// ---- the menu bar's status items and menu titles ----

const char *const clickUsage = "statusbar click <index> left|right [--phase down|up]";
const char *const titleUsage = "menubar click <index> [--at <x> <y>]";

// The status item argv[2] names, or an error naming it as typed.
std::size_t itemIndex(const StatusItems &items, const Args &a) {
    // The lower bound of 0 keeps the cast to std::size_t from turning a negative number into a
    // huge index. count() then sets the real limit: with three items 2 passes and 3 throws, and an
    // empty menu bar refuses every index.
    const auto index = integer(at(a, 2, "statusbar click|image <index> …"), "the index", 0, Int32Max);
    if (static_cast<std::size_t>(index) >= items.count())
        throw std::out_of_range("no status item at index " + a[2] + " (" + std::to_string(items.count()) +
                                " in the menu bar)");
    return static_cast<std::size_t>(index);
}

nlohmann::json statusList(StatusItems &items, const CommandCall &) {
    return items.list();
}

// The index is checked before the button, so a bad index is reported first. "statusbar click 1
// right --phase down" becomes click(1, true, "down"); without --phase, an empty phase is passed
// on.
nlohmann::json statusClick(StatusItems &items, const CommandCall &call) {
    const Args &a = call.argv;
    const std::size_t index = itemIndex(items, a);
    const std::string &button = at(a, 3, clickUsage);
    if (button != "left" && button != "right")
        usage(clickUsage);
    const auto phase = option(a, "--phase");
    if (phase && *phase != "down" && *phase != "up")
        usage(clickUsage);
    return items.click(index, button == "right", phase);
}

nlohmann::json statusImage(StatusItems &items, const CommandCall &call) {
    return items.image(itemIndex(items, call.argv));
}

nlohmann::json menuBar(StatusItems &items, const CommandCall &) {
    return items.menuBar();
}

nlohmann::json menuTitleClick(StatusItems &items, const CommandCall &call) {
    const Args &a = call.argv;
    // Only the number's range is checked here; clickTitle decides whether such a title exists, and
    // its false becomes the error below.
    const auto index = integer(at(a, 2, titleUsage), "the index", 0, Int32Max);
    // A JSON array [0, 0], the location used when --at is not given.
    nlohmann::json location = {0, 0};
    if (auto it = std::find(a.begin(), a.end(), "--at"); it != a.end()) {
        // Two words must follow --at. In "menubar click 2 --at 10 5" the flag is at index 3, so x
        // comes from index 4 and y from index 5; a missing one is a usage error.
        const auto i = static_cast<std::size_t>(it - a.begin());
        location = {coordinate(at(a, i + 1, titleUsage), "x"), coordinate(at(a, i + 2, titleUsage), "y")};
    }
    if (!items.clickTitle(static_cast<std::size_t>(index), location))
        throw std::out_of_range("the front application has no menu title at index " + a[2]);
    return Ok;
}

// Takes the rows by value so that they can be moved out, and keeps their order.
void append(std::vector<Command> &out, std::vector<Command> more) {
    for (auto &command : more)
        out.push_back(std::move(command));
}

} // namespace

std::vector<Command> commands(Windows &windows, LoginItems &loginItems, StatusItems &statusItems,
                              SystemTools &tools, Multitouch &devices) {
    std::vector<Command> all = SystemToolCommands::commands(tools);
    append(all, MultitouchCommands::commands(devices));
    append(all, WindowCommands::commands(windows));
    append(
        all,
        commandRows<LoginItems>(
            loginItems,
            {
                {{"login-items", "list"}, "", Access::Control, &loginItemList},
                {{"login-items", "fail"}, "register|unregister [n|always]", Access::Control, &loginItemFail},
                {{"login-items", "approval"}, "on|off", Access::Control, &loginItemApproval},
                {{"login-items", "approve"}, "<bundle>", Access::Control, &loginItemApprove},
                {{"login-items", "remove"}, "<bundle>", Access::Control, &loginItemRemove},
            }));
    // The paths overlap, as "statusbar" also begins the longer ones. Alone it runs the same
    // handler as "statusbar list".
    append(all, commandRows<StatusItems>(
                    statusItems,
                    {
                        {{"statusbar"}, "", Access::Control, &statusList},
                        {{"statusbar", "list"}, "", Access::Control, &statusList},
                        {{"statusbar", "click"},
                         "<index> left|right [--phase down|up]",
                         Access::Control,
                         &statusClick},
                        {{"statusbar", "image"}, "<index>", Access::Control, &statusImage},
                        {{"menubar"}, "", Access::Control, &menuBar},
                        {{"menubar", "click"}, "<index> [--at <x> <y>]", Access::Control, &menuTitleClick},
                    }));
    return all;
}

} // namespace SimDesktop::ToolCommands
