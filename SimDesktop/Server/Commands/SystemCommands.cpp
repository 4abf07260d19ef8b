/*
 * Builds the rows for displays, trust, secure input, preference domains and the pasteboard.
 * Display and trust changes share one pattern: copy a section out of the configuration, edit the
 * copy and store it whole, so an error on the way leaves the stored section unchanged. Display
 * changes are then applied and announced, while a revoked trust may also invalidate event taps.
 * Preferences are read from session.preferences but changed through session.configuration. The
 * handlers hold references to the session, connections and loop, which must outlive the rows.
 */
#include "SimDesktop/Server/Commands/SystemCommands.h"

#include "Base/Json.h"
#include "SimDesktop/Protocol/Bundle.h"
#include "SimDesktop/Server/Arguments/CommandArguments.h"
#include "SimDesktop/Server/Loop/Connections.h"
#include "SimDesktop/Server/Loop/Loop.h"
#include "SimDesktop/Server/Model/Session.h"

#include <algorithm>
#include <climits>
#include <set>

namespace SimDesktop::SystemCommands {

namespace {

using namespace CommandArguments;

// Only the first character decides: 12ab counts as a pid here and is left to pidArgument to parse.
// A bundle identifier or path that begins with a digit is therefore taken for a pid.
bool isPid(const std::string &who) {
    // isdigit is undefined for negative char values, hence the cast for bytes above 127.
    return !who.empty() && std::isdigit(static_cast<unsigned char>(who[0]));
}

pid_t pidArgument(const std::string &who) {
    // The range starts at 1 because 0 and negative numbers do not name a single process.
    return static_cast<pid_t>(integer(who, "the pid", 1, INT_MAX));
}

// ---- displays ----

// The position in the configuration's list of the display `id` names (the id `displays` shows).
std::size_t displayIndex(Session &session, const std::string &id) {
    // The ids are looked up in displays.list(), but callers use the index on the configuration's
    // own array. Both must therefore hold the same displays in the same order.
    const nlohmann::json listed = session.displays.list();
    const std::int64_t wanted = integer(id, "the display id", 0, UINT32_MAX);
    for (std::size_t i = 0; i < listed.size(); ++i)
        if (listed[i]["displayId"] == wanted)
            return i;
    throw std::out_of_range("no display " + id);
}

// The common last step of every display change. The list is stored before apply(), and the notice
// follows so that programs ask again only once the new displays are in effect. The answer is the
// list as displays reports it, not the one passed in.
nlohmann::json changeDisplays(Session &session, Connections &connections, const nlohmann::json &list) {
    session.config.set("displays", list);
    session.configuration.apply();
    connections.broadcastNotice({{"name", "screensChanged"}});
    return session.displays.list();
}

nlohmann::json addDisplay(Session &session, Connections &connections, const Args &a) {
    const char *text = "display add <x> <y> <w> <h> [--scale 2] [--no-uuid] [--no-builtin-flag] [--builtin]";
    // Options are looked up by name, but the four numbers are read by position, so the options
    // have to come after them.
    const double scale = option(a, "--scale") ? real(*option(a, "--scale"), "--scale", 1, 2) : 1.0;
    // The range check above would let 1.5 through. The option is certain to be present when the
    // message is built, because the default of 1 passes this test.
    if (scale != 1 && scale != 2)
        throw std::invalid_argument("--scale must be 1 or 2, not \"" + *option(a, "--scale") + "\"");
    // The frame is stored as x, y, width, height; changeDisplay relies on that order when it moves
    // a display. The size must be at least 1 each way, while x and y go through coordinate().
    nlohmann::json d = {{"frame",
                         {coordinate(at(a, 2, text), "x"), coordinate(at(a, 3, text), "y"),
                          real(at(a, 4, text), "the width", 1, Bounds::Extent),
                          real(at(a, 5, text), "the height", 1, Bounds::Extent)}},
                        {"scale", scale},
                        {"builtIn", hasFlag(a, "--builtin")}};
    // The new id is one above the highest listed: ids 1 and 4 give 5, and the gap at 2 and 3 is
    // not filled. An empty list gives 1.
    std::uint32_t maxId = 0;
    for (const auto &listed : session.displays.list())
        maxId = std::max(maxId, listed["displayId"].get<std::uint32_t>());
    // Adding 1 to the largest 32-bit value would wrap round to 0.
    if (maxId == UINT32_MAX)
        throw std::out_of_range("no display id is left after " + std::to_string(maxId));
    d["displayId"] = maxId + 1;
    if (!hasFlag(a, "--no-uuid")) {
        char uuid[40];
        // The id becomes the last twelve hex digits, so each id has its own uuid: 5 ends in
        // 000000000005 and 26 in 00000000001A. The text has 36 characters plus the terminator and
        // fits the 40 bytes.
        std::snprintf(uuid, sizeof uuid, "5A1D0000-0000-4000-8000-%012X", maxId + 1);
        d["uuid"] = uuid;
    }
    // This removes the key altogether, whereas leaving out --builtin stores false. It runs last,
    // so it wins when both options are given.
    if (hasFlag(a, "--no-builtin-flag"))
        d.erase("builtIn");
    nlohmann::json list = session.config.json()["displays"];
    list.push_back(d);
    return changeDisplays(session, connections, list);
}

// Serves remove, move and set, told apart by the second command word. The last branch is set
// because no other row is routed here.
nlohmann::json changeDisplay(Session &session, Connections &connections, const Args &a) {
    const char *text = "display remove <id> | display move <id> <x> <y> | display set <id> <key> <json>";
    nlohmann::json list = session.config.json()["displays"];
    // The id is resolved before the branch, so an unknown id is reported as such even when only
    // one display is left.
    const std::size_t i = displayIndex(session, at(a, 2, text));
    if (a[1] == "remove") {
        if (list.size() == 1)
            throw std::out_of_range("the last display cannot be removed");
        list.erase(i);
    } else if (a[1] == "move") {
        // Only the first two numbers of the frame change and the size stays. A bad y after a good
        // x stores nothing, since list is a copy.
        list[i]["frame"][0] = coordinate(at(a, 3, text), "x");
        list[i]["frame"][1] = coordinate(at(a, 4, text), "y");
    } else {
        // A value that is not JSON is stored as a string. Reading a[4] directly is in order,
        // because the at() on the left has been evaluated before the argument of value_or.
        list[i][at(a, 3, text)] = Base::Json::parseOrNothing(at(a, 4, text)).value_or(nlohmann::json(a[4]));
    }
    return changeDisplays(session, connections, list);
}

std::vector<Command> displays(Session &session, Connections &connections) {
    // One handler serves three rows; each row gets its own copy, and the copies refer to the same
    // session and connections.
    auto change = [&session, &connections](const CommandCall &call) {
        return changeDisplay(session, connections, call.argv);
    };
    return {
        {{"displays"},
         "",
         Access::ReadOnly,
         [&session](const CommandCall &) { return session.displays.list(); }},
        {{"display", "add"},
         "<x> <y> <w> <h> [--scale 2] [--no-uuid] [--no-builtin-flag] [--builtin]",
         Access::Control,
         [&session, &connections](const CommandCall &call) {
             return addDisplay(session, connections, call.argv);
         }},
        {{"display", "remove"}, "<id>", Access::Control, change},
        {{"display", "move"}, "<id> <x> <y>", Access::Control, change},
        {{"display", "set"}, "<id> <key> <json>", Access::Control, change},
    };
}

// ---- trust ----

std::string codeIdentityFor(Session &session, const std::string &who, const nlohmann::json &entry) {
    // Finds the digest to record for a pid, an absolute path or a bundle identifier. An empty
    // digest means "not found yet" throughout, and ends in the error at the bottom rather than in
    // an entry without an identity.
    CodeIdentity &identity = session.trust.codeIdentity();
    std::string digest;
    if (isPid(who))
        digest = identity.ofProcess(pidArgument(who));
    else if (who[0] == '/')
        digest = identity.ofFile(who);
    else {
        // The first running application of that bundle that yields a digest wins, as
        // digest.empty() skips the rest. entry is const, so its bundleId must exist before it is
        // read; trustEntry sets it whenever the argument is neither a pid nor a path.
        for (const auto &app : session.apps.all())
            if (digest.empty() && app.bundleId == entry["bundleId"])
                digest = identity.ofProcess(app.pid);
        // With no digest from a running application, the executable of the bundle found by
        // lookupBundle is used.
        if (digest.empty())
            if (auto bundle = session.apps.lookupBundle(who)) {
                // A bundle that cannot be opened is not an error of its own: the digest stays
                // empty and the common message below is thrown.
                try {
                    digest = identity.ofFile(Bundle::open(*bundle).executablePath());
                } catch (const std::invalid_argument &) {
                }
            }
    }
    if (digest.empty())
        throw std::out_of_range("no readable executable for " + who +
                                ": its code identity cannot be recorded");
    return digest;
}

// Turns the argument into the keys that identify a trust entry. A path or bundle identifier is
// taken as typed, without checking that it exists; a pid is resolved to its executable, since the
// number itself means nothing after the process ends.
nlohmann::json trustEntry(Session &session, const std::string &who) {
    if (!isPid(who))
        return who[0] == '/' ? nlohmann::json{{"path", who}} : nlohmann::json{{"bundleId", who}};
    const pid_t pid = pidArgument(who);
    const std::string path = executableOf(pid);
    if (path.empty())
        throw std::out_of_range("no process " + who);
    nlohmann::json entry = {{"path", path}};
    // A process without a bundle identifier gets an entry with the path alone, the key being left
    // out rather than stored empty.
    if (std::string bundle = session.apps.bundleIdOf(pid); !bundle.empty())
        entry["bundleId"] = bundle;
    return entry;
}

nlohmann::json changeTrust(Session &session, const Args &a) {
    const bool grant = a[1] == "grant";
    const std::string &who =
        at(a, 2, grant ? "trust grant <bundle|path|pid>" : "trust revoke <bundle|path|pid>");
    nlohmann::json trust = session.config.json()["trust"];
    nlohmann::json entry = trustEntry(session, who);
    entry["trusted"] = grant;
    // The digest is recorded only for a grant while codeIdentity is on. It is worked out before
    // anything is stored, so a failure here leaves the trust settings as they were.
    if (grant && trust["codeIdentity"].get<bool>())
        entry["sha256"] = codeIdentityFor(session, who, entry);
    // The new entry goes first and replaces an older one only if bundle identifier and path both
    // agree, a missing key counting as empty. Granting com.example.a drops an earlier entry with
    // just that bundleId, but keeps one made from a pid, which has a path too.
    nlohmann::json entries = nlohmann::json::array({entry});
    for (const auto &e : trust["entries"])
        if (e.value("bundleId", "") != entry.value("bundleId", "") ||
            e.value("path", "") != entry.value("path", ""))
            entries.push_back(e);
    trust["entries"] = entries;
    session.config.set("trust", trust);
    // This runs after the store, so that isTrusted() is asked about the changed settings. Granting
    // does not touch taps.
    if (!grant && session.config.json()["revokeInvalidatesTaps"].get<bool>()) {
        // The pids are collected first: a process with several taps is handled once, and the list
        // of taps is not being walked while taps are invalidated.
        std::set<pid_t> pids;
        for (const auto &t : session.router.list())
            pids.insert(t["tappingProcess"].get<pid_t>());
        // Each tapping process is asked anew instead of matching the revoked entry, because one
        // entry may cover several processes and a process may still be trusted on other grounds.
        for (pid_t pid : pids)
            if (!session.trust.isTrusted(pid))
                session.router.invalidateTapsOf(pid);
    }
    return trust;
}

nlohmann::json trustDefault(Session &session, const Args &a) {
    const std::string &state = at(a, 2, "trust default on|off");
    // Anything but the two exact words is refused, so a misspelt on cannot end up as off.
    if (state != "on" && state != "off")
        usage("trust default on|off");
    nlohmann::json trust = session.config.json()["trust"];
    // Only this member changes; the recorded entries are stored back as they were.
    trust["default"] = state == "on";
    session.config.set("trust", trust);
    return trust;
}

std::vector<Command> trust(Session &session, Loop &loop) {
    auto list = [&session](const CommandCall &) { return session.config.json()["trust"]; };
    auto change = [&session](const CommandCall &call) { return changeTrust(session, call.argv); };
    auto holders = [&session](const CommandCall &) {
        return nlohmann::json{{"enabled", session.secureInput.active()},
                              {"holders", session.secureInput.holders()}};
    };
    // Shared by on and off. It ends by calling its own copy of holders, so the caller sees the
    // state after the change.
    auto secureInput = [&session, &loop, holders](const CommandCall &call) {
        const char *text = "secure-input on|off --as <pid>";
        auto as = option(call.argv, "--as");
        // Exactly four words are expected, as in secure-input on --as 123, so stray words are
        // refused too.
        if (!as || call.argv.size() != 4)
            usage(text);
        const pid_t pid = pidArgument(*as);
        session.secureInput.holdFor(pid, call.argv[1] == "on");
        if (call.argv[1] == "on")
            loop.watchPid(pid, false); // the hold ends with the process
        return holders(call);
    };
    return {
        {{"trust"}, "", Access::ReadOnly, list},
        {{"trust", "list"}, "", Access::ReadOnly, list},
        {{"trust", "prompts"},
         "",
         Access::ReadOnly,
         [&session](const CommandCall &) { return session.trust.prompts(); }},
        {{"trust", "check"},
         "<pid>",
         Access::ReadOnly,
         [&session](const CommandCall &call) {
             const pid_t pid = pidArgument(at(call.argv, 2, "trust check <pid>"));
             return nlohmann::json{{"pid", pid}, {"trusted", session.trust.isTrusted(pid)}};
         }},
        {{"trust", "grant"}, "<bundle|path|pid>", Access::Control, change},
        {{"trust", "revoke"}, "<bundle|path|pid>", Access::Control, change},
        {{"trust", "default"},
         "on|off",
         Access::Control,
         [&session](const CommandCall &call) { return trustDefault(session, call.argv); }},
        {{"secure-input"}, "", Access::ReadOnly, holders},
        {{"secure-input", "on"}, "--as <pid>", Access::Control, secureInput},
        {{"secure-input", "off"}, "--as <pid>", Access::Control, secureInput},
    };
}

// ---- defaults ----

PlistValue typedValue(const std::string &type, const std::string &raw) {
    // The comparison uses a lower-case copy, so YES and True are accepted, while the error quotes
    // the text as typed.
    if (type == "-bool" || type == "-boolean") {
        std::string v = raw;
        std::transform(v.begin(), v.end(), v.begin(), ::tolower);
        if (v != "true" && v != "yes" && v != "1" && v != "false" && v != "no" && v != "0")
            throw std::invalid_argument("not a Boolean: " + raw);
        // The check above has left six words, so whatever is not one of these three is a spelling
        // of false.
        return PlistValue(v == "true" || v == "yes" || v == "1");
    }
    if (type == "-int" || type == "-integer")
        return PlistValue(static_cast<std::int64_t>(integer(raw, "the integer", INT64_MIN, INT64_MAX)));
    // The limits lie just inside the range of a double, about 1.8e308.
    if (type == "-float")
        return PlistValue(real(raw, "the number", -1e308, 1e308));
    if (type == "-string")
        return PlistValue(raw);
    // An unknown type ends here. usage() must not return, since no value follows it.
    usage("defaults write <domain> <key> [-bool|-int|-float|-string] <value>");
}

nlohmann::json defaultsRead(Session &session, const Args &a) {
    const std::string &domain = at(a, 2, "defaults read <domain> [key]");
    Preferences &prefs = session.preferences;
    // The domain is synchronized before either form of the command reads from it.
    prefs.synchronize(domain);
    if (a.size() > 3) {
        auto v = prefs.read(domain, a[3]);
        if (!v)
            throw std::out_of_range("The domain/default pair of (" + domain + ", " + a[3] +
                                    ") does not exist");
        return v->toJson();
    }
    // Without a key the whole domain is wrapped as one plist value, so both forms are converted to
    // JSON in the same way.
    return PlistValue(prefs.domain(domain)).toJson();
}

nlohmann::json defaultsWrite(Session &session, const Args &a) {
    const char *text = "defaults write <domain> <key> [-bool|-int|-float|-string] <value>";
    const std::string &domain = at(a, 2, text);
    const std::string &key = at(a, 3, text);
    // Six words mean a type was given: defaults write d k -int 5 stores the integer 5. With five,
    // a[4] is the value itself and is stored as a string, so defaults write d k 5 stores "5".
    const bool typed = a.size() > 5;
    session.configuration.writePreference(
        domain, key, typedValue(typed ? a[4] : "-string", typed ? a[5] : at(a, 4, text)));
    return Ok;
}

nlohmann::json defaultsDelete(Session &session, const Args &a) {
    const std::string &domain = at(a, 2, "defaults delete <domain> [key]");
    // Writing no value deletes a key. A whole domain is deleted key by key, walking a separate
    // Dictionary copy because the domain changes during the loop.
    if (a.size() > 3)
        session.configuration.writePreference(domain, a[3], std::nullopt);
    else
        for (const auto &[k, v] : PlistValue::Dictionary(session.preferences.domain(domain)))
            session.configuration.writePreference(domain, k, std::nullopt);
    return Ok;
}

std::vector<Command> defaults(Session &session) {
    return {
        {{"defaults", "read"},
         "<domain> [key]",
         Access::ReadOnly,
         [&session](const CommandCall &call) { return defaultsRead(session, call.argv); }},
        {{"defaults", "write"},
         "<domain> <key> [-bool|-int|-float|-string] <value>",
         Access::Tools,
         [&session](const CommandCall &call) { return defaultsWrite(session, call.argv); }},
        {{"defaults", "delete"},
         "<domain> [key]",
         Access::Tools,
         [&session](const CommandCall &call) { return defaultsDelete(session, call.argv); }},
    };
}

// ---- the pasteboard ----

nlohmann::json pasteboardContents(Pasteboard &pasteboard, const CommandCall &) {
    // The text key is left out when the pasteboard holds no text, so a caller can tell that from
    // an empty text.
    nlohmann::json contents = {{"changeCount", pasteboard.changeCount()}};
    if (pasteboard.text())
        contents["text"] = *pasteboard.text();
    return contents;
}

// The caller's pid is passed along as the writer, and the answer is the change count that write()
// returns.
nlohmann::json pasteboardWrite(Pasteboard &pasteboard, const CommandCall &call) {
    return {
        {"changeCount", pasteboard.write(at(call.argv, 2, "pasteboard write <text>"), call.connection.pid)}};
}

// Clearing is a write without text, so it reports a change count just as writing does.
nlohmann::json pasteboardClear(Pasteboard &pasteboard, const CommandCall &call) {
    return {{"changeCount", pasteboard.write(std::nullopt, call.connection.pid)}};
}

} // namespace

std::vector<Command> commands(Session &session, Connections &connections, Loop &loop) {
    std::vector<Command> all = displays(session, connections);
    for (auto &command : trust(session, loop))
        all.push_back(std::move(command));
    for (auto &command : defaults(session))
        all.push_back(std::move(command));
    // The pasteboard handlers are plain functions taking the Pasteboard first; commandRows ties
    // them to this session's one.
    for (auto &command : commandRows(
             session.pasteboard, {
                                     {{"pasteboard"}, "", Access::ReadOnly, pasteboardContents},
                                     {{"pasteboard", "write"}, "<text>", Access::Control, pasteboardWrite},
                                     {{"pasteboard", "clear"}, "", Access::Control, pasteboardClear},
                                 }))
        all.push_back(std::move(command));
    return all;
}

} // namespace SimDesktop::SystemCommands
