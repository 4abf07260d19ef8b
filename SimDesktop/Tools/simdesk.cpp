// simdesk: the control tool of a simulated desktop session.
//   simdesk [--session <app socket>] <command> [arguments…]
// Talks to the session's control socket (beside the app socket named by --session or
// SIMDESK_SOCKET). Prints one compact JSON line and exits 0, or the message on stderr and exits 1.
#include "SimDesktop/Client/Client.h"

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <unistd.h>

namespace {

const char *const Help = R"(usage: simdesk [--session <socket>] <command> …
session  status | shutdown | config get [key] | config set <key> <json> | session lock|unlock
         notify post <name> | notify wake | notify session resign|activate | notify space-change
input    key down|up|press <code> [--repeats n] | key hold <code> <seconds> | type <text>
         fn down|up [--companion] | mouse move <x> <y> | mouse down|up|click left|right|other [n]
         mouse drag <x,y> <x,y> … | scroll lines|pixels <dy> [dx] [--phase p] [--momentum p]
         scroll trackpad <dy> [dx] [--changes n] [--momentum n] | grabs
         drag <file URL>… --path <x,y> <x,y>… [--flags <mask>] [--cancel]
         pointer [<x> <y>] | modifiers [force <flags>|clear] | log deliveries on|off | deliveries <pid>
taps     taps | tap fail-create <pid|bundle|*> [n] | tap disable [--user-input] <id|pid>
         tap invalidate <id|pid> | taplist fail [n]
apps     apps | front | activate|hide|unhide|quit|kill <pid|bundle> | launch <path|bundle id> [--new] [--background]
         launch fail|neither [n] | launch delay <ms> | exit-delay <pid|bundle> <ms>
         app policy <pid|bundle> activate=<policy> hide=<policy> | dock tiles | dock click <bundle>
         ls register <bundle> | icon <path> | app stop-stand-in|start-stand-in finder | windows [pid]
         client drop <pid|bundle>
panels   panel mode scripted|interactive | panel answer open <path>…|--cancel | panel log
         panel answer save <path>|--cancel | panel answer alert <button>
other    opens | open <url> | open fail <prefix> | displays | display add|remove|move|set …
         trust [list|prompts] | trust grant|revoke <bundle|path|pid> | trust default on|off
         secure-input | settings set <key> <value> | layout set us|deadkeys|azerty|none
         os-version set <v> | defaults read|write|delete … | activities | log tail [--category c] | media
menu bar statusbar [list] | statusbar click <index> left|right [--phase down|up] | statusbar image <index>
         menubar | menubar click <index> [--at <x> <y>]
devices  multitouch [devices] | multitouch plug <first> <second> [--dimensions-fail] | multitouch unplug <id>
         multitouch frame <id> [<state>:<id>:<x>:<y> …] [--timestamp <s>] [--null-records <count>]
         multitouch list-unavailable on|off | multitouch framework present|absent|incomplete
         multitouch fail-port [n] | multitouch fail-arm IOServiceMatched|IOServiceTerminate [n]
screen   screenshot <file.png> [--scale 2] [--pointer]
)";

} // namespace

int main(int argc, char **argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string socket;
    if (args.size() >= 2 && args[0] == "--session") {
        socket = args[1];
        args.erase(args.begin(), args.begin() + 2);
    } else if (const char *env = std::getenv("SIMDESK_SOCKET"); env && *env) {
        socket = env;
    }
    if (args.empty() || args[0] == "--help" || args[0] == "help") {
        std::cout << Help;
        return args.empty() ? 1 : 0;
    }
    if (socket.empty()) {
        std::cerr << "simdesk: no session (set SIMDESK_SOCKET or pass --session <socket>)\n";
        return 1;
    }
    if (args[0] == "screenshot") {
        // The viewer renders the screen; it needs no display for this.
        std::vector<std::string> viewer = {SIMDESK_VIEWER_PATH, "--session", socket, "--screenshot"};
        viewer.insert(viewer.end(), args.begin() + 1, args.end());
        std::vector<char *> argvOut;
        for (auto &a : viewer)
            argvOut.push_back(a.data());
        argvOut.push_back(nullptr);
        ::execv(argvOut[0], argvOut.data());
        std::cerr << "simdesk: cannot run the viewer " << SIMDESK_VIEWER_PATH << "\n";
        return 1;
    }
    try {
        SimDesktop::Client::Options options;
        options.socketPath = (std::filesystem::path(socket).parent_path() / "control").string();
        options.role = SimDesktop::Role::Control;
        options.autoStart = false;
        options.deadline = std::chrono::milliseconds(args[0] == "launch" || args[0] == "dock" ? 15000 : 5000);
        SimDesktop::Client client(options);
        std::cout << client.control(args).dump() << std::endl;
        return 0;
    } catch (const std::exception &e) {
        std::cerr << "simdesk: " << e.what() << "\n";
        return 1;
    }
}
