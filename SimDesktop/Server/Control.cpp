#include "SimDesktop/Server/Control.h"

#include "SimDesktop/Server/CommandArguments.h"
#include "SimDesktop/Server/Icons.h"
#include "SimDesktop/Server/Multitouch.h"
#include "SimDesktop/Server/Server.h"
#include "SimDesktop/Server/SystemTools.h"

#include "SimDesktop/Protocol/Bundle.h"

#include <algorithm>
#include <cmath>
#include <csignal>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>

namespace SimDesktop {

namespace {

using namespace CommandArguments;

// Commands that only read state; everything else needs the control socket.
const std::set<std::string> ReadOnly = {"status", "apps", "front", "taps", "displays", "windows", "deliveries",
                                        "opens", "activities", "media", "log-tail", "grabs"};

bool isFunctionKey(std::uint32_t code) {
    static const std::set<std::uint32_t> codes = {122, 120, 99, 118, 96, 97, 98, 100, 101, 109, 103, 111,
                                                  105, 107, 113, 106, 64, 79, 80, 90};
    return codes.count(code) > 0;
}

} // namespace

Control::Control(Server &server)
    : server_(server), tools_(std::make_shared<SystemTools>(server)), multitouch_(std::make_shared<Multitouch>(server)) {}

SystemTools &Control::tools() { return *tools_; }

pid_t Control::pidOf(const std::string &who) {
    if (!who.empty() && std::isdigit(static_cast<unsigned char>(who[0])))
        return static_cast<pid_t>(number(who, 0));
    for (const auto &a : server_.apps().all())
        if (a.bundleId == who)
            return a.pid;
    throw std::out_of_range("no running application " + who);
}

std::optional<nlohmann::json> Control::run(Connection &c, std::uint32_t requestId, const Args &argv) {
    if (argv.empty())
        usage("simdesk <command> …");
    const std::string &cmd = argv[0];
    std::string name = cmd == "log" && argv.size() > 1 && argv[1] == "tail" ? "log-tail" : cmd;
    bool readOnly = ReadOnly.count(name) || (cmd == "config" && argv.size() > 1 && argv[1] == "get") ||
                    (cmd == "trust" && (argv.size() == 1 || argv[1] == "list" || argv[1] == "prompts")) ||
                    (cmd == "secure-input" && argv.size() == 1) ||
                    (cmd == "defaults" && argv.size() > 1 && argv[1] == "read") || SystemTools::forTools(c, argv) ||
                    Multitouch::forApps(c, argv);
    if (!readOnly && !(c.onControlSocket && c.role == Connection::Role::Control))
        throw std::domain_error("\"" + cmd + "\" is only available on the control socket");
    Router &router = server_.router();
    Apps &apps = server_.apps();
    const nlohmann::json ok = {{"ok", true}};

    if (cmd == "status")
        return server_.status();
    if (cmd == "shutdown") {
        server_.requestShutdown();
        return ok;
    }
    if (cmd == "config") {
        const std::string &sub = at(argv, 1, "config get [key] | config set <key> <json>");
        if (sub == "get")
            return server_.config().get(argv.size() > 2 ? argv[2] : "");
        if (sub == "set") {
            const std::string &value = at(argv, 3, "config set <key> <json>");
            nlohmann::json v = nlohmann::json::parse(value, nullptr, false);
            if (v.is_discarded())
                v = value; // a bare word is a string
            server_.config().set(at(argv, 2, "config set <key> <json>"), v);
            server_.applyConfig();
            if (argv[2] == "appearance")
                server_.broadcastNotice({{"name", "appearanceChanged"}, {"appearance", v}}, true);
            if (argv[2].rfind("displays", 0) == 0 || argv[2].rfind("dock", 0) == 0 || argv[2] == "menuBarHeight") {
                server_.mirrorDockPreferences();
                server_.broadcastNotice({{"name", "screensChanged"}});
            }
            return ok;
        }
        usage("config get [key] | config set <key> <json>");
    }
    if (cmd == "session") {
        const std::string &sub = at(argv, 1, "session lock|unlock");
        if (sub != "lock" && sub != "unlock")
            usage("session lock|unlock");
        server_.sessionDictionary()["CGSSessionScreenIsLocked"] = sub == "lock";
        // A locked screen resigns the session (open panels close); unlocking makes it active again.
        server_.broadcastWorkspace(sub == "lock" ? "sessionDidResignActive" : "sessionDidBecomeActive", nullptr);
        return ok;
    }
    if (cmd == "notify") {
        const std::string &sub = at(argv, 1, "notify post <name> | wake | session resign|activate | space-change");
        if (sub == "post") {
            server_.postDarwin(at(argv, 2, "notify post <name>"));
            return ok;
        }
        std::string name;
        if (sub == "wake")
            name = "didWake";
        else if (sub == "space-change")
            name = "activeSpaceDidChange";
        else if (sub == "session") {
            const std::string &what = at(argv, 2, "notify session resign|activate");
            name = what == "resign" ? "sessionDidResignActive" : what == "activate" ? "sessionDidBecomeActive" : "";
        }
        if (name.empty())
            usage("notify post <name> | wake | session resign|activate | space-change");
        server_.broadcastWorkspace(name, nullptr);
        return ok;
    }

    // ---- input ----
    if (cmd == "key")
        return key(argv);
    if (cmd == "type") {
        const std::string &text = at(argv, 1, "type <text>");
        for (unsigned char ch : text) {
            std::uint32_t code = 0;
            bool shift = false;
            if (!server_.layout().keyFor(ch, code, shift))
                throw std::invalid_argument(std::string("the layout has no key for '") + char(ch) + "'");
            if (shift)
                injectKey(56, true);
            injectKey(code, true);
            injectKey(code, false);
            if (shift)
                injectKey(56, false);
        }
        return ok;
    }
    if (cmd == "fn") {
        const std::string &sub = at(argv, 1, "fn down|up [--companion]");
        if (sub != "down" && sub != "up")
            usage("fn down|up [--companion]");
        fn(sub == "down");
        if (hasFlag(argv, "--companion")) {
            companion(c, requestId);
            return std::nullopt;
        }
        return ok;
    }
    if (cmd == "mouse")
        return mouse(argv);
    if (cmd == "drag")
        return server_.drag().command(c, requestId, argv);
    if (cmd == "scroll")
        return scroll(argv);
    if (cmd == "pointer") {
        if (argv.size() >= 3)
            router.setPointer({real(argv[1]), real(argv[2])});
        return nlohmann::json{{"x", router.pointer().x}, {"y", router.pointer().y}};
    }
    if (cmd == "modifiers") {
        if (argv.size() >= 2 && argv[1] == "clear")
            router.forceModifiers(std::nullopt);
        else if (argv.size() >= 3 && argv[1] == "force")
            router.forceModifiers(static_cast<std::uint64_t>(number(argv[2], 0)));
        else if (argv.size() > 1)
            usage("modifiers [force <flags>|clear]");
        return nlohmann::json{{"hid", router.hidFlags()}, {"combined", router.combinedFlags()}};
    }
    if (cmd == "log") {
        const std::string &sub = at(argv, 1, "log deliveries on|off | log tail [--category c] [-n N]");
        if (sub == "deliveries") {
            const std::string &v = at(argv, 2, "log deliveries on|off");
            router.setDeliveryLog(v == "on");
            return ok;
        }
        if (sub == "tail") {
            auto category = option(argv, "--category");
            long n = option(argv, "-n") ? number(*option(argv, "-n"), 0) : 50;
            std::ifstream in(server_.log().path());
            std::vector<std::string> lines;
            std::string line;
            while (std::getline(in, line)) {
                if (category) {
                    // time time pid subsystem category …
                    std::istringstream fields(line);
                    std::string d, t, pid, subsystem, cat;
                    fields >> d >> t >> pid >> subsystem >> cat;
                    if (cat != *category)
                        continue;
                }
                lines.push_back(line);
            }
            if (static_cast<long>(lines.size()) > n)
                lines.erase(lines.begin(), lines.end() - n);
            return nlohmann::json(lines);
        }
        usage("log deliveries on|off | log tail [--category c] [-n N]");
    }
    if (cmd == "deliveries")
        return router.deliveries(pidOf(at(argv, 1, "deliveries <pid|bundle>")));
    if (cmd == "grabs")
        return router.grabs().list();

    // ---- taps ----
    if (cmd == "taps")
        return router.list();
    if (cmd == "tap") {
        const std::string &sub = at(argv, 1, "tap fail-create|disable|invalidate …");
        if (sub == "fail-create") {
            const std::string &who = at(argv, 2, "tap fail-create <pid|bundle|*> [n]");
            router.failNextTapCreations(who, argv.size() > 3 ? static_cast<int>(number(argv[3], 0)) : 1);
            return ok;
        }
        std::vector<std::uint32_t> ids;
        const std::string &target = argv.back();
        if (argv.size() < 3)
            usage("tap disable [--user-input|--timeout] <id|pid> | tap invalidate <id|pid>");
        long n = number(target, 0);
        if (router.tap(static_cast<std::uint32_t>(n)))
            ids.push_back(static_cast<std::uint32_t>(n));
        else
            for (const auto &t : router.list())
                if (t["tappingProcess"] == n)
                    ids.push_back(t["eventTapID"].get<std::uint32_t>());
        if (ids.empty())
            throw std::out_of_range("no tap " + target);
        for (auto id : ids) {
            if (sub == "disable")
                router.disable(id, hasFlag(argv, "--user-input") ? EventType::TapDisabledByUserInput
                                                                 : EventType::TapDisabledByTimeout);
            else if (sub == "invalidate")
                router.invalidate(id, true);
            else
                usage("tap fail-create|disable|invalidate …");
        }
        return ok;
    }
    if (cmd == "taplist") {
        if (at(argv, 1, "taplist fail [n]") != "fail")
            usage("taplist fail [n]");
        router.failNextTapLists(argv.size() > 2 ? static_cast<int>(number(argv[2], 0)) : 1);
        return ok;
    }

    // ---- apps ----
    if (cmd == "apps") {
        nlohmann::json out = nlohmann::json::array();
        for (const auto &a : apps.all())
            out.push_back(apps.record(a));
        return out;
    }
    if (cmd == "front")
        return apps.frontRecord();
    if (cmd == "activate")
        return nlohmann::json{{"accepted", apps.requestActivation(pidOf(at(argv, 1, "activate <pid|bundle>")), true)}};
    if (cmd == "hide")
        return nlohmann::json{{"accepted", apps.hide(pidOf(at(argv, 1, "hide <pid|bundle>")))}};
    if (cmd == "unhide")
        return nlohmann::json{{"accepted", apps.unhide(pidOf(at(argv, 1, "unhide <pid|bundle>")))}};
    if (cmd == "quit")
        return nlohmann::json{{"accepted", apps.terminate(pidOf(at(argv, 1, "quit <pid|bundle>")))}};
    if (cmd == "kill")
        return nlohmann::json{{"accepted", apps.forceTerminate(pidOf(at(argv, 1, "kill <pid|bundle>")))}};
    if (cmd == "client") {
        // What a program sees when the desktop goes away under it, without ending the session.
        if (at(argv, 1, "client drop <pid|bundle>") != "drop")
            usage("client drop <pid|bundle>");
        Connection *app = server_.appConnection(pidOf(at(argv, 2, "client drop <pid|bundle>")));
        if (!app)
            throw std::out_of_range("no application connection for " + argv[2]);
        server_.closeConnection(*app, "dropped by the control tool");
        return ok;
    }
    if (cmd == "exit-delay") {
        apps.setExitDelay(at(argv, 1, "exit-delay <pid|bundle> <ms>"),
                          static_cast<int>(number(at(argv, 2, "exit-delay <pid|bundle> <ms>"), 0)));
        return ok;
    }
    if (cmd == "launch") {
        const std::string &first = at(argv, 1, "launch <bundle path|bundle id> [--new] [--background] | launch fail|neither [n] | launch delay <ms>");
        if (first == "fail" || first == "neither") {
            apps.setLaunchHook(first, argv.size() > 2 ? static_cast<int>(number(argv[2], 0)) : 1, 0);
            return ok;
        }
        if (first == "delay") {
            apps.setLaunchHook("delay", 1, static_cast<int>(number(at(argv, 2, "launch delay <ms>"), 0)));
            return ok;
        }
        // A bundle identifier is looked up among the session's bundles, as a person would name the app.
        std::string bundlePath = first;
        if (first.find('/') == std::string::npos) {
            const auto found = apps.lookupBundle(first);
            if (!found)
                throw std::invalid_argument("no application with the identifier " + first);
            bundlePath = found->string();
        }
        apps.launch(c, requestId,
                    {{"bundlePath", bundlePath},
                     {"activates", !hasFlag(argv, "--background")},
                     {"createsNewInstance", hasFlag(argv, "--new")}});
        return std::nullopt;
    }
    if (cmd == "app") {
        const std::string &sub = at(argv, 1, "app policy <pid|bundle> activate=…|hide=… | app stop-stand-in|start-stand-in finder");
        if (sub == "policy") {
            const std::string &who = at(argv, 2, "app policy <pid|bundle> activate=…|hide=…");
            for (std::size_t i = 3; i < argv.size(); ++i) {
                auto eq = argv[i].find('=');
                if (eq == std::string::npos)
                    usage("app policy <pid|bundle> activate=…|hide=…");
                std::string key = argv[i].substr(0, eq);
                std::string value = argv[i].substr(eq + 1);
                if (value == "accept-after" && i + 1 < argv.size())
                    value += " " + argv[++i];
                apps.setPolicyRule(who, key, value);
            }
            return ok;
        }
        if (sub == "stop-stand-in") {
            apps.stopStandIn(at(argv, 2, "app stop-stand-in finder"));
            return ok;
        }
        if (sub == "start-stand-in") {
            apps.startStandIn(at(argv, 2, "app start-stand-in finder"));
            return ok;
        }
        usage("app policy … | app stop-stand-in|start-stand-in finder");
    }
    if (cmd == "dock")
        return server_.dock().control(c, requestId, argv);
    if (cmd == "ls") {
        if (at(argv, 1, "ls register <bundle path>") != "register")
            usage("ls register <bundle path>");
        Bundle::open(at(argv, 2, "ls register <bundle path>"), false);
        apps.registerBundle(argv[2]);
        return ok;
    }
    if (cmd == "icon")
        return Icons(server_.root()).forFile(at(argv, 1, "icon <path>"));
    if (cmd == "opens")
        return apps.opens();
    if (cmd == "open") {
        const std::string &first = at(argv, 1, "open <url> | open fail <prefix>");
        if (first == "fail") {
            apps.failOpens(at(argv, 2, "open fail <prefix>"));
            return ok;
        }
        return nlohmann::json{{"opened", apps.open(first, hasFlag(argv, "-R"), c.pid)}};
    }
    if (cmd == "windows")
        return apps.windowList(argv.size() > 1 ? std::optional<pid_t>(pidOf(argv[1])) : std::nullopt);

    // ---- other ----
    if (cmd == "displays")
        return server_.displays().list();
    if (cmd == "display")
        return display(argv);
    if (cmd == "trust")
        return trust(argv);
    if (cmd == "secure-input") {
        if (argv.size() > 1) {
            const char *text = "secure-input [on|off --as <pid>]";
            const std::string &state = argv[1];
            auto as = option(argv, "--as");
            if ((state != "on" && state != "off") || !as)
                usage(text);
            server_.holdSecureInputFor(static_cast<pid_t>(number(*as, 0)), state == "on");
        }
        return nlohmann::json{{"enabled", server_.secureInputActive()}, {"holders", server_.secureInputHolders()}};
    }
    if (cmd == "event-create") {
        // The program creates events in-process; its platform layer counts these notices down.
        const char *text = "event-create fail <keyboard|mouse|scroll|media|any> [n]";
        if (at(argv, 1, text) != "fail")
            usage(text);
        const std::string &kind = at(argv, 2, text);
        if (!std::set<std::string>{"keyboard", "mouse", "scroll", "media", "any"}.count(kind))
            usage(text);
        server_.broadcastNotice({{"name", "eventCreateFail"}, {"kind", kind},
                                 {"count", argv.size() > 3 ? number(argv[3], 0) : 1}}, true);
        return ok;
    }
    if (cmd == "settings") {
        if (at(argv, 1, "settings set <key> <value>") != "set")
            usage("settings set <key> <value>");
        const std::string &k = at(argv, 2, "settings set <key> <value>");
        const std::string &v = at(argv, 3, "settings set <key> <value>");
        nlohmann::json value = nlohmann::json::parse(v, nullptr, false);
        if (value.is_discarded())
            value = v;
        std::string name = k == "preferredLanguages" ? "AppleLanguages" : k;
        if (!std::set<std::string>{"doubleClickInterval", "reduceMotion", "appearance", "AppleLanguages", "voiceOver"}
                 .count(name))
            throw std::invalid_argument("unknown setting " + k);
        server_.config().set(name, value);
        // Programs follow the system appearance while they run.
        if (name == "appearance")
            server_.broadcastNotice({{"name", "appearanceChanged"}, {"appearance", value}}, true);
        return ok;
    }
    if (cmd == "layout") {
        if (at(argv, 1, "layout set us|deadkeys|azerty|none") != "set")
            usage("layout set us|deadkeys|azerty|none");
        server_.config().set("layout", at(argv, 2, "layout set us|deadkeys|azerty|none"));
        server_.applyConfig();
        return ok;
    }
    if (cmd == "os-version") {
        if (at(argv, 1, "os-version set <version>") != "set")
            usage("os-version set <version>");
        server_.config().set("osVersion", at(argv, 2, "os-version set <version>"));
        return ok;
    }
    if (cmd == "defaults")
        return defaults(argv);
    if (cmd == "activities")
        return server_.activities();
    if (cmd == "media")
        return router.media();
    if (auto result = tools().control(c, argv))
        return result;
    if (auto result = multitouch_->control(c, argv))
        return result;
    if (auto result = server_.windows().control(argv))
        return result;
    if (auto result = server_.loginItems().control(argv))
        return result;
    if (auto result = server_.statusItems().control(argv))
        return result;
    throw std::invalid_argument("unknown command \"" + cmd + "\"");
}

// ---- injection ----

void Control::injectKey(std::uint32_t code, bool down, bool repeat) {
    code = tools().hid().mapKey(code);
    Router &router = server_.router();
    std::uint64_t flags = router.hidFlags();
    Event e;
    e.timestamp = Event::now();
    e.location = router.pointer();
    e.setIntegerField(EventField::KeyboardKeycode, code);
    e.setIntegerField(EventField::SourceUserData, 0);
    if (code == KeyCode::CapsLock) {
        if (!down)
            return; // Caps Lock toggles on press
        capsLocked_ = !capsLocked_;
        flags = capsLocked_ ? (flags | EventFlag::AlphaShift) : (flags & ~EventFlag::AlphaShift);
        router.setHidFlags(flags);
        e.type = EventType::FlagsChanged;
        e.flags = flags | EventFlag::NonCoalesced;
    } else if (std::uint64_t flag = modifierFlagOfKey(code)) {
        flags = down ? (flags | flag) : (flags & ~flag);
        router.setHidFlags(flags);
        e.type = EventType::FlagsChanged;
        e.flags = flags | EventFlag::NonCoalesced;
    } else {
        e.type = down ? EventType::KeyDown : EventType::KeyUp;
        e.flags = flags | EventFlag::NonCoalesced;
        e.setIntegerField(EventField::KeyboardAutorepeat, repeat ? 1 : 0);
        if (server_.config().json()["fnKeysAddFlags"].get<bool>()) {
            if (code >= KeyCode::LeftArrow && code <= KeyCode::UpArrow)
                e.flags |= EventFlag::NumericPad | EventFlag::SecondaryFn;
            else if (isFunctionKey(code))
                e.flags |= EventFlag::SecondaryFn;
        }
    }
    router.inject(std::move(e));
}

void Control::fn(bool down) { injectKey(KeyCode::Function, down); }

void Control::hold(std::uint32_t code, double seconds) {
    pressKey(code, true);
    server_.after(std::chrono::milliseconds(static_cast<long>(seconds * 1000)), [this, code] {
        if (heldKeys_.count(code)) // not released by hand meanwhile
            releaseKey(code);
    });
}

// Like a keyboard: the last key pressed repeats while it is held, after the session's delay and
// then at its interval; modifier keys never repeat. A sender that repeats by itself (the viewer
// passes the host's repeats on) sends the same key down again: that is a repeat, and from then on
// the sender drives the repeats.
void Control::pressKey(std::uint32_t code, bool autorepeat) {
    const bool modifier = code == KeyCode::CapsLock || modifierFlagOfKey(tools().hid().mapKey(code));
    if (modifier) {
        heldKeys_.insert(code);
        injectKey(code, true);
        return;
    }
    const bool again = heldKeys_.count(code) > 0;
    stopRepeat();
    heldKeys_.insert(code);
    injectKey(code, true, again);
    if (autorepeat && !again)
        scheduleRepeat(code, server_.config().json()["autorepeat"]["delay"].get<double>());
}

void Control::releaseKey(std::uint32_t code) {
    if (repeating_ == code)
        stopRepeat();
    heldKeys_.erase(code);
    injectKey(code, false);
}

void Control::scheduleRepeat(std::uint32_t code, double seconds) {
    repeating_ = code;
    auto delay = std::chrono::milliseconds(std::max(1L, std::lround(seconds * 1000)));
    repeatTimer_ = server_.after(delay, [this, code] {
        repeatTimer_ = 0;
        if (repeating_ != code)
            return;
        injectKey(code, true, true);
        scheduleRepeat(code, server_.config().json()["autorepeat"]["interval"].get<double>());
    });
}

void Control::stopRepeat() {
    if (repeatTimer_)
        server_.cancel(repeatTimer_);
    repeatTimer_ = 0;
    repeating_.reset();
}

// The Globe key events a keyboard sends with a Fn change, a little later, within the time the
// program's tap watches for them; the command answers once they are in.
void Control::companion(Connection &c, std::uint32_t requestId) {
    const std::uint64_t token = c.token;
    server_.after(CompanionStep, [this] { injectKey(KeyCode::FnCompanion, true); });
    server_.after(2 * CompanionStep, [this, token, requestId] {
        injectKey(KeyCode::FnCompanion, false);
        if (Connection *to = server_.connection(token))
            server_.reply(*to, requestId, {{"ok", true}});
    });
}

nlohmann::json Control::key(const Args &a) {
    const char *text = "key down|up|press <code> [--repeats n] | key hold <code> <seconds>";
    const std::string &sub = at(a, 1, text);
    std::uint32_t code = static_cast<std::uint32_t>(number(at(a, 2, text), 0));
    if (code > 255)
        throw std::invalid_argument("key codes are 0–255");
    long repeats = option(a, "--repeats") ? number(*option(a, "--repeats"), 0) : 0;
    if (sub == "hold") {
        hold(code, real(at(a, 3, text)));
    } else if (sub == "down" || sub == "press") {
        // Counted repeats replace the timed ones, so a test gets exactly what it asked for.
        pressKey(code, sub == "down" && !option(a, "--repeats"));
        for (long i = 0; i < repeats; ++i)
            injectKey(code, true, true);
        if (sub == "press")
            releaseKey(code);
    } else if (sub == "up") {
        releaseKey(code);
    } else
        usage(text);
    return {{"ok", true}};
}

void Control::injectMouse(std::uint32_t type, std::uint32_t button) {
    Router &router = server_.router();
    Event e = Event::mouse(type, router.pointer(), button);
    e.flags = router.hidFlags() | EventFlag::NonCoalesced;
    if (type == EventType::LeftMouseDown || type == EventType::RightMouseDown || type == EventType::OtherMouseDown) {
        std::uint64_t now = Event::now();
        double interval = server_.config().json()["doubleClickInterval"].get<double>();
        clickCount_ = (lastClickTime_ && double(now - lastClickTime_) / 1e9 <= interval) ? clickCount_ + 1 : 1;
        lastClickTime_ = now;
    }
    if (type != EventType::MouseMoved)
        e.setIntegerField(EventField::MouseClickState, clickCount_);
    router.inject(std::move(e));
}

nlohmann::json Control::mouse(const Args &a) {
    const char *text = "mouse move <x> <y> | mouse down|up|click left|right|other [n] | mouse drag <x,y> <x,y> …";
    const std::string &sub = at(a, 1, text);
    Router &router = server_.router();
    auto moveTo = [&](double x, double y) {
        router.setPointer({x, y});
        std::uint32_t type = EventType::MouseMoved;
        std::uint32_t button = 0;
        if (heldButtons_ & 1)
            type = EventType::LeftMouseDragged;
        else if (heldButtons_ & 2) {
            type = EventType::RightMouseDragged;
            button = 1;
        } else if (heldButtons_) {
            type = EventType::OtherMouseDragged;
            button = 2;
        }
        injectMouse(type, button);
    };
    if (sub == "move") {
        moveTo(real(at(a, 2, text)), real(at(a, 3, text)));
    } else if (sub == "down" || sub == "up" || sub == "click") {
        const std::string &which = at(a, 2, text);
        std::uint32_t button = which == "left" ? 0 : which == "right" ? 1 : which == "other" ? 2 : 99;
        if (button == 99)
            usage(text);
        if (button == 2 && a.size() > 3)
            button = static_cast<std::uint32_t>(number(a[3], 0));
        std::uint32_t down = button == 0 ? EventType::LeftMouseDown : button == 1 ? EventType::RightMouseDown : EventType::OtherMouseDown;
        std::uint32_t up = button == 0 ? EventType::LeftMouseUp : button == 1 ? EventType::RightMouseUp : EventType::OtherMouseUp;
        std::uint32_t bit = button == 0 ? 1 : button == 1 ? 2 : 4;
        if (sub != "up") {
            heldButtons_ |= bit;
            injectMouse(down, button);
        }
        if (sub != "down") {
            heldButtons_ &= ~bit;
            injectMouse(up, button);
        }
    } else if (sub == "drag") {
        if (a.size() < 4)
            usage(text);
        auto point = [&](const std::string &s) {
            auto comma = s.find(',');
            if (comma == std::string::npos)
                usage(text);
            return Point{real(s.substr(0, comma)), real(s.substr(comma + 1))};
        };
        Point start = point(a[2]);
        router.setPointer(start);
        heldButtons_ |= 1;
        injectMouse(EventType::LeftMouseDown, 0);
        for (std::size_t i = 3; i < a.size(); ++i) {
            Point p = point(a[i]);
            moveTo(p.x, p.y);
        }
        heldButtons_ &= ~1u;
        injectMouse(EventType::LeftMouseUp, 0);
    } else
        usage(text);
    return {{"x", router.pointer().x}, {"y", router.pointer().y}};
}

nlohmann::json Control::scroll(const Args &a) {
    const char *text = "scroll lines|pixels <dy> [dx] [--phase began|changed|ended|cancelled|may-begin] "
                       "[--momentum begin|continue|end] | scroll trackpad <dy> [dx] [--changes n] [--momentum n]";
    const std::string &unit = at(a, 1, text);
    if (unit == "trackpad")
        return trackpad(a);
    if (unit != "lines" && unit != "pixels")
        usage(text);
    int dy = static_cast<int>(number(at(a, 2, text), 0));
    int dx = a.size() > 3 && a[3].rfind("--", 0) != 0 ? static_cast<int>(number(a[3], 0)) : 0;
    Event e = Event::scroll(unit == "lines" ? ScrollUnit::Line : ScrollUnit::Pixel, dy, dx);
    e.location = server_.router().pointer();
    e.flags = server_.router().hidFlags() | EventFlag::NonCoalesced;
    if (auto phase = option(a, "--phase")) {
        static const std::map<std::string, std::int64_t> phases = {{"began", ScrollPhase::Began},
                                                                   {"changed", ScrollPhase::Changed},
                                                                   {"ended", ScrollPhase::Ended},
                                                                   {"cancelled", ScrollPhase::Cancelled},
                                                                   {"may-begin", ScrollPhase::MayBegin}};
        auto it = phases.find(*phase);
        if (it == phases.end())
            usage(text);
        e.setIntegerField(EventField::ScrollPhase, it->second);
    }
    if (auto momentum = option(a, "--momentum")) {
        static const std::map<std::string, std::int64_t> phases = {
            {"begin", MomentumPhase::Begin}, {"continue", MomentumPhase::Continue}, {"end", MomentumPhase::End}};
        auto it = phases.find(*momentum);
        if (it == phases.end())
            usage(text);
        e.setIntegerField(EventField::ScrollMomentumPhase, it->second);
    }
    server_.router().inject(std::move(e));
    return {{"ok", true}};
}

// Two fingers on a trackpad: began, the changes, ended, then the glide of momentum events; every
// step but the last of each phase moves by (dy, dx) points.
nlohmann::json Control::trackpad(const Args &a) {
    const char *text = "scroll trackpad <dy> [dx] [--changes n] [--momentum n]";
    int dy = static_cast<int>(number(at(a, 2, text), 0));
    int dx = a.size() > 3 && a[3].rfind("--", 0) != 0 ? static_cast<int>(number(a[3], 0)) : 0;
    long changes = option(a, "--changes") ? number(*option(a, "--changes"), 0) : 3;
    long momentum = option(a, "--momentum") ? number(*option(a, "--momentum"), 0) : 0;
    if (changes < 0 || changes > 1000 || momentum < 0 || momentum > 1000)
        throw std::invalid_argument("--changes and --momentum take 0 to 1000 steps");
    Router &router = server_.router();
    int count = 0;
    auto step = [&](int y, int x, std::int64_t phase, std::int64_t momentumPhase) {
        Event e = Event::scroll(ScrollUnit::Pixel, y, x);
        e.location = router.pointer();
        e.flags = router.hidFlags() | EventFlag::NonCoalesced;
        e.setIntegerField(EventField::ScrollPhase, phase);
        e.setIntegerField(EventField::ScrollMomentumPhase, momentumPhase);
        router.inject(std::move(e));
        ++count;
    };
    step(dy, dx, ScrollPhase::Began, 0);
    for (long i = 0; i < changes; ++i)
        step(dy, dx, ScrollPhase::Changed, 0);
    step(0, 0, ScrollPhase::Ended, 0);
    if (momentum > 0) {
        step(dy, dx, 0, MomentumPhase::Begin);
        for (long i = 0; i < momentum; ++i)
            step(dy, dx, 0, MomentumPhase::Continue);
        step(0, 0, 0, MomentumPhase::End);
    }
    return {{"events", count}};
}

// ---- displays, trust, defaults ----

nlohmann::json Control::display(const Args &a) {
    const char *text = "display add <x> <y> <w> <h> [--scale 2] [--no-uuid] [--no-builtin-flag] [--builtin] | "
                       "display remove <index> | display move <index> <x> <y> | display set <index> <key> <json>";
    const std::string &sub = at(a, 1, text);
    nlohmann::json list = server_.config().json()["displays"];
    if (sub == "add") {
        nlohmann::json d = {{"frame", {real(at(a, 2, text)), real(at(a, 3, text)), real(at(a, 4, text)), real(at(a, 5, text))}},
                            {"scale", option(a, "--scale") ? real(*option(a, "--scale")) : 1.0},
                            {"builtIn", hasFlag(a, "--builtin")}};
        std::uint32_t maxId = 0;
        for (const auto &e : list)
            maxId = std::max(maxId, e.value("displayId", 1u));
        d["displayId"] = maxId + 1;
        if (!hasFlag(a, "--no-uuid")) {
            char uuid[40];
            std::snprintf(uuid, sizeof uuid, "5A1D0000-0000-4000-8000-%012X", maxId + 1);
            d["uuid"] = uuid;
        }
        if (hasFlag(a, "--no-builtin-flag"))
            d.erase("builtIn");
        list.push_back(d);
    } else if (sub == "remove") {
        std::size_t i = static_cast<std::size_t>(number(at(a, 2, text), 0));
        if (i >= list.size() || list.size() == 1)
            throw std::out_of_range("no removable display " + a[2]);
        list.erase(i);
    } else if (sub == "move") {
        std::size_t i = static_cast<std::size_t>(number(at(a, 2, text), 0));
        if (i >= list.size())
            throw std::out_of_range("no display " + a[2]);
        list[i]["frame"][0] = real(at(a, 3, text));
        list[i]["frame"][1] = real(at(a, 4, text));
    } else if (sub == "set") {
        std::size_t i = static_cast<std::size_t>(number(at(a, 2, text), 0));
        if (i >= list.size())
            throw std::out_of_range("no display " + a[2]);
        nlohmann::json v = nlohmann::json::parse(at(a, 4, text), nullptr, false);
        if (v.is_discarded())
            v = a[4];
        list[i][at(a, 3, text)] = v;
    } else
        usage(text);
    server_.config().set("displays", list);
    server_.applyConfig();
    server_.broadcastNotice({{"name", "screensChanged"}});
    return server_.displays().list();
}

std::string Control::codeIdentityFor(const std::string &who, const nlohmann::json &entry) {
    CodeIdentity &identity = server_.codeIdentity();
    std::string digest;
    if (std::isdigit(static_cast<unsigned char>(who[0])))
        digest = identity.ofProcess(static_cast<pid_t>(number(who, 0)));
    else if (who[0] == '/')
        digest = identity.ofFile(who);
    else {
        for (const auto &app : server_.apps().all())
            if (digest.empty() && app.bundleId == entry["bundleId"])
                digest = identity.ofProcess(app.pid);
        if (digest.empty())
            if (auto bundle = server_.apps().lookupBundle(who)) {
                try {
                    digest = identity.ofFile(Bundle::open(*bundle).executablePath());
                } catch (const std::invalid_argument &) {
                }
            }
    }
    if (digest.empty())
        throw std::out_of_range("no readable executable for " + who + ": its code identity cannot be recorded");
    return digest;
}

nlohmann::json Control::trust(const Args &a) {
    nlohmann::json trust = server_.config().json()["trust"];
    if (a.size() == 1 || a[1] == "list")
        return trust;
    if (a[1] == "prompts")
        return server_.trustPrompts();
    const char *text = "trust grant|revoke <bundle|path|pid> | trust default on|off | trust prompts";
    if (a[1] == "default") {
        trust["default"] = at(a, 2, text) == "on";
        server_.config().set("trust", trust);
        return trust;
    }
    if (a[1] != "grant" && a[1] != "revoke")
        usage(text);
    const std::string &who = at(a, 2, text);
    nlohmann::json entry;
    std::vector<pid_t> affected;
    if (!who.empty() && std::isdigit(static_cast<unsigned char>(who[0]))) {
        pid_t pid = static_cast<pid_t>(number(who, 0));
        std::string path = server_.executableOf(pid);
        if (path.empty())
            throw std::out_of_range("no process " + who);
        entry = {{"path", path}};
        std::string bundle = server_.bundleIdOf(pid);
        if (!bundle.empty())
            entry["bundleId"] = bundle;
    } else if (who[0] == '/')
        entry = {{"path", who}};
    else
        entry = {{"bundleId", who}};
    bool grant = a[1] == "grant";
    entry["trusted"] = grant;
    if (grant && trust["codeIdentity"].get<bool>())
        entry["sha256"] = codeIdentityFor(who, entry);
    nlohmann::json entries = nlohmann::json::array();
    for (const auto &e : trust["entries"])
        if (e.value("bundleId", "") != entry.value("bundleId", "") || e.value("path", "") != entry.value("path", ""))
            entries.push_back(e);
    entries.insert(entries.begin(), entry);
    trust["entries"] = entries;
    server_.config().set("trust", trust);
    if (!grant && server_.config().json()["revokeInvalidatesTaps"].get<bool>()) {
        std::set<pid_t> pids;
        for (const auto &t : server_.router().list())
            pids.insert(t["tappingProcess"].get<pid_t>());
        for (pid_t pid : pids)
            if (!server_.isTrusted(pid))
                server_.router().invalidateTapsOf(pid);
    }
    return trust;
}

nlohmann::json Control::defaults(const Args &a) {
    const char *text = "defaults read <domain> [key] | defaults write <domain> <key> [-bool|-int|-float|-string] "
                       "<value> | defaults delete <domain> [key]";
    const std::string &sub = at(a, 1, text);
    const std::string &domain = at(a, 2, text);
    Preferences &prefs = server_.preferences();
    if (sub == "read") {
        prefs.synchronize(domain);
        if (a.size() > 3) {
            auto v = prefs.read(domain, a[3]);
            if (!v)
                throw std::out_of_range("The domain/default pair of (" + domain + ", " + a[3] + ") does not exist");
            return v->toJson();
        }
        return PlistValue(prefs.domain(domain)).toJson();
    }
    if (sub == "delete") {
        if (a.size() > 3)
            server_.writePreference(domain, a[3], std::nullopt);
        else
            for (const auto &[k, v] : PlistValue::Dictionary(prefs.domain(domain)))
                server_.writePreference(domain, k, std::nullopt);
        return {{"ok", true}};
    }
    if (sub != "write")
        usage(text);
    const std::string &k = at(a, 3, text);
    std::string type = a.size() > 5 ? a[4] : "-string";
    const std::string &raw = a.size() > 5 ? a[5] : at(a, 4, text);
    PlistValue value;
    if (type == "-bool" || type == "-boolean") {
        std::string v = raw;
        std::transform(v.begin(), v.end(), v.begin(), ::tolower);
        if (v != "true" && v != "yes" && v != "1" && v != "false" && v != "no" && v != "0")
            throw std::invalid_argument("not a Boolean: " + raw);
        value = PlistValue(v == "true" || v == "yes" || v == "1");
    } else if (type == "-int" || type == "-integer")
        value = PlistValue(static_cast<std::int64_t>(number(raw, 0)));
    else if (type == "-float")
        value = PlistValue(real(raw));
    else if (type == "-string")
        value = PlistValue(raw);
    else
        usage(text);
    server_.writePreference(domain, k, value);
    return {{"ok", true}};
}

} // namespace SimDesktop
