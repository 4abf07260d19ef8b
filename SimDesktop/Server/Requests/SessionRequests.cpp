/*
 * Builds the request entries for the session's own state, from notifications and displays to
 * preferences, the pasteboard, trust and the keyboard layout. Four groups share one signature and
 * a fifth also takes Control; requests joins them into one list. The handlers keep references and
 * read the session when they run, not when the list is made, so the objects passed in must outlive
 * the table. A decoder that throws leaves the reply to the server, which answers with a matching
 * error.
 */
#include "SimDesktop/Server/Requests/SessionRequests.h"

#include "SimDesktop/Server/Commands/SessionCommands.h"

#include "SimDesktop/Protocol/Pasteboard.h"
#include "SimDesktop/Server/Commands/Control.h"
#include "SimDesktop/Server/Loop/Connections.h"
#include "SimDesktop/Server/Model/Apps.h"
#include "SimDesktop/Server/Model/Session.h"
#include "SimDesktop/Server/Requests/RequestMessages.h"

#include <algorithm>
#include <cstdio>

namespace SimDesktop::SessionRequests {

namespace {

using Args = nlohmann::json;

// A request that only answers with a value of the session.
Request reading(Connections &connections, Op op, const char *name, std::function<nlohmann::json()> value) {
    // value is captured by copy, since the caller's lambda is a temporary gone before the first
    // request. It runs anew for each request, so the answer shows the state at that moment.
    return {op, name, "{}", true, [&connections, value](Connection &c, std::uint32_t id, const Args &) {
                connections.reply(c, id, value());
            }};
}

// The displays, the one holding most of the front application's key window marked "main" (the
// system's main screen); none is marked without a key window.
nlohmann::json displaysMarkingMain(Session &session) {
    nlohmann::json list = session.displays.list();
    Apps &apps = session.apps;
    const WindowEntry *key = apps.front() ? apps.keyWindow(apps.front()) : nullptr;
    if (!key)
        return list;
    nlohmann::json *main = nullptr;
    double most = 0;
    for (auto &d : list) {
        const auto &f = d["cgFrame"];
        const double x = f[0], y = f[1], w = f[2], h = f[3];
        // Width and height of the overlap; a negative value means the two lie apart on that axis.
        // With displays spanning x 0 to 1440 and 1440 to 3360, a window from 1000 to 2000 has
        // across 440 on the first and 560 on the second, so at equal down the second is main.
        const double across = std::min(x + w, key->x + key->width) - std::max(x, key->x);
        const double down = std::min(y + h, key->y + key->height) - std::max(y, key->y);
        // Both must be positive, since two negative lengths would multiply to a positive area. The
        // strict comparison lets the earlier display win a tie.
        if (across > 0 && down > 0 && across * down > most) {
            most = across * down;
            main = &d;
        }
    }
    // A key window lying outside the displays leaves this null and the list unmarked.
    if (main)
        (*main)["main"] = true;
    return list;
}

std::vector<Request> notificationsRequests(Session &session, Connections &connections, Control &control) {
    return {
        {Op::Hello, "Hello", "{version, role, bundleId?}", true,
         [&connections](Connection &c, std::uint32_t id, const Args &) {
             // The first handshake is taken by the server before the table is consulted, so one
             // arriving here is a repeat.
             connections.fail(c, id, ErrorCode::BadRequest, "already greeted");
         }},
        {Op::ObserveDarwin, "ObserveDarwin", "{name}", false,
         [&connections](Connection &c, std::uint32_t id, const Args &args) {
             c.darwinNames.insert(Requests::Name::decode(args).name);
             connections.reply(c, id, Requests::Empty);
         }},
        {Op::UnobserveDarwin, "UnobserveDarwin", "{name}", false,
         [&connections](Connection &c, std::uint32_t id, const Args &args) {
             c.darwinNames.erase(Requests::Name::decode(args).name);
             connections.reply(c, id, Requests::Empty);
         }},
        {Op::ObserveWorkspace, "ObserveWorkspace", "{}", false,
         [&connections](Connection &c, std::uint32_t id, const Args &) {
             c.observesWorkspace = true;
             connections.reply(c, id, Requests::Empty);
         }},
        {Op::PostDarwin, "PostDarwin", "{name}", false,
         [&connections](Connection &c, std::uint32_t id, const Args &args) {
             connections.postDarwin(Requests::Name::decode(args).name);
             connections.reply(c, id, Requests::Empty);
         }},
        reading(connections, Op::SessionDictionary, "SessionDictionary",
                [&session] { return session.dictionary; }),
        reading(connections, Op::Displays, "Displays", [&session] { return displaysMarkingMain(session); }),
        reading(connections, Op::Status, "Status",
                [&session, &connections] { return SessionCommands::status(session, connections); }),
        {Op::Log, "Log", "{subsystem?, category?, level?, message?}", false,
         [&session](Connection &c, std::uint32_t, const Args &args) {
             // No reply is sent on success, so a client must not wait for one; arguments that fail
             // to decode are still answered with an error by the server.
             const auto r = Requests::Log::decode(args);
             session.log.write(c.pid, r.subsystem, r.category, r.level, r.message);
         }},
        {Op::Control, "Control", "{argv}", false,
         [&connections, &control](Connection &c, std::uint32_t id, const Args &args) {
             // Without a result nothing is sent here; run was given the connection and id, which a
             // later reply needs.
             if (auto result = control.run(c, id, Requests::Control::decode(args).argv))
                 connections.reply(c, id, *result);
         }},
    };
}

// The store exists once the session has started, after the table is made.
std::vector<Request> preferences(Session &session, Connections &connections) {
    return {
        {Op::PrefRead, "PrefRead", "{domain, key?}", true,
         [&session, &connections](Connection &c, std::uint32_t id, const Args &args) {
             const auto r = Requests::PrefRead::decode(args);
             Preferences &prefs = session.preferences;
             if (!r.key) {
                 connections.reply(c, id, {{"value", PlistValue(prefs.domain(r.domain)).toJson()}});
                 return;
             }
             auto v = prefs.read(r.domain, *r.key);
             // A missing key gives an empty object, so the client can tell it from a stored value.
             connections.reply(c, id, v ? nlohmann::json{{"value", v->toJson()}} : Requests::Empty);
         }},
        {Op::PrefWrite, "PrefWrite", "{domain, key, value?}", false,
         [&session, &connections](Connection &c, std::uint32_t id, const Args &args) {
             const auto r = Requests::PrefWrite::decode(args);
             // An absent value is passed as nullopt, which deletes the key. A present one is
             // converted from JSON first, so a failed conversion throws before the write.
             session.configuration.writePreference(
                 r.domain, r.key, r.value ? std::optional(PlistValue::fromJson(*r.value)) : std::nullopt);
             connections.reply(c, id, Requests::Empty);
         }},
        {Op::PrefSynchronize, "PrefSynchronize", "{domain}", false,
         [&session, &connections](Connection &c, std::uint32_t id, const Args &args) {
             session.preferences.synchronize(Requests::Domain::decode(args).domain);
             connections.reply(c, id, Requests::Empty);
         }},
    };
}

// A paste asks with the count it knows, and the text travels only when another copy came since;
// a text longer than a frame travels in parts, each asked for by its offset and the count of its
// text, so a part is never taken from a newer text than the one being read.
std::vector<Request> pasteboard(Session &session, Connections &connections) {
    return {
        {Op::PasteboardRead, "PasteboardRead", "{changeCount?, offset?}", true,
         [&session, &connections](Connection &c, std::uint32_t id, const Args &args) {
             const Pasteboard &pasteboard = session.pasteboard;
             const auto r = Requests::PasteboardRead::decode(args);
             // An absent changeCount compares unequal to any number, so a caller that names no
             // count is given the text.
             const bool same = r.changeCount == pasteboard.changeCount();
             std::size_t offset = 0;
             // An offset sent with an outdated count is dropped: the newer text is sent from 0,
             // and the new changeCount tells the reader to start over.
             if (r.offset && same) {
                 offset = *r.offset;
                 // The offset must name an existing byte: for 10 bytes, 9 is the last accepted and
                 // 10 is refused, which also keeps substr below within range.
                 if (!pasteboard.text() || offset >= pasteboard.text()->size())
                     throw std::invalid_argument("bad arguments: \"offset\" is past the end of the text");
             }
             nlohmann::json answer = {{"changeCount", pasteboard.changeCount()}};
             // With the current count at 7, a caller knowing 7 and giving no offset gets the count
             // alone, one knowing 6 gets the text from 0, and one knowing 7 with offset 4096 gets
             // the part from there.
             if (pasteboard.text() && (!same || r.offset)) {
                 const std::string &text = *pasteboard.text();
                 answer["offset"] = offset;
                 answer["size"] = text.size();
                 // pasteboardPartEnd gives an end position and not a length, hence the
                 // subtraction. size above is that of the whole text, so the reader knows when it
                 // has the last part.
                 answer["text"] = text.substr(offset, pasteboardPartEnd(text, offset) - offset);
             }
             connections.reply(c, id, answer);
         }},
        {Op::PasteboardWrite, "PasteboardWrite", "{text?} | {size, part} | {part} | {refusedBytes}", false,
         [&session, &connections](Connection &c, std::uint32_t id, const Args &args) {
             auto w = Requests::PasteboardWrite::decode(args);
             Pasteboard &pasteboard = session.pasteboard;
             std::optional<std::uint64_t> count;
             // The order of the tests matters: the first message of a copy in parts carries both
             // size and part, so size is looked at before part. With none of the three set the
             // text is written whole, or the pasteboard emptied when text is absent.
             if (w.refusedBytes)
                 count = pasteboard.refuse(*w.refusedBytes, c.pid);
             else if (w.size)
                 count = pasteboard.begin(c.token, *w.size, *w.part, c.pid);
             else if (w.part)
                 count = pasteboard.append(c.token, *w.part);
             else
                 count = pasteboard.write(std::move(w.text), c.pid);
             // When the chosen call gives no count, the sender is told what has been received from
             // its connection instead.
             connections.reply(c, id,
                               count ? nlohmann::json{{"changeCount", *count}}
                                     : nlohmann::json{{"received", pasteboard.received(c.token)}});
         }},
    };
}

std::vector<Request> security(Session &session, Connections &connections) {
    return {
        {Op::TrustCheck, "TrustCheck", "{prompt?}", false,
         [&session, &connections](Connection &c, std::uint32_t id, const Args &args) {
             const bool trusted = session.trust.isTrusted(c.pid);
             if (Requests::TrustCheck::decode(args).prompt && !trusted) {
                 // A prompt is recorded only for an untrusted caller that asked for one; nothing
                 // waits for an answer, and the reply still says false.
                 session.trust.prompts().push_back(
                     {{"pid", c.pid}, {"time", Event::now()}, {"bundleId", session.apps.bundleIdOf(c.pid)}});
                 session.log.server("Accessibility prompt shown for pid " + std::to_string(c.pid));
             }
             connections.reply(c, id, {{"trusted", trusted}});
         }},
        {Op::SecureInput, "SecureInput", "{enabled}", false,
         [&session, &connections](Connection &c, std::uint32_t id, const Args &args) {
             session.secureInput.hold(c, Requests::SecureInput::decode(args).enabled);
             connections.reply(c, id, Requests::Empty);
         }},
        reading(connections, Op::SecureInputState, "SecureInputState",
                [&session] {
                    return nlohmann::json{{"enabled", session.secureInput.active()}};
                }),
        {Op::ActivityBegin, "ActivityBegin", "{options, reason}", false,
         [&session, &connections](Connection &c, std::uint32_t id, const Args &args) {
             auto r = Requests::ActivityBegin::decode(args);
             // Begun under the pid, so the server can end what is left when the process's
             // application connection closes.
             connections.reply(c, id,
                               {{"token", session.activities.begin(c.pid, r.options, std::move(r.reason))}});
         }},
        {Op::ActivityEnd, "ActivityEnd", "{token}", false,
         [&session, &connections](Connection &c, std::uint32_t id, const Args &args) {
             session.activities.end(c.pid, Requests::ActivityEnd::decode(args).token);
             connections.reply(c, id, Requests::Empty);
         }},
    };
}

nlohmann::json osVersion(Session &session) {
    int major = 0, minor = 0, patch = 0;
    // Parts the text lacks keep their 0, as sscanf stops at the first mismatch: "14.2" gives 14, 2
    // and 0.
    std::sscanf(session.config.json()["osVersion"].get<std::string>().c_str(), "%d.%d.%d", &major, &minor,
                &patch);
    return {{"major", major}, {"minor", minor}, {"patch", patch}};
}

nlohmann::json settings(Session &session) {
    const auto &cfg = session.config.json();
    return {{"doubleClickInterval", cfg["doubleClickInterval"]},
            {"reduceMotion", cfg["reduceMotion"]},
            {"appearance", cfg["appearance"]},
            {"preferredLanguages", cfg["AppleLanguages"]},
            {"voiceOver", cfg["voiceOver"]}};
}

std::vector<Request> system(Session &session, Connections &connections) {
    return {
        reading(connections, Op::OSVersion, "OSVersion", [&session] { return osVersion(session); }),
        reading(connections, Op::Settings, "Settings", [&session] { return settings(session); }),
        {Op::LayoutTranslate, "LayoutTranslate", "{code, down?, modifiers?, deadKeyState?}", true,
         [&session, &connections](Connection &c, std::uint32_t id, const Args &args) {
             const auto r = Requests::LayoutTranslate::decode(args);
             auto t = session.layout.translate(r.code, r.down, r.modifiers, r.deadKeyState);
             // The characters go out as an array of 16-bit numbers and not as a JSON string, which
             // must be UTF-8 and could not hold half a surrogate pair; an "a" is sent as 97.
             std::vector<std::uint16_t> units(t.characters.begin(), t.characters.end());
             connections.reply(
                 c, id, {{"status", t.status}, {"characters", units}, {"deadKeyState", t.deadKeyState}});
         }},
        reading(connections, Op::Layout, "Layout",
                [&session] {
                    const SessionKeyboardLayout &layout = session.layout;
                    return nlohmann::json{{"id", layout.id()},
                                          {"name", layout.name()},
                                          {"asciiCapable", layout.id() != "none"}};
                }),
    };
}

} // namespace

std::vector<Request> requests(Session &session, Connections &connections, Control &control) {
    std::vector<Request> all = notificationsRequests(session, connections, control);
    // These four share a signature, so one loop can call them through pointers. part returns a
    // temporary vector that lives until the inner loop ends, so its requests can be moved out.
    for (auto *part : {&preferences, &pasteboard, &security, &system})
        for (auto &request : part(session, connections))
            all.push_back(std::move(request));
    return all;
}

} // namespace SimDesktop::SessionRequests
