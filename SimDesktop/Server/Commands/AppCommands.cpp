#include "SimDesktop/Server/Commands/AppCommands.h"

#include "SimDesktop/Protocol/Bundle.h"
#include "SimDesktop/Server/Commands/CommandArguments.h"
#include "SimDesktop/Server/Loop/Connections.h"
#include "SimDesktop/Server/Model/Icons.h"
#include "SimDesktop/Server/Model/Opening.h"
#include "SimDesktop/Server/Model/Session.h"
#include "SimDesktop/Server/Model/StandIns.h"

namespace SimDesktop::AppCommands {

namespace {

using namespace CommandArguments;

// `activate|hide|unhide|quit|kill <pid|bundle>`: the request a running application accepts or not.
Command verb(Session &session, const char *name, std::function<bool(Apps &, pid_t)> action) {
    return {{name}, "<pid|bundle>", Access::Control, [&session, name, action](const CommandCall &call) {
                Apps &apps = session.apps;
                const pid_t pid = apps.pidOf(at(call.argv, 1, (std::string(name) + " <pid|bundle>").c_str()));
                return nlohmann::json{{"accepted", action(apps, pid)}};
            }};
}

// A bundle named as a person would: its identifier (looked up among the session's bundles), a
// path inside the session as the system shows it, or a path of this machine.
std::string bundlePathOf(Session &session, const std::string &name) {
    if (name.find('/') == std::string::npos) {
        const auto found = session.apps.lookupBundle(name);
        if (!found)
            throw std::invalid_argument("no application with the identifier " + name);
        return found->string();
    }
    std::error_code ec;
    if (name.front() == '/' && !std::filesystem::exists(name, ec) &&
        std::filesystem::exists(session.paths.root() / name.substr(1), ec))
        return (session.paths.root() / name.substr(1)).string();
    return name;
}

std::optional<nlohmann::json> launch(Session &session, const CommandCall &call) {
    const std::string &name = at(call.argv, 1, "launch <bundle path|bundle id> [--new] [--background]");
    session.apps.launch(call.connection, call.requestId,
                        {{"bundlePath", bundlePathOf(session, name)},
                         {"activates", !hasFlag(call.argv, "--background")},
                         {"createsNewInstance", hasFlag(call.argv, "--new")}});
    return std::nullopt;
}

nlohmann::json policy(Apps &apps, const Args &a) {
    const char *text = "app policy <pid|bundle> activate=<policy>|hide=<policy> …";
    const std::string &who = at(a, 2, text);
    for (std::size_t i = 3; i < a.size(); ++i) {
        auto eq = a[i].find('=');
        if (eq == std::string::npos)
            usage(text);
        const std::string key = a[i].substr(0, eq);
        std::string value = a[i].substr(eq + 1);
        if (value == "accept-after" && i + 1 < a.size())
            value += " " + a[++i];
        apps.setPolicyRule(who, key, value);
    }
    return Ok;
}

nlohmann::json clientDrop(Session &session, Connections &connections, const Args &a) {
    // What a program sees when the desktop goes away under it, without ending the session.
    const std::string &who = at(a, 2, "client drop <pid|bundle>");
    Connection *app = session.apps.connectionOf(session.apps.pidOf(who));
    if (!app)
        throw std::out_of_range("no application connection for " + who);
    connections.close(*app, "dropped by the control tool");
    return Ok;
}

std::vector<Command> launching(Session &session) {
    Apps &apps = session.apps;
    auto hook = [&apps](const char *mode) {
        return Command{{"launch", mode}, "[n]", Access::Control, [&apps, mode](const CommandCall &call) {
                           apps.setLaunchHook(mode, hookCount(call.argv, 2), 0);
                           return Ok;
                       }};
    };
    return {
        {{"launch"},
         "<bundle path|bundle id> [--new] [--background]",
         Access::Tools,
         [&session](const CommandCall &call) { return launch(session, call); }},
        hook("fail"),
        hook("neither"),
        {{"launch", "delay"},
         "<ms>",
         Access::Control,
         [&apps](const CommandCall &call) {
             apps.setLaunchHook("delay", 1,
                                static_cast<int>(integer(at(call.argv, 2, "launch delay <ms>"), "the delay",
                                                         0, Bounds::DelayMs)));
             return Ok;
         }},
        {{"exit-delay"},
         "<pid|bundle> <ms>",
         Access::Control,
         [&apps](const CommandCall &call) {
             const char *text = "exit-delay <pid|bundle> <ms>";
             apps.setExitDelay(
                 at(call.argv, 1, text),
                 static_cast<int>(integer(at(call.argv, 2, text), "the delay", 0, Bounds::DelayMs)));
             return Ok;
         }},
    };
}

std::vector<Command> registry(Session &session, Connections &connections) {
    Apps &apps = session.apps;
    return {
        {{"apps"},
         "",
         Access::ReadOnly,
         [&apps](const CommandCall &) {
             nlohmann::json out = nlohmann::json::array();
             for (const auto &a : apps.all())
                 out.push_back(apps.record(a));
             return out;
         }},
        {{"front"}, "", Access::ReadOnly, [&apps](const CommandCall &) { return apps.frontRecord(); }},
        verb(session, "activate", [](Apps &apps, pid_t pid) { return apps.requestActivation(pid, true); }),
        verb(session, "hide", &Apps::hide),
        verb(session, "unhide", &Apps::unhide),
        verb(session, "quit", &Apps::terminate),
        verb(session, "kill", &Apps::forceTerminate),
        {{"client", "drop"},
         "<pid|bundle>",
         Access::Control,
         [&session, &connections](const CommandCall &call) {
             return clientDrop(session, connections, call.argv);
         }},
        {{"windows"},
         "[pid|bundle]",
         Access::ReadOnly,
         [&apps](const CommandCall &call) {
             if (call.argv.size() > 2)
                 usage("windows [pid|bundle]");
             return apps.windowList(call.argv.size() > 1 ? std::optional<pid_t>(apps.pidOf(call.argv[1]))
                                                         : std::nullopt);
         }},
    };
}

std::vector<Command> services(Session &session) {
    Apps &apps = session.apps;
    return {
        {{"app", "policy"},
         "<pid|bundle> activate=<policy>|hide=<policy> …",
         Access::Control,
         [&apps](const CommandCall &call) { return policy(apps, call.argv); }},
        // Applications without an identifier or a name exist on the system (a bare executable, a
        // helper that never set one); a registered application can be made one of them.
        {{"app", "identity"},
         "<pid|bundle> [--no-bundle-id] [--no-name]",
         Access::Control,
         [&apps](const CommandCall &call) {
             const char *text = "app identity <pid|bundle> [--no-bundle-id] [--no-name]";
             AppEntry *a = apps.byPid(apps.pidOf(at(call.argv, 2, text)));
             if (!a)
                 throw std::invalid_argument("no such application");
             if (hasFlag(call.argv, "--no-bundle-id"))
                 a->bundleId.clear();
             if (hasFlag(call.argv, "--no-name"))
                 a->localizedName.clear();
             return apps.record(*a);
         }},
        {{"app", "stop-stand-in"},
         "finder",
         Access::Control,
         [&apps](const CommandCall &call) {
             apps.standIns().stop(at(call.argv, 2, "app stop-stand-in finder"));
             return Ok;
         }},
        {{"app", "start-stand-in"},
         "finder",
         Access::Control,
         [&apps](const CommandCall &call) {
             apps.standIns().start(at(call.argv, 2, "app start-stand-in finder"));
             return Ok;
         }},
        {{"dock", "tiles"},
         "",
         Access::Control,
         [&session](const CommandCall &call) {
             return session.dock.control(call.connection, call.requestId, call.argv);
         }},
        {{"dock", "click"},
         "<bundle>",
         Access::Control,
         [&session](const CommandCall &call) {
             return session.dock.control(call.connection, call.requestId, call.argv);
         }},
        {{"dock", "image"},
         "<bundle>",
         Access::Control,
         [&session](const CommandCall &call) {
             return session.dock.control(call.connection, call.requestId, call.argv);
         }},
        {{"ls", "register"},
         "<bundle path>",
         Access::Control,
         [&session](const CommandCall &call) {
             const std::string path = bundlePathOf(session, at(call.argv, 2, "ls register <bundle path>"));
             Bundle::open(path, false);
             session.apps.registerBundle(path);
             return Ok;
         }},
        {{"icon"},
         "<path>",
         Access::Control,
         [&session](const CommandCall &call) {
             return Icons(session.paths.root()).forFile(at(call.argv, 1, "icon <path>"));
         }},
        {{"opens"}, "", Access::ReadOnly, [&apps](const CommandCall &) { return apps.opening().journal(); }},
        {{"open"},
         "<url> [-R]",
         Access::Control,
         [&apps](const CommandCall &call) {
             const std::string &url = at(call.argv, 1, "open <url> [-R]");
             return nlohmann::json{
                 {"opened", apps.opening().open(url, hasFlag(call.argv, "-R"), call.connection.pid)}};
         }},
        {{"open", "fail"},
         "<prefix>",
         Access::Control,
         [&apps](const CommandCall &call) {
             apps.opening().fail(at(call.argv, 2, "open fail <prefix>"));
             return Ok;
         }},
    };
}

} // namespace

std::vector<Command> commands(Session &session, Connections &connections) {
    std::vector<Command> all = registry(session, connections);
    for (auto *part : {&launching, &services})
        for (auto &command : part(session))
            all.push_back(std::move(command));
    return all;
}

} // namespace SimDesktop::AppCommands
