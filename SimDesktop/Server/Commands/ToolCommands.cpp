#include "SimDesktop/Server/Commands/ToolCommands.h"

#include "SimDesktop/Server/Input/Multitouch.h"
#include "SimDesktop/Server/Input/SystemTools.h"
#include "SimDesktop/Server/Loop/Connections.h"
#include "SimDesktop/Server/Model/LoginItems.h"
#include "SimDesktop/Server/Model/StatusItems.h"
#include "SimDesktop/Server/Model/Windows.h"

namespace SimDesktop::ToolCommands {

namespace {

using Answer = std::function<std::optional<nlohmann::json>(const CommandCall &)>;

// Commands that share one component's handler, which reads the words itself.
void each(std::vector<Command> &out, const Answer &answer, Access access,
          std::initializer_list<std::pair<std::vector<std::string>, std::string>> commands) {
    for (const auto &[words, usage] : commands)
        out.push_back({words, usage, access, answer});
}

void systemTools(std::vector<Command> &out, SystemTools &tools) {
    const Answer answer = [&tools](const CommandCall &call) {
        return tools.control(call.connection, call.argv);
    };
    each(out, answer, Access::Tools,
         {{{"tool", "begin"}, "<name> [arg …]"},
          {{"tool", "end"}, "<run> <status> <stdout> <stderr>"},
          {{"tool", "journal"}, "[name]"},
          {{"hid", "property", "get"}, ""},
          {{"hid", "property", "set"}, "<json list>"},
          {{"hid", "list"}, "[<filter json>]"},
          {{"ddc", "get"}, "<uuid>"},
          {{"ddc", "max"}, "<uuid>"},
          {{"ddc", "set"}, "<uuid> <n>"},
          {{"killall"}, "<process name>"}});
    each(out, answer, Access::AppsAndTools,
         {{{"hid", "device", "create"}, "<json properties>"},
          {{"hid", "device", "dispatch"}, "<id> <hex report> [timestamp ns]"},
          {{"hid", "device", "release"}, "<id>"},
          {{"hid", "manager", "open"}, ""},
          {{"hid", "manager", "close"}, "<id>"}});
    each(out, answer, Access::Control,
         {{{"tool", "fault"}, "<name> <action> [value] [--text t] [--match m] [--count n|always]"},
          {{"tool", "fault", "clear"}, ""},
          {{"tool", "fault", "list"}, ""},
          {{"hid", "mapping"}, "[<json list>] [--service <id>]"},
          {{"hid", "reset"}, ""},
          {{"hid", "keyboard", "add"}, "<json>"},
          {{"hid", "keyboard", "remove"}, "<id>"},
          {{"hid", "fn"}, "<id> down|up"},
          {{"hid", "device", "fail-create"}, "[n]"},
          {{"hid", "device", "fail-dispatch"}, "[n]"},
          {{"hid", "device", "ready-delay"}, "<ms>"},
          {{"hid", "device", "state"}, "<id>"},
          {{"hid", "manager", "fail-open"}, "<IOReturn>"},
          {{"ddc", "state"}, "[<uuid> [<current> <max>]]"}});
}

void multitouch(std::vector<Command> &out, Multitouch &devices) {
    const Answer answer = [&devices](const CommandCall &call) {
        return devices.control(call.connection, call.argv);
    };
    each(out, answer, Access::ReadOnly, {{{"multitouch"}, ""}, {{"multitouch", "devices"}, ""}});
    each(out, answer, Access::Control,
         {{{"multitouch", "plug"}, "<first> <second> [--dimensions-fail]"},
          {{"multitouch", "unplug"}, "<id>"},
          {{"multitouch", "frame"},
           "<id> [<state>:<id>:<x>:<y> …] [--timestamp <s>] [--null-records <count>]"},
          {{"multitouch", "list-unavailable"}, "on|off"},
          {{"multitouch", "framework"}, "present|absent|incomplete"},
          {{"multitouch", "fail-port"}, "[n]"},
          {{"multitouch", "fail-arm"}, "IOServiceMatched|IOServiceTerminate [n]"}});
    each(out, answer, Access::Apps,
         {{{"multitouch", "subscribe"}, ""},
          {{"multitouch", "sync"}, ""},
          {{"multitouch", "port"}, ""},
          {{"multitouch", "watch"}, "IOServiceMatched|IOServiceTerminate <class>"}});
}

void windowCommands(std::vector<Command> &out, Windows &windows) {
    const Answer answer = [&windows](const CommandCall &call) { return windows.control(call.argv); };
    each(out, answer, Access::Control,
         {{{"window", "list"}, ""},
          {{"window", "journal"}, ""},
          {{"window", "move"}, "<id> <x> <y>"},
          {{"window", "resize"}, "<id> <w> <h>"},
          {{"window", "minimise"}, "<id>"},
          {{"window", "restore"}, "<id>"},
          {{"window", "raise"}, "<id>"},
          {{"window", "zoom"}, "<id>"},
          {{"window", "close"}, "<id>"},
          {{"window", "policy"}, "<id> <json>"},
          {{"window", "offscreen"}, "<id> [n|always]"},
          {{"window", "no-bounds"}, "<id>"},
          {{"windowlist", "fail"}, "[n|always]"},
          {{"ax", "journal"}, ""},
          {{"ax", "enhanced"}, "<pid> on|off"},
          {{"ax", "policy"}, "<pid> <json>"},
          {{"panel", "mode"}, "scripted|interactive"},
          {{"panel", "answer", "open"}, "<path>…|--cancel"},
          {{"panel", "answer", "save"}, "<path>|--cancel"},
          {{"panel", "answer", "alert"}, "<button>"},
          {{"panel", "log"}, ""}});
}

void desktop(std::vector<Command> &out, LoginItems &loginItems, StatusItems &statusItems) {
    const Answer items = [&loginItems](const CommandCall &call) { return loginItems.control(call.argv); };
    each(out, items, Access::Control,
         {{{"login-items", "list"}, ""},
          {{"login-items", "fail"}, "register|unregister [n|always]"},
          {{"login-items", "approval"}, "on|off"},
          {{"login-items", "approve"}, "<bundle>"},
          {{"login-items", "remove"}, "<bundle>"}});
    const Answer bars = [&statusItems](const CommandCall &call) { return statusItems.control(call.argv); };
    each(out, bars, Access::Control,
         {{{"statusbar"}, ""},
          {{"statusbar", "list"}, ""},
          {{"statusbar", "click"}, "<index> left|right [--phase down|up]"},
          {{"statusbar", "image"}, "<index>"},
          {{"menubar"}, ""},
          {{"menubar", "click"}, "<index> [--at <x> <y>]"}});
}

} // namespace

std::vector<Command> commands(Windows &windows, LoginItems &loginItems, StatusItems &statusItems,
                              SystemTools &tools, Multitouch &devices) {
    std::vector<Command> all;
    systemTools(all, tools);
    multitouch(all, devices);
    windowCommands(all, windows);
    desktop(all, loginItems, statusItems);
    return all;
}

} // namespace SimDesktop::ToolCommands
