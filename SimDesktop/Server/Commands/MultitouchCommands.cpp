/*
 * Parses the multitouch commands and passes them to the session's Multitouch object, which holds
 * all the state; the functions here keep none. commands() ties each function to its words and to
 * the access it needs: listing is read-only, plugging, frames and induced failures need control,
 * and the feed, barrier, port and watch are open to apps. Arguments are checked before the device
 * object is touched. An unknown device shows up as a false result from the operation and is turned
 * into an exception.
 */
#include "SimDesktop/Server/Commands/MultitouchCommands.h"

#include "SimDesktop/Server/Arguments/CommandArguments.h"
#include "SimDesktop/Server/Input/Multitouch.h"

#include <stdexcept>

namespace SimDesktop::MultitouchCommands {

namespace {

using namespace CommandArguments;

// Spells out the same syntax as the rows in commands(), so a change to an argument has to be made
// in both places. The commands with app access are not listed here.
const char *const multitouchUsage =
    "multitouch [devices] | multitouch plug <first> <second> [--dimensions-fail] | multitouch unplug <id> | "
    "multitouch frame <id> [<state>:<id>:<x>:<y> …] [--timestamp <s>] [--null-records <count>] | "
    "multitouch list-unavailable on|off | multitouch framework present|absent|incomplete | "
    "multitouch fail-port [n] | multitouch fail-arm IOServiceMatched|IOServiceTerminate [n]";

// The limits are those of the target type, so the cast cannot change the value.
std::int32_t int32(const std::string &text, const char *name) {
    return static_cast<std::int32_t>(integer(text, name, Int32Min, Int32Max));
}

// "<state>:<id>:<x>:<y>"; x and y may be "nan" or "inf".
Multitouch::Contact contact(const std::string &text) {
    // Splits at every colon, and the piece after the last one is always added, even when empty. So
    // "1:2:3" gives three parts and is refused, while "4:1:0.5:0.25" gives state 4, contact 1, x
    // 0.5 and y 0.25.
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t colon; (colon = text.find(':', start)) != std::string::npos; start = colon + 1)
        parts.push_back(text.substr(start, colon - start));
    parts.push_back(text.substr(start));
    if (parts.size() != 4)
        throw std::invalid_argument("a contact is <state>:<id>:<x>:<y>, not " + text);
    return {int32(parts[0], "the state"), int32(parts[1], "the contact id"),
            static_cast<float>(real(parts[2])), static_cast<float>(real(parts[3]))};
}

// The id argv[2] names, as a number (the device is looked up by the operation).
std::uint64_t deviceId(const Args &a) {
    return unsignedInteger(at(a, 2, multitouchUsage), "the device id");
}

// Indexes a[2] without a check, so call it only after deviceId() has found that word.
[[noreturn]] void noDevice(const Args &a) {
    throw std::out_of_range("no multitouch device " + a[2]);
}

nlohmann::json devices(Multitouch &devices, const CommandCall &) {
    return devices.list();
}

nlohmann::json plug(Multitouch &devices, const CommandCall &call) {
    const Args &a = call.argv;
    const std::int32_t first = int32(at(a, 2, multitouchUsage), "the first dimension");
    const std::int32_t second = int32(at(a, 3, multitouchUsage), "the second dimension");
    // The caller learns the new device from this reply, whose "device" is what plug() returned.
    return {{"device", devices.plug(first, second, hasFlag(a, "--dimensions-fail"))}};
}

nlohmann::json unplug(Multitouch &devices, const CommandCall &call) {
    // The lookup and the removal are one call, so there is no separate test that could disagree
    // with it.
    if (!devices.unplug(deviceId(call.argv)))
        noDevice(call.argv);
    return Ok;
}

// Sends one frame, either of contacts or of a count of null records. Options and contacts may be
// mixed in any order after the id; contacts keep the order in which they were typed.
nlohmann::json frame(Multitouch &devices, const CommandCall &call) {
    const Args &a = call.argv;
    const std::uint64_t id = deviceId(a);
    std::optional<double> timestamp;
    std::vector<Multitouch::Contact> contacts;
    std::optional<long> nullRecords;
    for (std::size_t i = 3; i < a.size(); ++i) {
        // Both options take the next word. The extra ++i skips it, so the value is not parsed as a
        // contact.
        if (a[i] == "--timestamp" || a[i] == "--null-records") {
            const std::string &value = at(a, i + 1, multitouchUsage);
            if (a[i] == "--timestamp")
                timestamp = real(value, "--timestamp", -1e12, 1e12);
            else
                nullRecords = static_cast<long>(integer(value, "--null-records", 0, Int32Max));
            ++i;
        } else
            contacts.push_back(contact(a[i]));
    }
    // Checked after the loop, because the option may come before or after the contacts.
    if (nullRecords && !contacts.empty())
        throw std::invalid_argument("a frame with null records has no contacts");
    // Tests whether the option was given, not its number: "--null-records 0" still goes to
    // nullFrame(), while no option and no contacts sends an ordinary frame with an empty list. A
    // missing timestamp is passed on as missing.
    if (!(nullRecords ? devices.nullFrame(id, timestamp, *nullRecords)
                      : devices.frame(id, timestamp, contacts)))
        noDevice(a);
    return Ok;
}

nlohmann::json listUnavailable(Multitouch &devices, const CommandCall &call) {
    const std::string &state = at(call.argv, 2, multitouchUsage);
    // Both words are checked, so a mistyped "on" is refused rather than taken for "off".
    if (state != "on" && state != "off")
        usage(multitouchUsage);
    devices.setListUnavailable(state == "on");
    return Ok;
}

nlohmann::json framework(Multitouch &devices, const CommandCall &call) {
    const std::string &state = at(call.argv, 2, multitouchUsage);
    using Framework = Multitouch::Framework;
    if (state == "present")
        devices.installFramework(Framework::Present);
    else if (state == "absent")
        devices.installFramework(Framework::Absent);
    else if (state == "incomplete")
        devices.installFramework(Framework::Incomplete);
    else
        usage(multitouchUsage);
    return Ok;
}

nlohmann::json failPort(Multitouch &devices, const CommandCall &call) {
    // The optional count is argv[2] here but argv[3] in failArm, where the type comes first.
    devices.failPorts(hookCount(call.argv, 2));
    return Ok;
}

nlohmann::json failArm(Multitouch &devices, const CommandCall &call) {
    const std::string &type = at(call.argv, 2, multitouchUsage);
    if (type != Multitouch::Matched && type != Multitouch::Terminated)
        usage(multitouchUsage);
    devices.failArms(type, hookCount(call.argv, 3));
    return Ok;
}

nlohmann::json subscribe(Multitouch &devices, const CommandCall &call) {
    // The feed belongs to the calling connection, not to a device, so no id is needed.
    devices.subscribe(call.connection);
    return Ok;
}

// Answered after every notice sent before it: the caller's barrier.
nlohmann::json sync(Multitouch &, const CommandCall &) {
    // Has no work of its own; what counts is the place of its reply after the earlier notices.
    return Ok;
}

nlohmann::json port(Multitouch &devices, const CommandCall &) {
    devices.openPort();
    return Ok;
}

// Has its own usage text, since multitouchUsage does not mention watch. Only the type is checked
// here; the class name goes to watch() as typed, and the reply is whatever watch() returns.
nlohmann::json watch(Multitouch &devices, const CommandCall &call) {
    const char *text = "multitouch watch IOServiceMatched|IOServiceTerminate <class>";
    const std::string &type = at(call.argv, 2, text);
    const std::string &serviceClass = at(call.argv, 3, text);
    if (type != Multitouch::Matched && type != Multitouch::Terminated)
        usage(text);
    return devices.watch(call.connection, type, serviceClass);
}

} // namespace

// The bare "multitouch" and "multitouch devices" share one function. The rows work on the
// `multitouch` passed in, so it has to stay alive as long as they are in use.
std::vector<Command> commands(Multitouch &multitouch) {
    return commandRows<Multitouch>(
        multitouch,
        {
            {{"multitouch"}, "", Access::ReadOnly, &devices},
            {{"multitouch", "devices"}, "", Access::ReadOnly, &devices},
            {{"multitouch", "plug"}, "<first> <second> [--dimensions-fail]", Access::Control, &plug},
            {{"multitouch", "unplug"}, "<id>", Access::Control, &unplug},
            {{"multitouch", "frame"},
             "<id> [<state>:<id>:<x>:<y> …] [--timestamp <s>] [--null-records <count>]",
             Access::Control,
             &frame},
            {{"multitouch", "list-unavailable"}, "on|off", Access::Control, &listUnavailable},
            {{"multitouch", "framework"}, "present|absent|incomplete", Access::Control, &framework},
            {{"multitouch", "fail-port"}, "[n]", Access::Control, &failPort},
            {{"multitouch", "fail-arm"},
             "IOServiceMatched|IOServiceTerminate [n]",
             Access::Control,
             &failArm},
            {{"multitouch", "subscribe"}, "", Access::Apps, &subscribe},
            {{"multitouch", "sync"}, "", Access::Apps, &sync},
            {{"multitouch", "port"}, "", Access::Apps, &port},
            {{"multitouch", "watch"}, "IOServiceMatched|IOServiceTerminate <class>", Access::Apps, &watch},
        });
}

} // namespace SimDesktop::MultitouchCommands
