/*
 * Turns the words of the tool, hid, ddc and killall commands into calls on one SystemTools object,
 * and its results into JSON. The handlers are plain functions that keep no state here; the table
 * at the end ties each to its words, usage text and access level, so a new command needs both a
 * function and a row. argv includes the command words, so the first argument stands at index 2
 * after two words and at index 3 after three. Malformed text is reported as invalid_argument, an
 * id that names nothing as out_of_range.
 */
#include "SimDesktop/Server/Commands/SystemToolCommands.h"

#include "Base/Json.h"
#include "SimDesktop/Server/Arguments/CommandArguments.h"
#include "SimDesktop/Server/Input/SystemTools.h"

#include <cctype>
#include <stdexcept>

namespace SimDesktop::SystemToolCommands {

namespace {

using namespace CommandArguments;

// The usage texts are shared by a whole family of commands, so a missing argument to one shows the
// forms of its relatives too.
const char *const toolUsage =
    "tool begin <name> [arg …] | tool end <run> <status> <stdout> <stderr> | "
    "tool fault <name> <action> [value] [--text t] [--match m] [--count n|always] | "
    "tool fault clear | tool journal [name]";
const char *const hidUsage =
    "hid property get | hid property set <json list> | hid list [<filter json>] | "
    "hid mapping [<json list>] [--service <id>] | hid reset | hid keyboard add <json> | "
    "hid keyboard remove <id> | hid fn <id> down|up | hid device … | hid manager …";
const char *const deviceUsage =
    "hid device create <json properties> | hid device dispatch <id> <hex report> [timestamp ns] | "
    "hid device release <id> | hid device fail-create [n] | hid device fail-dispatch [n] | "
    "hid device ready-delay <ms> | hid device state <id>";
const char *const managerUsage =
    "hid manager open | hid manager close <id> | hid manager fail-open <IOReturn>";
const char *const ddcUsage = "ddc get|max <uuid> | ddc set <uuid> <n> | ddc state [<uuid> [<current> <max>]]";

// Strict JSON: a bare word is an error here, and a string needs its own quotes.
nlohmann::json parseJson(const std::string &text) {
    if (auto value = Base::Json::parseOrNothing(text))
        return *value;
    throw std::invalid_argument("not JSON: " + text);
}

// Option "--name value" anywhere after `from`; removed from `a`.
std::optional<std::string> takeOption(Args &a, const std::string &name, std::size_t from) {
    // The bound leaves out the last word, so an option name with no value after it is not taken
    // and stays in place as an ordinary word. Only the first occurrence is removed.
    for (std::size_t i = from; i + 1 < a.size(); ++i)
        if (a[i] == name) {
            // The value is copied before erase() shifts the later words down by two. Positions
            // read afterwards are those the words would have had without the option.
            std::string v = a[i + 1];
            a.erase(a.begin() + static_cast<long>(i), a.begin() + static_cast<long>(i) + 2);
            return v;
        }
    return std::nullopt;
}

// Reads two digits per byte: 01ff gives the bytes 1 and 255. An empty text gives an empty report.
std::vector<unsigned char> hexBytes(const std::string &text) {
    if (text.size() % 2 != 0)
        throw std::invalid_argument("a report is an even number of hex digits");
    std::vector<unsigned char> bytes;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const std::string pair = text.substr(i, 2);
        // Both digits are checked because stoul alone is too lenient: it would read +1 as 1, and
        // stop at the g of 1g and return 1.
        if (!std::isxdigit(static_cast<unsigned char>(pair[0])) ||
            !std::isxdigit(static_cast<unsigned char>(pair[1])))
            throw std::invalid_argument("a report is hex digits");
        bytes.push_back(static_cast<unsigned char>(std::stoul(pair, nullptr, 16)));
    }
    return bytes;
}

long value(const std::string &text, const char *name) {
    // The 32-bit limits apply even where long is wider.
    return static_cast<long>(integer(text, name, Int32Min, Int32Max));
}

// The device of argv[3] if the caller may see it, else an error naming it as typed.
std::uint64_t deviceId(SystemTools &tools, const CommandCall &call) {
    const std::uint64_t id = unsignedInteger(at(call.argv, 3, deviceUsage), "the device id");
    // This tests whether there is a result, not whether the device is ready. A device that is
    // still getting ready passes, and hidDeviceState reads the actual answer from the same call.
    if (!tools.deviceReady(call.connection, id))
        throw std::out_of_range("no virtual device " + call.argv[3]);
    return id;
}

nlohmann::json toolBegin(SystemTools &tools, const CommandCall &call) {
    const Args &a = call.argv;
    const std::string &name = at(a, 2, toolUsage);
    // at() has made sure of index 2, so begin() + 3 is at most end(); a tool run without arguments
    // gets an empty list.
    return tools.beginRun(call.connection, name, Args(a.begin() + 3, a.end()));
}

nlohmann::json toolEnd(SystemTools &tools, const CommandCall &call) {
    const Args &a = call.argv;
    const std::uint64_t run = unsignedInteger(at(a, 2, toolUsage), "the run");
    const auto status = integer(at(a, 3, toolUsage), "the status", Int32Min, Int32Max);
    // Both output texts are required, so a tool that printed nothing has to pass an empty word.
    // All the arguments are parsed before the run is ended.
    tools.endRun(call.connection, run, status, at(a, 4, toolUsage), at(a, 5, toolUsage));
    return Ok;
}

nlohmann::json toolJournal(SystemTools &tools, const CommandCall &call) {
    const Args &a = call.argv;
    // A missing name is passed on as no value, which stays distinct from an empty name.
    return tools.journal(a.size() > 2 ? std::optional(a[2]) : std::nullopt);
}

nlohmann::json hidPropertyGet(SystemTools &tools, const CommandCall &) {
    return tools.liveHid().mappings();
}

nlohmann::json hidPropertySet(SystemTools &tools, const CommandCall &call) {
    // Sets the mapping without naming a service, as hid mapping does when --service is left out.
    tools.liveHid().setMapping(parseJson(at(call.argv, 3, hidUsage)));
    return Ok;
}

nlohmann::json hidList(SystemTools &tools, const CommandCall &call) {
    const Args &a = call.argv;
    // Without a filter an empty JSON object is passed, so list() receives an object in that case
    // too.
    return tools.liveHid().list(a.size() > 2 ? parseJson(a[2]) : nlohmann::json::object());
}

nlohmann::json ddcGet(SystemTools &tools, const CommandCall &call) {
    return nlohmann::json{{"value", tools.luminance(at(call.argv, 2, ddcUsage))}};
}

nlohmann::json ddcMax(SystemTools &tools, const CommandCall &call) {
    return nlohmann::json{{"value", tools.maximumLuminance(at(call.argv, 2, ddcUsage))}};
}

nlohmann::json ddcSet(SystemTools &tools, const CommandCall &call) {
    const Args &a = call.argv;
    const std::string &uuid = at(a, 2, ddcUsage);
    // The uuid is passed on as typed, while the number is checked against the 32-bit range before
    // the call.
    tools.setLuminance(uuid, value(at(a, 3, ddcUsage), "the value"));
    return Ok;
}

nlohmann::json killall(SystemTools &tools, const CommandCall &call) {
    // The command is a single word, so its argument is at index 1.
    return tools.killall(at(call.argv, 1, "killall <process name>"));
}

nlohmann::json hidDeviceCreate(SystemTools &tools, const CommandCall &call) {
    nlohmann::json properties = parseJson(at(call.argv, 3, deviceUsage));
    // The device is created for the calling connection. Later commands look it up by connection
    // and id together, so the id alone does not reach it from elsewhere.
    return nlohmann::json{{"registryId", tools.createDevice(call.connection, std::move(properties))}};
}

nlohmann::json hidDeviceDispatch(SystemTools &tools, const CommandCall &call) {
    const Args &a = call.argv;
    // The id is checked before the report and timestamp are parsed, so an unknown device is
    // reported first. dispatch() is reached only when all three are good.
    const std::uint64_t id = deviceId(tools, call);
    const auto report = hexBytes(at(a, 4, deviceUsage));
    // Without a sixth word no timestamp is passed, and the choice of one is left to dispatch().
    const auto timestamp =
        a.size() > 5 ? std::optional(unsignedInteger(a[5], "the timestamp")) : std::nullopt;
    tools.dispatch(call.connection, id, report, timestamp);
    return Ok;
}

nlohmann::json hidDeviceRelease(SystemTools &tools, const CommandCall &call) {
    // deviceId() throws for a device this caller may not see, so releasing the same device twice
    // is an error once it is gone.
    tools.releaseDevice(call.connection, deviceId(tools, call));
    return Ok;
}

nlohmann::json hidManagerOpen(SystemTools &tools, const CommandCall &call) {
    return tools.openManager(call.connection);
}

nlohmann::json hidManagerClose(SystemTools &tools, const CommandCall &call) {
    const Args &a = call.argv;
    // The manager is looked up for the calling connection, and a false result becomes an error.
    // a[3] can be read directly in the message because at() has checked it.
    if (!tools.closeManager(call.connection, unsignedInteger(at(a, 3, managerUsage), "the manager id")))
        throw std::out_of_range("no HID manager " + a[3]);
    return Ok;
}

nlohmann::json toolFault(SystemTools &tools, const CommandCall &call) {
    // takeOption removes words, and the call's own arguments are const, so it works on a copy.
    Args a = call.argv;
    SystemTools::Fault f;
    // The options come out before the positional arguments are read, so they may stand between
    // them. In tool fault x fail --count 2 7 the words 7 and fail end up at indexes 4 and 3. The
    // search starts at 3 so that the tool's name is not taken for an option.
    const auto match = takeOption(a, "--match", 3);
    const auto count = takeOption(a, "--count", 3);
    const auto stderrText = takeOption(a, "--text", 3);
    f.tool = at(a, 2, toolUsage);
    f.match = match.value_or("");
    // The action is kept as a JSON object; value and text are added only when given, so a reader
    // of the fault can tell a missing one from an empty one.
    f.action = {{"action", at(a, 3, toolUsage)}};
    if (a.size() > 4)
        f.action["value"] = a[4];
    if (stderrText)
        f.action["text"] = *stderrText;
    // always is stored as -1, which no typed number can produce because the range starts at 1.
    // Without --count the Fault keeps its own initial value.
    if (count)
        f.remaining = *count == "always" ? -1 : integer(*count, "--count", 1, Bounds::Hooks);
    tools.addFault(std::move(f));
    return Ok;
}

nlohmann::json toolFaultClear(SystemTools &tools, const CommandCall &) {
    tools.clearFaults();
    return Ok;
}

nlohmann::json toolFaultList(SystemTools &tools, const CommandCall &) {
    return tools.faults();
}

nlohmann::json hidMapping(SystemTools &tools, const CommandCall &call) {
    Args a = call.argv;
    // The option is taken out first, so the number of words left tells whether a list was given.
    const auto service = takeOption(a, "--service", 2);
    HidServices &hid = tools.liveHid();
    // No list means a read: the answer is the current mappings, and nothing changes.
    if (a.size() < 3)
        return hid.mappings();
    // Without --service no id is passed, which is not the same as passing 0.
    hid.setMapping(parseJson(a[2]),
                   service ? std::optional(unsignedInteger(*service, "--service")) : std::nullopt);
    return Ok;
}

nlohmann::json hidReset(SystemTools &tools, const CommandCall &) {
    tools.liveHid().reset();
    return Ok;
}

nlohmann::json hidKeyboardAdd(SystemTools &tools, const CommandCall &call) {
    // The answer carries the registry id, which hid keyboard remove and hid fn take as their
    // argument.
    return nlohmann::json{{"registryId", tools.liveHid().add(parseJson(at(call.argv, 3, hidUsage)), true)}};
}

nlohmann::json hidKeyboardRemove(SystemTools &tools, const CommandCall &call) {
    const Args &a = call.argv;
    // remove() reports whether the id named a service, and a false result becomes an error instead
    // of a silent Ok.
    if (!tools.liveHid().remove(unsignedInteger(at(a, 3, hidUsage), "the registry id")))
        throw std::out_of_range("no HID service " + a[3]);
    return Ok;
}

nlohmann::json hidFn(SystemTools &tools, const CommandCall &call) {
    const Args &a = call.argv;
    const std::uint64_t id = unsignedInteger(at(a, 2, hidUsage), "the registry id");
    const std::string &direction = at(a, 3, hidUsage);
    // The direction is checked before fn() is called, so a misspelt word is not treated as a key
    // release.
    if (direction != "down" && direction != "up")
        usage(hidUsage);
    if (!tools.fn(id, direction == "down"))
        throw std::out_of_range("no keyboard service " + a[2]);
    return Ok;
}

nlohmann::json hidDeviceFailCreate(SystemTools &tools, const CommandCall &call) {
    // The count is optional, so the reading of argv[3] is left to hookCount, which also serves the
    // dispatch failures below.
    tools.failCreates(hookCount(call.argv, 3));
    return Ok;
}

nlohmann::json hidDeviceFailDispatch(SystemTools &tools, const CommandCall &call) {
    tools.failDispatches(hookCount(call.argv, 3));
    return Ok;
}

nlohmann::json hidDeviceReadyDelay(SystemTools &tools, const CommandCall &call) {
    // A delay of 0 is allowed; the upper limit is Bounds::DelayMs.
    tools.setReadyDelay(
        static_cast<long>(integer(at(call.argv, 3, deviceUsage), "the delay", 0, Bounds::DelayMs)));
    return Ok;
}

nlohmann::json hidDeviceState(SystemTools &tools, const CommandCall &call) {
    // deviceId() is evaluated first and throws if there is no such device for this caller, so the
    // result dereferenced here has a value. The answer may still be false.
    return nlohmann::json{{"ready", *tools.deviceReady(call.connection, deviceId(tools, call))}};
}

nlohmann::json hidManagerFailOpen(SystemTools &tools, const CommandCall &call) {
    // The code is read as an unsigned number, so it is typed without a sign.
    tools.failNextOpen(unsignedInteger(at(call.argv, 3, managerUsage), "the IOReturn"));
    return Ok;
}

nlohmann::json ddcState(SystemTools &tools, const CommandCall &call) {
    const Args &a = call.argv;
    // The number of words picks the form: two list all states, three read one, and more set it.
    if (a.size() == 2)
        return tools.luminanceStates();
    std::optional<std::pair<long, long>> set;
    // Once a current value is given the maximum is required too: with four words at() fails on
    // index 4 before luminanceState() is called.
    if (a.size() > 3)
        set = {value(at(a, 3, ddcUsage), "the value"), value(at(a, 4, ddcUsage), "the maximum")};
    // set is empty for a read and holds the current value and the maximum, in that order, for a
    // change.
    return tools.luminanceState(a[2], set);
}

} // namespace

// Access::Tools covers the calls a tool makes, AppsAndTools the virtual devices and managers an
// application may use as well, and Control the faults and other hooks that steer a test. Rows such
// as tool fault and tool fault clear begin alike, so the lookup has to prefer the longer match for
// both to be reachable.
std::vector<Command> commands(SystemTools &tools) {
    return commandRows<SystemTools>(
        tools, {
                   {{"tool", "begin"}, "<name> [arg …]", Access::Tools, &toolBegin},
                   {{"tool", "end"}, "<run> <status> <stdout> <stderr>", Access::Tools, &toolEnd},
                   {{"tool", "journal"}, "[name]", Access::Tools, &toolJournal},
                   {{"hid", "property", "get"}, "", Access::Tools, &hidPropertyGet},
                   {{"hid", "property", "set"}, "<json list>", Access::Tools, &hidPropertySet},
                   {{"hid", "list"}, "[<filter json>]", Access::Tools, &hidList},
                   {{"ddc", "get"}, "<uuid>", Access::Tools, &ddcGet},
                   {{"ddc", "max"}, "<uuid>", Access::Tools, &ddcMax},
                   {{"ddc", "set"}, "<uuid> <n>", Access::Tools, &ddcSet},
                   {{"killall"}, "<process name>", Access::Tools, &killall},
                   {{"hid", "device", "create"}, "<json properties>", Access::AppsAndTools, &hidDeviceCreate},
                   {{"hid", "device", "dispatch"},
                    "<id> <hex report> [timestamp ns]",
                    Access::AppsAndTools,
                    &hidDeviceDispatch},
                   {{"hid", "device", "release"}, "<id>", Access::AppsAndTools, &hidDeviceRelease},
                   {{"hid", "manager", "open"}, "", Access::AppsAndTools, &hidManagerOpen},
                   {{"hid", "manager", "close"}, "<id>", Access::AppsAndTools, &hidManagerClose},
                   {{"tool", "fault"},
                    "<name> <action> [value] [--text t] [--match m] [--count n|always]",
                    Access::Control,
                    &toolFault},
                   {{"tool", "fault", "clear"}, "", Access::Control, &toolFaultClear},
                   {{"tool", "fault", "list"}, "", Access::Control, &toolFaultList},
                   {{"hid", "mapping"}, "[<json list>] [--service <id>]", Access::Control, &hidMapping},
                   {{"hid", "reset"}, "", Access::Control, &hidReset},
                   {{"hid", "keyboard", "add"}, "<json>", Access::Control, &hidKeyboardAdd},
                   {{"hid", "keyboard", "remove"}, "<id>", Access::Control, &hidKeyboardRemove},
                   {{"hid", "fn"}, "<id> down|up", Access::Control, &hidFn},
                   {{"hid", "device", "fail-create"}, "[n]", Access::Control, &hidDeviceFailCreate},
                   {{"hid", "device", "fail-dispatch"}, "[n]", Access::Control, &hidDeviceFailDispatch},
                   {{"hid", "device", "ready-delay"}, "<ms>", Access::Control, &hidDeviceReadyDelay},
                   {{"hid", "device", "state"}, "<id>", Access::Control, &hidDeviceState},
                   {{"hid", "manager", "fail-open"}, "<IOReturn>", Access::Control, &hidManagerFailOpen},
                   {{"ddc", "state"}, "[<uuid> [<current> <max>]]", Access::Control, &ddcState},
               });
}

} // namespace SimDesktop::SystemToolCommands
