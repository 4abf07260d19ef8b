/*
 * Builds the table entries for the session's value requests, each an opcode with an outline of its
 * arguments and a handler. Handlers that take arguments decode the JSON into a typed struct, call
 * the part of the server concerned and reply under the request's id; Log sends no reply, and
 * Control replies only when the command returns a result. The handlers hold the server by
 * reference and ask it for its parts when a request arrives, so it must outlive them.
 */
#include "SimDesktop/Server/SessionRequests.h"

#include "SimDesktop/Server/SessionCommands.h"

#include "SimDesktop/Server/Apps.h"
#include "SimDesktop/Server/RequestMessages.h"
#include "SimDesktop/Server/Server.h"

#include <algorithm>
#include <cstdio>

namespace SimDesktop::SessionRequests {

namespace {

using Args = nlohmann::json;

// A request that only answers with a value of the session.
Request reading(Server &server, Op op, const char *name, std::function<nlohmann::json()> value) {
    // value is called when a request arrives, not when the table is made, so the answer shows the
    // session as it is then.
    return {op, name, "{}", true, [&server, value](Connection &c, std::uint32_t id, const Args &) {
                server.reply(c, id, value());
            }};
}

// The displays, the one holding most of the front application's key window marked "main" (the
// system's main screen); none is marked without a key window.
nlohmann::json displaysMarkingMain(Server &server) {
    nlohmann::json list = server.displays().list();
    Apps &apps = server.apps();
    const WindowEntry *key = apps.front() ? apps.keyWindow(apps.front()) : nullptr;
    if (!key)
        return list;
    nlohmann::json *main = nullptr;
    // Starting at zero with a strict comparison means that a window outside the displays marks
    // none, and that of two displays with equal shares the earlier one is marked.
    double most = 0;
    for (auto &d : list) {
        const auto &f = d["cgFrame"];
        const double x = f[0], y = f[1], w = f[2], h = f[3];
        // The overlap is the smaller right edge less the larger left edge. A key window at x 1300,
        // 400 wide, covers min(1440, 1700) - max(0, 1300) = 140 of a display spanning 0 to 1440,
        // and 260 of one spanning 1440 to 3360, so with equal heights covered the second is main.
        const double across = std::min(x + w, key->x + key->width) - std::max(x, key->x);
        const double down = std::min(y + h, key->y + key->height) - std::max(y, key->y);
        // Both sides must be positive on their own: with -10 across and -20 down the product would
        // be 200, a false overlap.
        if (across > 0 && down > 0 && across * down > most) {
            most = across * down;
            main = &d;
        }
    }
    if (main)
        (*main)["main"] = true;
    return list;
}

std::vector<Request> notificationsRequests(Server &server) {
    return {
        {Op::Hello, "Hello", "{version, role, bundleId?}", true,
         [&server](Connection &c, std::uint32_t id, const Args &) {
             server.fail(c, id, ErrorCode::BadRequest, "already greeted");
         }},
        {Op::ObserveDarwin, "ObserveDarwin", "{name}", false,
         [&server](Connection &c, std::uint32_t id, const Args &args) {
             c.darwinNames.insert(Requests::Name::decode(args).name);
             server.reply(c, id, Requests::Empty);
         }},
        {Op::UnobserveDarwin, "UnobserveDarwin", "{name}", false,
         [&server](Connection &c, std::uint32_t id, const Args &args) {
             c.darwinNames.erase(Requests::Name::decode(args).name);
             server.reply(c, id, Requests::Empty);
         }},
        {Op::PostDarwin, "PostDarwin", "{name}", false,
         [&server](Connection &c, std::uint32_t id, const Args &args) {
             server.postDarwin(Requests::Name::decode(args).name);
             server.reply(c, id, Requests::Empty);
         }},
        reading(server, Op::SessionDictionary, "SessionDictionary",
                [&server] { return server.sessionDictionary(); }),
        reading(server, Op::Displays, "Displays", [&server] { return displaysMarkingMain(server); }),
        reading(server, Op::Status, "Status", [&server] { return SessionCommands::status(server); }),
        {Op::Log, "Log", "{subsystem?, category?, level?, message?}", false,
         [&server](Connection &c, std::uint32_t, const Args &args) {
             // No reply goes out, so a client must not wait for one. The pid comes from the
             // connection, not from the arguments.
             const auto r = Requests::Log::decode(args);
             server.log().write(c.pid, r.subsystem, r.category, r.level, r.message);
         }},
        {Op::Control, "Control", "{argv}", false,
         [&server](Connection &c, std::uint32_t id, const Args &args) {
             // An empty result means there is nothing to send now, as with log tail; the
             // connection and id are passed in so that such a command can keep track of its
             // request.
             if (auto result = server.control().run(c, id, Requests::Control::decode(args).argv))
                 server.reply(c, id, *result);
         }},
    };
}

// The store exists once the session has started, after the table is made.
std::vector<Request> preferences(Server &server) {
    return {
        {Op::PrefRead, "PrefRead", "{domain, key?}", true,
         [&server](Connection &c, std::uint32_t id, const Args &args) {
             const auto r = Requests::PrefRead::decode(args);
             // Asked for when the handler runs; taking the reference while the table is built
             // would be too early.
             Preferences &prefs = server.preferences();
             if (!r.key) {
                 server.reply(c, id, {{"value", PlistValue(prefs.domain(r.domain)).toJson()}});
                 return;
             }
             auto v = prefs.read(r.domain, *r.key);
             // A key that is not found is answered with Requests::Empty, not with a null value.
             server.reply(c, id, v ? nlohmann::json{{"value", v->toJson()}} : Requests::Empty);
         }},
        {Op::PrefWrite, "PrefWrite", "{domain, key, value?}", false,
         [&server](Connection &c, std::uint32_t id, const Args &args) {
             const auto r = Requests::PrefWrite::decode(args);
             server.writePreference(r.domain, r.key,
                                    r.value ? std::optional(PlistValue::fromJson(*r.value)) : std::nullopt);
             server.reply(c, id, Requests::Empty);
         }},
        {Op::PrefSynchronize, "PrefSynchronize", "{domain}", false,
         [&server](Connection &c, std::uint32_t id, const Args &args) {
             server.preferences().synchronize(Requests::Domain::decode(args).domain);
             server.reply(c, id, Requests::Empty);
         }},
    };
}

std::vector<Request> security(Server &server) {
    return {
        {Op::TrustCheck, "TrustCheck", "{prompt?}", false,
         [&server](Connection &c, std::uint32_t id, const Args &args) {
             // Trust is read once, so the reply tells the state before the prompt. Each untrusted
             // request that asks for a prompt adds its own record, so two requests from one pid
             // add two.
             const bool trusted = server.isTrusted(c.pid);
             if (Requests::TrustCheck::decode(args).prompt && !trusted) {
                 server.trustPrompts().push_back(
                     {{"pid", c.pid}, {"time", Event::now()}, {"bundleId", server.bundleIdOf(c.pid)}});
                 server.log().server("Accessibility prompt shown for pid " + std::to_string(c.pid));
             }
             server.reply(c, id, {{"trusted", trusted}});
         }},
        {Op::SecureInput, "SecureInput", "{enabled}", false,
         [&server](Connection &c, std::uint32_t id, const Args &args) {
             server.secureInput().hold(c, Requests::SecureInput::decode(args).enabled);
             server.reply(c, id, Requests::Empty);
         }},
        reading(server, Op::SecureInputState, "SecureInputState",
                [&server] {
                    return nlohmann::json{{"enabled", server.secureInput().active()}};
                }),
        {Op::ActivityBegin, "ActivityBegin", "{options, reason}", false,
         [&server](Connection &c, std::uint32_t id, const Args &args) {
             auto r = Requests::ActivityBegin::decode(args);
             server.reply(c, id,
                          {{"token", server.activities().begin(c.pid, r.options, std::move(r.reason))}});
         }},
        {Op::ActivityEnd, "ActivityEnd", "{token}", false,
         [&server](Connection &c, std::uint32_t id, const Args &args) {
             server.activities().end(c.pid, Requests::ActivityEnd::decode(args).token);
             server.reply(c, id, Requests::Empty);
         }},
    };
}

nlohmann::json osVersion(Server &server) {
    int major = 0, minor = 0, patch = 0;
    // Missing parts keep their zero: "14.2" gives 14, 2 and 0. The entry must be a string, since
    // get<std::string> throws on another JSON type.
    std::sscanf(server.config().json()["osVersion"].get<std::string>().c_str(), "%d.%d.%d", &major, &minor,
                &patch);
    return {{"major", major}, {"minor", minor}, {"patch", patch}};
}

// cfg is const, and the const operator[] of nlohmann::json cannot create a missing key, so all
// five entries must exist in the configuration. AppleLanguages goes out as preferredLanguages, the
// alias that settings set accepts.
nlohmann::json settings(Server &server) {
    const auto &cfg = server.config().json();
    return {{"doubleClickInterval", cfg["doubleClickInterval"]},
            {"reduceMotion", cfg["reduceMotion"]},
            {"appearance", cfg["appearance"]},
            {"preferredLanguages", cfg["AppleLanguages"]},
            {"voiceOver", cfg["voiceOver"]}};
}

std::vector<Request> system(Server &server) {
    return {
        reading(server, Op::OSVersion, "OSVersion", [&server] { return osVersion(server); }),
        reading(server, Op::Settings, "Settings", [&server] { return settings(server); }),
        {Op::LayoutTranslate, "LayoutTranslate", "{code, down?, modifiers?, deadKeyState?}", true,
         [&server](Connection &c, std::uint32_t id, const Args &args) {
             const auto r = Requests::LayoutTranslate::decode(args);
             auto t = server.layout().translate(r.code, r.down, r.modifiers, r.deadKeyState);
             // Sent as numbers, since a JSON string must be valid UTF-8 and a single unit need not
             // be: "a" goes out as [97]. The new deadKeyState is returned as well, for the client
             // to pass with its next request.
             std::vector<std::uint16_t> units(t.characters.begin(), t.characters.end());
             server.reply(c, id,
                          {{"status", t.status}, {"characters", units}, {"deadKeyState", t.deadKeyState}});
         }},
        reading(server, Op::Layout, "Layout",
                [&server] {
                    const SessionKeyboardLayout &layout = server.layout();
                    return nlohmann::json{{"id", layout.id()},
                                          {"name", layout.name()},
                                          {"asciiCapable", layout.id() != "none"}};
                }),
    };
}

} // namespace

std::vector<Request> requests(Server &server) {
    std::vector<Request> all = notificationsRequests(server);
    // These run while the table is made, so they may build handlers but not use what exists only
    // once the session has started. The listed functions must share one signature, or the braced
    // list has no single type.
    for (auto *part : {&preferences, &security, &system})
        for (auto &request : part(server))
            all.push_back(std::move(request));
    return all;
}

} // namespace SimDesktop::SessionRequests
