/*
 * Builds the command rows that act on applications, bundles, the Dock and opened URLs. Three
 * builders, registry(), launching() and services(), each return a vector, and commands() joins
 * them into one area. A handler reads its arguments from argv by position, counting the command's
 * own words, so the first argument sits at index 1 after `launch` and at index 2 after `dock
 * click`. Most handlers return their JSON at once; launch and icon pass on the connection and
 * request id and return nothing. The handlers capture the model objects by reference, so those
 * must outlive the returned commands.
 */
#include "SimDesktop/Server/Commands/AppCommands.h"

#include "SimDesktop/Protocol/Bundle.h"
#include "SimDesktop/Server/Arguments/CommandArguments.h"
#include "SimDesktop/Server/Loop/Connections.h"
#include "SimDesktop/Server/Loop/FileAnswers.h"
#include "SimDesktop/Server/Model/Apps.h"
#include "SimDesktop/Server/Model/Dock.h"
#include "SimDesktop/Server/Model/Icons.h"
#include "SimDesktop/Server/Model/Opening.h"
#include "SimDesktop/Server/Model/StandIns.h"
#include "SimDesktop/Server/System/SessionPaths.h"

namespace SimDesktop::AppCommands {

namespace {

using namespace CommandArguments;

const char *const dockUsage = "dock tiles | dock click <bundle> | dock image <bundle>";

// `activate|hide|unhide|quit|kill <pid|bundle>`: the request a running application accepts or not.
Command verb(Apps &apps, const char *name, std::function<bool(Apps &, pid_t)> action) {
    // The name is captured as a bare pointer, so callers must pass a string literal or other
    // storage that lives as long as the command. The usage text built here is a temporary that
    // lasts only until the end of the statement.
    return {{name}, "<pid|bundle>", Access::Control, [&apps, name, action](const CommandCall &call) {
                const pid_t pid = apps.pidOf(at(call.argv, 1, (std::string(name) + " <pid|bundle>").c_str()));
                // A request the application turns down is still a successful command: the answer
                // is `accepted: false`, not an error.
                return nlohmann::json{{"accepted", action(apps, pid)}};
            }};
}

// A bundle named as a person would: its identifier (looked up among the session's bundles), a
// path inside the session as the system shows it, or a path of this machine.
std::string bundlePathOf(Apps &apps, const SessionPaths &paths, const std::string &name) {
    // A name without a slash is taken as an identifier, even if a file of that name exists in the
    // working directory. `Foo.app` is looked up as an identifier, while `./Foo.app` is a path.
    if (name.find('/') == std::string::npos) {
        const auto found = apps.lookupBundle(name);
        if (!found)
            throw std::invalid_argument("no application with the identifier " + name);
        return found->string();
    }
    // With an error code, exists() reports a path it cannot examine as absent instead of throwing.
    std::error_code ec;
    // This machine's own path wins; the session root is tried only when the absolute path is
    // absent here. `/Applications/X.app` then becomes `<root>/Applications/X.app`. The leading
    // slash has to go first, because joining an absolute path onto the root would replace the
    // root.
    if (name.front() == '/' && !std::filesystem::exists(name, ec) &&
        std::filesystem::exists(paths.root() / name.substr(1), ec))
        return (paths.root() / name.substr(1)).string();
    // Relative paths, and absolute ones found in neither place, come back unchanged, so the caller
    // may receive a path that does not exist.
    return name;
}

// The name is read at index 1, so the flags must follow it. An unknown identifier throws from
// bundlePathOf() before anything is launched. The empty result means there is no answer yet; the
// connection and request id went to apps.launch().
std::optional<nlohmann::json> launch(Apps &apps, const SessionPaths &paths, const CommandCall &call) {
    const std::string &name = at(call.argv, 1, "launch <bundle path|bundle id> [--new] [--background]");
    apps.launch(call.connection, call.requestId,
                {{"bundlePath", bundlePathOf(apps, paths, name)},
                 {"activates", !hasFlag(call.argv, "--background")},
                 {"createsNewInstance", hasFlag(call.argv, "--new")}});
    return std::nullopt;
}

// Each word after the application is one `key=value` rule, split at its first equals sign and
// applied to the application as named, without resolving it to a pid here.
nlohmann::json policy(Apps &apps, const Args &a) {
    const char *text = "app policy <pid|bundle> activate=<policy>|hide=<policy> …";
    const std::string &who = at(a, 2, text);
    for (std::size_t i = 3; i < a.size(); ++i) {
        auto eq = a[i].find('=');
        if (eq == std::string::npos)
            usage(text);
        const std::string key = a[i].substr(0, eq);
        std::string value = a[i].substr(eq + 1);
        // This value has a second part, typed as a separate word. `hide=accept-after 5` arrives as
        // two words and becomes key `hide` with value `accept-after 5`; advancing the index keeps
        // the `5` from being parsed as a rule of its own.
        if (value == "accept-after" && i + 1 < a.size())
            value += " " + a[++i];
        apps.setPolicyRule(who, key, value);
    }
    return Ok;
}

nlohmann::json clientDrop(Apps &apps, Connections &connections, const Args &a) {
    // What a program sees when the desktop goes away under it, without ending the session.
    const std::string &who = at(a, 2, "client drop <pid|bundle>");
    // The application may be known without having a connection, and that is reported as an error
    // rather than passed over. Only the application's connection is closed; the caller's own stays
    // open to receive the answer.
    Connection *app = apps.connectionOf(apps.pidOf(who));
    if (!app)
        throw std::out_of_range("no application connection for " + who);
    connections.close(*app, "dropped by the control tool");
    return Ok;
}

std::vector<Command> launching(Apps &apps, const SessionPaths &paths) {
    // Makes the rows `launch fail [n]` and `launch neither [n]`. Their two words are a longer
    // match than plain `launch`, so the table never sends these words there as a bundle name. The
    // mode is kept as a pointer and must be a literal.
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
         [&apps, &paths](const CommandCall &call) { return launch(apps, paths, call); }},
        hook("fail"),
        hook("neither"),
        {{"launch", "delay"},
         "<ms>",
         Access::Control,
         [&apps](const CommandCall &call) {
             // The count is fixed at 1 and the milliseconds go in the last argument, where the
             // other two hooks pass 0. DelayMs must fit an int for the cast to keep the value.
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

std::vector<Command> registry(Apps &apps, Connections &connections) {
    return {
        {{"apps"},
         "",
         Access::ReadOnly,
         [&apps](const CommandCall &) {
             // Starting from array() makes an empty registry answer `[]`; a default json value
             // would be null.
             nlohmann::json out = nlohmann::json::array();
             for (const auto &a : apps.all())
                 out.push_back(apps.record(a));
             return out;
         }},
        {{"front"}, "", Access::ReadOnly, [&apps](const CommandCall &) { return apps.frontRecord(); }},
        verb(apps, "activate", [](Apps &apps, pid_t pid) { return apps.requestActivation(pid, true); }),
        verb(apps, "hide", &Apps::hide),
        verb(apps, "unhide", &Apps::unhide),
        verb(apps, "quit", &Apps::terminate),
        verb(apps, "kill", &Apps::forceTerminate),
        {{"client", "drop"},
         "<pid|bundle>",
         Access::Control,
         [&apps, &connections](const CommandCall &call) { return clientDrop(apps, connections, call.argv); }},
        {{"windows"},
         "[pid|bundle]",
         Access::ReadOnly,
         [&apps](const CommandCall &call) {
             if (call.argv.size() > 2)
                 usage("windows [pid|bundle]");
             // Without an argument no pid is passed on. The explicit optional gives both branches
             // a common type, which a plain pid_t and nullopt lack.
             return apps.windowList(call.argv.size() > 1 ? std::optional<pid_t>(apps.pidOf(call.argv[1]))
                                                         : std::nullopt);
         }},
    };
}

std::vector<Command> services(Apps &apps, Dock &dock, const SessionPaths &paths, Connections &connections,
                              FileAnswers &answers) {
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
             // The entry is edited in place, so the change lasts for the rest of its registration
             // and not just for this answer.
             AppEntry *a = apps.byPid(apps.pidOf(at(call.argv, 2, text)));
             if (!a)
                 throw std::invalid_argument("no such application");
             if (hasFlag(call.argv, "--no-bundle-id"))
                 a->bundleId.clear();
             if (hasFlag(call.argv, "--no-name"))
                 a->localizedName.clear();
             // Announced once, after both edits, so that the announcement and the returned record
             // show the final identity. It is also sent when neither flag was given.
             apps.announceChange(*a);
             return apps.record(*a);
         }},
        {{"app", "stop-stand-in"},
         "finder",
         Access::Control,
         [&apps](const CommandCall &call) {
             // The table checks only how many words were typed, not that the argument is `finder`,
             // so any other name reaches stop() as well.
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
        {{"dock", "tiles"}, "", Access::Control, [&dock](const CommandCall &) { return dock.tiles(); }},
        {{"dock", "click"},
         "<bundle>",
         Access::Control,
         [&dock](const CommandCall &call) {
             return dock.click(call.connection, call.requestId, at(call.argv, 2, dockUsage));
         }},
        {{"dock", "image"},
         "<bundle>",
         Access::Control,
         [&dock](const CommandCall &call) { return dock.image(at(call.argv, 2, dockUsage)); }},
        {{"ls", "register"},
         "<bundle path>",
         Access::Control,
         [&apps, &paths](const CommandCall &call) {
             // Takes the same forms as launch. An identifier therefore works only for a bundle the
             // lookup already finds; a new one has to be given by path.
             const std::string path =
                 bundlePathOf(apps, paths, at(call.argv, 2, "ls register <bundle path>"));
             apps.registerBundle(Bundle::open(path, false));
             return Ok;
         }},
        // Answered off the loop, as the request is: the file may sit on a share.
        {{"icon"},
         "<path>",
         Access::Control,
         [&paths, &answers, &connections](const CommandCall &call) -> std::optional<nlohmann::json> {
             // Copied, because the closure below runs off the loop and may do so after this call
             // and its argv are gone. The root is captured by value for the same reason, and the
             // closure makes its own Icons from it.
             const std::string path = at(call.argv, 1, "icon <path>");
             answers.reply(connections, call.connection, call.requestId, path,
                           [root = paths.root(), path] { return Icons(root).forFile(path); });
             return std::nullopt;
         }},
        {{"opens"}, "", Access::ReadOnly, [&apps](const CommandCall &) { return apps.opening().journal(); }},
        {{"open"},
         "<url> [-R]",
         Access::Control,
         [&apps](const CommandCall &call) {
             const std::string &url = at(call.argv, 1, "open <url> [-R]");
             // The pid is that of the connection which sent the command, so the opening is
             // attributed to the caller.
             return nlohmann::json{
                 {"opened", apps.opening().open(url, hasFlag(call.argv, "-R"), call.connection.pid)}};
         }},
        {{"open", "fail"},
         "<prefix>",
         Access::Control,
         [&apps](const CommandCall &call) {
             // `open fail` matches two words and so wins over `open`. With the prefix left out, it
             // asks for one instead of opening a URL called `fail`.
             apps.opening().fail(at(call.argv, 2, "open fail <prefix>"));
             return Ok;
         }},
    };
}

} // namespace

std::vector<Command> commands(Apps &apps, Dock &dock, const SessionPaths &paths, Connections &connections,
                              FileAnswers &answers) {
    // The order of joining is the order in which help lists the rows within the area.
    std::vector<Command> all = registry(apps, connections);
    for (auto &command : launching(apps, paths))
        all.push_back(std::move(command));
    for (auto &command : services(apps, dock, paths, connections, answers))
        all.push_back(std::move(command));
    return all;
}

} // namespace SimDesktop::AppCommands
