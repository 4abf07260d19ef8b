/*
 * Builds the rows of the session commands: the words to type, a usage text, an access level and a
 * handler. The handlers capture Session, Connections and Loop by reference, so these must outlive
 * the returned list. Handlers that change a setting store it in session.config first and only then
 * apply or broadcast it, so whoever reacts to the change finds the new value in place. A handler
 * answers with JSON or Ok; the log tail returns no answer and hands the request on instead.
 * Unknown settings leave as exceptions.
 */
#include "SimDesktop/Server/Commands/SessionCommands.h"

#include "Base/Json.h"
#include "SimDesktop/Server/Arguments/CommandArguments.h"
#include "SimDesktop/Server/Commands/LogTail.h"
#include "SimDesktop/Server/Loop/Connections.h"
#include "SimDesktop/Server/Loop/Loop.h"
#include "SimDesktop/Server/Model/Session.h"
#include "SimDesktop/Server/Model/StandIns.h"
#include "SimDesktop/Server/System/RootLayout.h"

#include <unistd.h>

#include <set>

namespace SimDesktop::SessionCommands {

namespace {

using namespace CommandArguments;

// A JSON value as typed; a bare word is a string.
nlohmann::json jsonArgument(const std::string &text) {
    // Text that does not parse falls back to itself: 2 becomes a number, true a Boolean and dark
    // the string "dark". A string that would itself read as JSON has to be typed with its own
    // quotes.
    return Base::Json::parseOrNothing(text).value_or(nlohmann::json(text));
}

bool startsWith(const std::string &s, const char *prefix) {
    // With a start position of 0, rfind can match only at the very beginning, so the rest of the
    // string is not searched.
    return s.rfind(prefix, 0) == 0;
}

nlohmann::json configSet(Session &session, Connections &connections, const Args &a) {
    const char *text = "config set <key> <json>";
    const std::string &key = at(a, 2, text);
    // Both arguments are taken before anything is stored, so a missing value leaves the
    // configuration as it was.
    const nlohmann::json value = jsonArgument(at(a, 3, text));
    session.config.set(key, value);
    // apply() is given no argument and works after the store, so the two calls must keep this
    // order.
    session.configuration.apply();
    if (key == "appearance")
        connections.broadcastNotice({{"name", "appearanceChanged"}, {"appearance", value}}, true);
    // displays and dock are tested as prefixes, so longer keys that begin with them count as well,
    // while menuBarHeight must match in full. The Dock preferences are mirrored before the notice
    // goes out, so that a program reacting to screensChanged reads current ones.
    if (startsWith(key, "displays") || startsWith(key, "dock") || key == "menuBarHeight") {
        session.configuration.mirrorDockPreferences();
        connections.broadcastNotice({{"name", "screensChanged"}});
    }
    return Ok;
}

// Unlike config set, this takes a closed list of names and does not call configuration.apply().
nlohmann::json settingsSet(Session &session, Connections &connections, const Args &a) {
    const char *text = "settings set <key> <value>";
    const std::string &key = at(a, 2, text);
    const nlohmann::json value = jsonArgument(at(a, 3, text));
    // preferredLanguages is an alias: the value is stored under AppleLanguages, and both spellings
    // are accepted because the check below looks at the mapped name.
    const std::string name = key == "preferredLanguages" ? "AppleLanguages" : key;
    // The error quotes the key as it was typed, not the mapped name. Nothing has been stored when
    // it is thrown.
    if (!std::set<std::string>{"doubleClickInterval", "reduceMotion", "appearance", "AppleLanguages",
                               "voiceOver"}
             .count(name))
        throw std::invalid_argument("unknown setting " + key);
    session.config.set(name, value);
    // Programs follow the system appearance while they run.
    if (name == "appearance")
        connections.broadcastNotice({{"name", "appearanceChanged"}, {"appearance", value}}, true);
    return Ok;
}

std::optional<nlohmann::json> logTail(Session &session, Connections &connections, Loop &loop,
                                      const CommandCall &call) {
    const auto count = option(call.argv, "-n");
    // Without -n the tail starts with 50; an explicit 0 is allowed.
    const std::size_t n = count ? static_cast<std::size_t>(integer(*count, "-n", 0, Bounds::Hooks)) : 50;
    LogTail::start(loop, connections, session.log, call.connection.token, call.requestId, n,
                   option(call.argv, "--category"));
    // No value means no answer from this handler: LogTail::start() has received the connection's
    // token and the request id, which tie its output to the caller.
    return std::nullopt;
}

// The handler keeps name as a bare pointer, so it must point to text that lives as long as the
// command. The callers pass string literals.
Command notice(Session &session, std::vector<std::string> words, const char *name) {
    return {std::move(words), "", Access::Control, [&session, name](const CommandCall &) {
                session.apps.broadcastWorkspace(name, nullptr);
                return Ok;
            }};
}

Command lock(Session &session, const char *word, bool locked) {
    return {{"session", word}, "", Access::Control, [&session, locked](const CommandCall &) {
                // The dictionary changes before the broadcast, so an application that looks at the
                // lock state on being notified sees the new one.
                session.dictionary["CGSSessionScreenIsLocked"] = locked;
                // A locked screen resigns the session (open panels close); unlocking makes it active again.
                session.apps.broadcastWorkspace(locked ? "sessionDidResignActive" : "sessionDidBecomeActive",
                                                nullptr);
                return Ok;
            }};
}

// notify post goes out through the connections as a Darwin notification, the others through the
// applications as workspace notices. notify session resign sends the same notice as session lock
// but leaves the lock state in the session dictionary alone.
std::vector<Command> notifications(Session &session, Connections &connections) {
    return {
        lock(session, "lock", true),
        lock(session, "unlock", false),
        {{"notify", "post"},
         "<name>",
         Access::Control,
         [&connections](const CommandCall &call) {
             connections.postDarwin(at(call.argv, 2, "notify post <name>"));
             return Ok;
         }},
        notice(session, {"notify", "wake"}, "didWake"),
        notice(session, {"notify", "space-change"}, "activeSpaceDidChange"),
        notice(session, {"notify", "session", "resign"}, "sessionDidResignActive"),
        notice(session, {"notify", "session", "activate"}, "sessionDidBecomeActive"),
    };
}

// Makes a "<word> set" command that stores its argument under key. The handler keeps word,
// usageText and key as pointers, so they have to be literals or live equally long. With apply
// false the value is only stored, as for os-version.
Command setter(Session &session, const char *word, const char *usageText, const char *key, bool apply) {
    return {{word, "set"},
            usageText,
            Access::Control,
            [&session, word, usageText, key, apply](const CommandCall &call) {
                // The argument is stored as a string without parsing, so os-version set 15 stores
                // "15" and not the number 15. The temporary usage string lives until the whole
                // statement ends, which keeps its c_str() valid during at().
                session.config.set(key, at(call.argv, 2, (std::string(word) + " set " + usageText).c_str()));
                if (apply)
                    session.configuration.apply();
                return Ok;
            }};
}

} // namespace

// Only reads, which is why its command can be ReadOnly. The Applications and tmp paths are joined
// from the root without checking here that they exist.
nlohmann::json status(Session &session, Connections &connections) {
    nlohmann::json apps = nlohmann::json::array();
    for (const auto &a : session.apps.all())
        apps.push_back(session.apps.record(a));
    return {{"root", session.paths.root().string()},
            {"socket", session.paths.socketPath()},
            {"controlSocket", (session.paths.runtimeFolder() / "control").string()},
            {"serverPid", ::getpid()},
            {"user", session.paths.userName()},
            {"home", session.paths.home().string()},
            {"layout",
             {{"applications", (session.paths.root() / "Applications").string()},
              {"systemApplications", (session.paths.root() / "System" / "Applications").string()},
              {"finder", RootLayout::finderBundle(session.paths.root()).string()},
              {"tmp", (session.paths.root() / "private" / "tmp" / session.paths.userName()).string()},
              {"logs", session.paths.logFolder().string()}}},
            {"apps", apps},
            {"front", session.apps.frontRecord()},
            {"taps", session.router.count()},
            {"queued", session.router.queued()},
            {"dropped", session.router.dropped()},
            {"secureInput", session.secureInput.active()},
            {"standIns", session.apps.standIns().status()},
            {"connections", connections.count()}};
}

std::vector<Command> commands(Session &session, Connections &connections, Loop &loop) {
    std::vector<Command> all = {
        {{"status"},
         "",
         Access::ReadOnly,
         [&session, &connections](const CommandCall &) { return status(session, connections); }},
        {{"shutdown"},
         "",
         Access::Control,
         [&loop](const CommandCall &) {
             loop.stop();
             return Ok;
         }},
        {{"config", "get"},
         "[key]",
         Access::ReadOnly,
         [&session](const CommandCall &call) {
             // argv includes the command words, so for config get dock the size is 3 and the key
             // stands at index 2.
             return session.config.get(call.argv.size() > 2 ? call.argv[2] : "");
         }},
        {{"config", "set"},
         "<key> <json>",
         Access::Control,
         [&session, &connections](const CommandCall &call) {
             return configSet(session, connections, call.argv);
         }},
        {{"settings", "set"},
         "<key> <value>",
         Access::Control,
         [&session, &connections](const CommandCall &call) {
             return settingsSet(session, connections, call.argv);
         }},
        setter(session, "layout", "us|deadkeys|azerty|none", "layout", true),
        setter(session, "os-version", "<version>", "osVersion", false),
        {{"log", "tail"},
         "[--category c] [-n N]",
         Access::ReadOnly,
         [&session, &connections, &loop](const CommandCall &call) {
             return logTail(session, connections, loop, call);
         }},
        {{"activities"},
         "",
         Access::ReadOnly,
         [&session](const CommandCall &) { return session.activities.list(); }},
    };
    // The loop keeps the returned list alive until it ends, so its commands can be moved out
    // instead of copied.
    for (auto &command : notifications(session, connections))
        all.push_back(std::move(command));
    return all;
}

} // namespace SimDesktop::SessionCommands
