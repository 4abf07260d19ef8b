/*
 * Builds the control commands of the session area, each pairing its words, a usage text and an
 * access level with a lambda that runs against the server. In argv the command's own words come
 * first, so a two-word command finds its first operand at index 2. Handlers that change the
 * configuration store the value first and apply or announce it afterwards. The lambdas hold the
 * server by reference, so it must outlive the commands.
 */
#include "SimDesktop/Server/SessionCommands.h"

#include "SimDesktop/Server/CommandArguments.h"
#include "SimDesktop/Server/LogTail.h"
#include "SimDesktop/Server/RootLayout.h"
#include "SimDesktop/Server/Server.h"
#include "SimDesktop/Server/StandIns.h"

#include <unistd.h>

#include <set>

namespace SimDesktop::SessionCommands {

namespace {

using namespace CommandArguments;

// A JSON value as typed; a bare word is a string.
nlohmann::json jsonArgument(const std::string &text) {
    // With exceptions switched off, a failed parse yields a discarded value, which is the sign to
    // keep the text: 12 becomes a number and true a boolean, while dark fails to parse and becomes
    // the string "dark".
    nlohmann::json v = nlohmann::json::parse(text, nullptr, false);
    return v.is_discarded() ? nlohmann::json(text) : v;
}

bool startsWith(const std::string &s, const char *prefix) {
    return s.rfind(prefix, 0) == 0;
}

nlohmann::json configSet(Server &server, const Args &a) {
    const char *text = "config set <key> <json>";
    const std::string &key = at(a, 2, text);
    const nlohmann::json value = jsonArgument(at(a, 3, text));
    // Stored before applyConfig and the notices, so whatever reacts to them runs against the new
    // configuration.
    server.config().set(key, value);
    server.applyConfig();
    if (key == "appearance")
        server.broadcastNotice({{"name", "appearanceChanged"}, {"appearance", value}}, true);
    // The prefix tests also match longer keys, so displays.0 would count as a screen change;
    // menuBarHeight must match exactly.
    if (startsWith(key, "displays") || startsWith(key, "dock") || key == "menuBarHeight") {
        server.mirrorDockPreferences();
        server.broadcastNotice({{"name", "screensChanged"}});
    }
    return Ok;
}

// Accepts a closed list of keys, checked after the alias is resolved, so preferredLanguages and
// AppleLanguages write the same entry. An unknown key throws before anything is stored, and the
// message quotes the key as typed.
nlohmann::json settingsSet(Server &server, const Args &a) {
    const char *text = "settings set <key> <value>";
    const std::string &key = at(a, 2, text);
    const nlohmann::json value = jsonArgument(at(a, 3, text));
    const std::string name = key == "preferredLanguages" ? "AppleLanguages" : key;
    if (!std::set<std::string>{"doubleClickInterval", "reduceMotion", "appearance", "AppleLanguages",
                               "voiceOver"}
             .count(name))
        throw std::invalid_argument("unknown setting " + key);
    server.config().set(name, value);
    // Programs follow the system appearance while they run.
    if (name == "appearance")
        server.broadcastNotice({{"name", "appearanceChanged"}, {"appearance", value}}, true);
    return Ok;
}

// Returns no value, so the Control request sends no reply of its own; the tail is given the
// connection's token and the request id instead. Without -n the count is 50.
std::optional<nlohmann::json> logTail(Server &server, const CommandCall &call) {
    const auto count = option(call.argv, "-n");
    const std::size_t n = count ? static_cast<std::size_t>(integer(*count, "-n", 0, Bounds::Hooks)) : 50;
    LogTail::start(server, call.connection.token, call.requestId, n, option(call.argv, "--category"));
    return std::nullopt;
}

// The lambda keeps name as a bare pointer, so callers must pass a string that lives as long as the
// command, as the literals below do.
Command notice(Server &server, std::vector<std::string> words, const char *name) {
    return {std::move(words), "", Access::Control, [&server, name](const CommandCall &) {
                server.broadcastWorkspace(name, nullptr);
                return Ok;
            }};
}

Command lock(Server &server, const char *word, bool locked) {
    return {{"session", word}, "", Access::Control, [&server, locked](const CommandCall &) {
                // Changed before the broadcast, so a program that reads the dictionary on hearing
                // the notice finds the new lock state.
                server.sessionDictionary()["CGSSessionScreenIsLocked"] = locked;
                // A locked screen resigns the session (open panels close); unlocking makes it active again.
                server.broadcastWorkspace(locked ? "sessionDidResignActive" : "sessionDidBecomeActive",
                                          nullptr);
                return Ok;
            }};
}

std::vector<Command> notifications(Server &server) {
    return {
        lock(server, "lock", true),
        lock(server, "unlock", false),
        {{"notify", "post"},
         "<name>",
         Access::Control,
         [&server](const CommandCall &call) {
             server.postDarwin(at(call.argv, 2, "notify post <name>"));
             return Ok;
         }},
        notice(server, {"notify", "wake"}, "didWake"),
        notice(server, {"notify", "space-change"}, "activeSpaceDidChange"),
        notice(server, {"notify", "session", "resign"}, "sessionDidResignActive"),
        notice(server, {"notify", "session", "activate"}, "sessionDidBecomeActive"),
    };
}

// Stores the operand as text, without JSON parsing: os-version set 15 keeps "15", and the
// OSVersion request needs a string there. With apply false the value is stored and nothing more is
// done. The three pointers are captured as they are, so what they point to must live as long as
// the command.
Command setter(Server &server, const char *word, const char *usageText, const char *key, bool apply) {
    return {{word, "set"},
            usageText,
            Access::Control,
            [&server, word, usageText, key, apply](const CommandCall &call) {
                server.config().set(key, at(call.argv, 2, (std::string(word) + " set " + usageText).c_str()));
                if (apply)
                    server.applyConfig();
                return Ok;
            }};
}

} // namespace

// Built afresh on each call and shared by the status command and the Status request, so a changed
// field here reaches both.
nlohmann::json status(Server &server) {
    nlohmann::json apps = nlohmann::json::array();
    for (const auto &a : server.apps().all())
        apps.push_back(server.apps().record(a));
    return {{"root", server.root().string()},
            {"socket", server.socketPath()},
            {"controlSocket", (server.runtimeFolder() / "control").string()},
            {"serverPid", ::getpid()},
            {"user", server.userName()},
            {"home", server.home().string()},
            {"layout",
             {{"applications", (server.root() / "Applications").string()},
              {"systemApplications", (server.root() / "System" / "Applications").string()},
              {"finder", RootLayout::finderBundle(server.root()).string()},
              {"tmp", (server.root() / "private" / "tmp" / server.userName()).string()},
              {"logs", server.logFolder().string()}}},
            {"apps", apps},
            {"front", server.apps().frontRecord()},
            {"taps", server.router().count()},
            {"queued", server.router().queued()},
            {"dropped", server.router().dropped()},
            {"secureInput", server.secureInput().active()},
            {"standIns", server.apps().standIns().status()},
            {"connections", server.connectionCount()}};
}

std::vector<Command> commands(Server &server) {
    std::vector<Command> all = {
        {{"status"}, "", Access::ReadOnly, [&server](const CommandCall &) { return status(server); }},
        {{"shutdown"},
         "",
         Access::Control,
         [&server](const CommandCall &) {
             server.requestShutdown();
             return Ok;
         }},
        {{"config", "get"},
         "[key]",
         Access::ReadOnly,
         [&server](const CommandCall &call) {
             return server.config().get(call.argv.size() > 2 ? call.argv[2] : "");
         }},
        {{"config", "set"},
         "<key> <json>",
         Access::Control,
         [&server](const CommandCall &call) { return configSet(server, call.argv); }},
        {{"settings", "set"},
         "<key> <value>",
         Access::Control,
         [&server](const CommandCall &call) { return settingsSet(server, call.argv); }},
        setter(server, "layout", "us|deadkeys|azerty|none", "layout", true),
        setter(server, "os-version", "<version>", "osVersion", false),
        {{"log", "tail"},
         "[--category c] [-n N]",
         Access::ReadOnly,
         [&server](const CommandCall &call) { return logTail(server, call); }},
        {{"activities"},
         "",
         Access::ReadOnly,
         [&server](const CommandCall &) { return server.activities().list(); }},
    };
    // The reference is non-const so that each command is moved, not copied, out of the temporary
    // vector, which lives until the loop ends.
    for (auto &command : notifications(server))
        all.push_back(std::move(command));
    return all;
}

} // namespace SimDesktop::SessionCommands
