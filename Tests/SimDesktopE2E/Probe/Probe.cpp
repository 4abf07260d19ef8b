// Commands, one per line; every command answers one JSON line, except `block`, which says
// {"blocking"} before it blocks and answers when it wakes.
//   tap <hid|session|annotated> <head|tail> <mask hex> <record|values|shift|swallow|listen|post2|sleep:<ms>>
//   [worker] seen | enabled <id> | enable <id> | invalidate <id> | taplist post <hid|session> <code> [flags
//   hex] | postpid <pid> <code> observe <name> | darwin | postdarwin <name> | workspace | front | block
//   [<ms>] | trusted write <domain> <key> <json> | read <domain> <key> | layout <code> | secure <on|off> |
//   securestate activity <reason> | log <message> | pid | quit

#include "Platform/Desktop.h"
#include "Platform/Logger.h"
#include "Platform/RunLoop.h"
#include "Platform/SimDesktop/DesktopClient.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QString>
#include <QThread>

#include <nlohmann/json.hpp>

#include <iostream>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>
#include <unistd.h>

using namespace Platform;
using namespace SystemValues;
using nlohmann::json;

namespace {

// What the probe has recorded since it started, filled by callbacks and read by handle. The mutex
// guards `seen` and `darwin`, whose callbacks may run on a thread other than the main one.
// `workspace` and `documents` are appended and read without it, so their callbacks have to arrive
// on the main thread.
struct Probe {
    explicit Probe(Desktop &d) : desktop(d) {}

    Desktop &desktop;
    std::mutex mutex;
    json seen = json::array();
    json darwin = json::array();
    json workspace = json::array();
    json documents = json::array(); // what the system asked this application to open
    // Keyed by the identifier that `tap` answers with. An invalidated tap stays here, so its state
    // can still be asked for.
    std::map<std::uint32_t, std::shared_ptr<EventTap>> taps;
    std::vector<Subscription> subscriptions;
    std::unique_ptr<RunLoop> worker;
    // Bytes read from standard input that have not yet been taken as a line. The notifier in main
    // and an untimed `block` both fill it and take lines from it.
    std::string input;
    // Only the address is used, to identify the observer; the value is never read.
    int observerToken = 0;
};

// Compares with the thread the application object lives on, so that object must exist before a
// callback can run.
std::string threadName() {
    return QThread::currentThread() == QCoreApplication::instance()->thread() ? "main" : "other";
}

// Builds a callback that records the event first and acts on it afterwards. With `shift`, the
// recorded flags are therefore those from before Shift was added. The closure keeps a reference to
// the probe, which must outlive the tap, but a copy of the action.
TapCallback callbackFor(Probe &probe, const std::string &action) {
    return [&probe, action](Event &event) {
        json app;
        if (action == "values") // the application-level view, as a recorder converts it
            if (auto converted = probe.desktop.events().appEvent(event))
                app = {{"type", converted->type},
                       {"keyCode", converted->keyCode},
                       {"modifierFlags", converted->modifierFlags},
                       {"characters", converted->characters ? json(*converted->characters) : json()},
                       {"data1", converted->data1}};
        {
            // The lock covers the append alone. Held any longer, it would make `seen` wait out a
            // `sleep:` running on the worker, and the calls made by `post2` would run under it.
            std::lock_guard lock(probe.mutex);
            probe.seen.push_back({{"type", event.type},
                                  {"code", event.integerField(EventField::KeyboardKeycode)},
                                  {"flags", event.flags},
                                  {"marker", event.integerField(EventField::SourceUserData)},
                                  {"thread", threadName()},
                                  {"action", action},
                                  {"event", event.toJson()},
                                  {"app", app}});
        }
        // Pseudo events are recorded too, but they are passed on before an action can swallow,
        // delay or change them.
        if (isPseudoEventType(event.type))
            return TapVerdict::pass;
        if (action == "shift") {
            event.flags |= EventFlag::Shift;
        } else if (action == "swallow") {
            return TapVerdict::swallow;
        } else if (action.rfind("sleep:", 0) == 0) {
            // The prefix is six characters long, so "sleep:250" leaves "250" and waits 250 ms.
            std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(action.substr(6))));
        } else if (action == "post2" && event.integerField(EventField::KeyboardKeycode) == 0) {
            // Key 0 is swallowed and keys 1 and 2 are posted in its place. Those two do not meet
            // the condition for code 0, so a tap that sees them passes them on and the replacement
            // does not repeat itself.
            auto &events = probe.desktop.events();
            for (const std::uint16_t code : {1, 2})
                if (auto e = events.createKeyboardEvent(nullptr, code, true))
                    events.post(TapPoint::Session, *e);
            probe.desktop.workspace().runningApplications(); // a round trip from inside the callback
            return TapVerdict::swallow;
        }
        return TapVerdict::pass;
    };
}

// A name other than "hid" or "session" falls through to the annotated session, a misspelt one
// included.
TapPoint pointNamed(const std::string &name) {
    return name == "hid" ? TapPoint::HID : name == "session" ? TapPoint::Session : TapPoint::AnnotatedSession;
}

// Runs one command on the main thread and returns its answer. Bad numbers and bad JSON throw out
// of here, and main turns the exception into an error answer. An untimed `block` is the one
// command that also takes input from beyond its own line.
json handle(Probe &probe, const std::string &line) {
    std::istringstream in(line);
    std::string command;
    in >> command;
    auto &d = probe.desktop;
    if (command == "pid")
        return {{"pid", getpid()}};
    if (command == "tap") {
        // A word missing at the end of the line leaves its string empty, so without "worker" the
        // tap goes to the main loop.
        std::string point, placement, mask, action, where;
        in >> point >> placement >> mask >> action >> where;
        // The mask is read as hexadecimal: "400" gives 1024. `listen` is the one action that asks
        // for a listen-only tap; the others ask for one that may change or swallow events.
        auto tap = d.events().createTap(pointNamed(point),
                                        placement == "tail" ? TapPlacement::Tail : TapPlacement::Head,
                                        action == "listen" ? TapOptions::ListenOnly : TapOptions::Default,
                                        std::stoull(mask, nullptr, 16), callbackFor(probe, action));
        if (!tap)
            return {{"tap", nullptr}};
        if (where == "worker") {
            // The loop is made for the first worker tap and shared by later ones, so their
            // callbacks do not depend on the main thread being free.
            if (!probe.worker)
                probe.worker = std::make_unique<RunLoop>("probe worker");
            tap->attach(*probe.worker);
        } else {
            tap->attach(RunLoop::main());
        }
        probe.taps[tap->identifier()] = tap;
        return {{"tap", tap->identifier()}};
    }
    if (command == "seen") {
        // Reading empties the record, so an event is reported once. A caller that waits for
        // several events has to add up the answers itself, as ProbeSession::seenUntil does.
        std::lock_guard lock(probe.mutex);
        json out = probe.seen;
        probe.seen = json::array();
        return out;
    }
    if (command == "enabled" || command == "enable" || command == "invalidate") {
        std::uint32_t id = 0;
        in >> id;
        auto it = probe.taps.find(id);
        if (it == probe.taps.end())
            return {{"error", "no such tap"}};
        // The change comes before the state is read, so `enable` and `invalidate` answer with the
        // resulting state, while `enabled` just reads it.
        if (command == "enable")
            it->second->enable(true);
        if (command == "invalidate")
            it->second->invalidate();
        return {{"enabled", it->second->isEnabled()}, {"valid", it->second->isValid()}};
    }
    if (command == "taplist") {
        const auto count = d.events().tapCount();
        // The count sets how many entries to ask for. A failure of either call gives the same
        // error answer.
        const auto list = count ? d.events().tapList(*count) : std::nullopt;
        if (!list)
            return {{"error", "tap list unavailable"}};
        json out = json::array();
        for (const auto &t : *list)
            out.push_back({{"id", t.eventTapID},
                           {"point", static_cast<int>(t.tapPoint)},
                           {"mask", t.eventsOfInterest},
                           {"pid", t.tappingProcess},
                           {"enabled", t.enabled},
                           {"options", static_cast<int>(t.options)}});
        return out;
    }
    if (command == "post" || command == "postpid") {
        std::string where, flags;
        // `where` is a tap point for `post` and a process identifier for `postpid`. The event is a
        // key press; no release is sent.
        int code = 0;
        in >> where >> code >> flags;
        auto e = d.events().createKeyboardEvent(nullptr, static_cast<std::uint16_t>(code), true);
        if (!e)
            return {{"error", "no event"}};
        // Without a flags word the event keeps the flags it was created with; "20000" would
        // replace them with 0x20000.
        if (!flags.empty())
            e->flags = std::stoull(flags, nullptr, 16);
        if (command == "postpid")
            d.events().postToProcess(std::stoi(where), *e);
        else
            d.events().post(pointNamed(where), *e);
        return {{"posted", code}};
    }
    if (command == "observe") {
        std::string name;
        in >> name;
        // The callback can run while the main thread is blocked, hence the lock and the recorded
        // thread name.
        d.notifications().addObserver(&probe.observerToken, name, [&probe](const std::string &n) {
            std::lock_guard lock(probe.mutex);
            probe.darwin.push_back({{"name", n}, {"thread", threadName()}});
        });
        return {{"observing", name}};
    }
    if (command == "darwin") {
        // Unlike `seen`, this leaves the record in place, so repeated questions return the whole
        // history again.
        std::lock_guard lock(probe.mutex);
        return probe.darwin;
    }
    if (command == "postdarwin") {
        std::string name;
        in >> name;
        d.notifications().post(name);
        return {{"posted", name}};
    }
    // The history is kept here as well: a test that polls gets the earlier notices again and must
    // not add the answers together.
    if (command == "workspace")
        return probe.workspace;
    // Process identifier 0 stands for no front application. One without a bundle identifier is
    // reported with an empty string.
    if (command == "front") {
        auto front = d.workspace().frontmostApplication();
        return front ? json{{"pid", front->processIdentifier()},
                            {"bundle", front->bundleIdentifier().value_or("")}}
                     : json{{"pid", 0}};
    }
    if (command == "block") {
        // Said before it blocks, so that a test knows the main thread is blocked from here on.
        // Without a time, the next line, read straight from the input, ends the block: it lasts as
        // long as the test needs.
        int ms = 0;
        // A failed read stores 0 in `ms`, so an untimed block announces {"blocking":0}.
        const bool timed = static_cast<bool>(in >> ms);
        // endl flushes the line. Left in the buffer, it would reach the test only after the block
        // had ended.
        std::cout << json{{"blocking", ms}}.dump() << std::endl;
        if (timed) {
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            return {{"blocked", ms}};
        }
        std::size_t newline;
        // The notifier cannot fire while this function holds the main thread, so the input is read
        // here directly. The waking line may already be in the buffer if it arrived together with
        // the command, and then no read is made.
        while ((newline = probe.input.find('\n')) == std::string::npos) {
            char buffer[4096];
            const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
            // End of input or a read error ends the block too, told apart by `false`.
            if (n <= 0)
                return {{"blocked", false}};
            probe.input.append(buffer, static_cast<std::size_t>(n));
        }
        // The waking line is dropped and never run as a command. Bytes after it stay in the buffer
        // for the loop in main.
        probe.input.erase(0, newline + 1);
        return {{"blocked", true}};
    }
    if (command == "trusted")
        return {{"trusted", d.trust().isProcessTrustedWithPrompt(true)}};
    if (command == "write") {
        std::string domain, key, value;
        in >> domain >> key;
        // Skips the blank after the key and takes the rest of the line, so JSON that contains
        // spaces, such as {"a": 1}, stays whole.
        std::getline(in >> std::ws, value);
        d.preferences().domain(domain)->set(key, PlistValue::fromJson(json::parse(value)));
        return {{"synchronized", d.preferences().domain(domain)->synchronize()}};
    }
    if (command == "read") {
        std::string domain, key;
        in >> domain >> key;
        auto defaults = d.preferences().domain(domain);
        // Synchronizing first lets the read pick up what another process has written and
        // synchronized.
        defaults->synchronize();
        const auto value = defaults->object(key);
        // `present` tells a missing key from a stored false, which `bool` alone could not.
        return {{"present", value.has_value()},
                {"bool", defaults->boolean(key)},
                {"value", value ? value->toJson() : json(nullptr)}};
    }
    if (command == "layout") {
        int code = 0;
        in >> code;
        auto layout = d.inputSources().currentKeyboardLayout();
        if (!layout)
            return {{"error", "no layout"}};
        // The state starts at zero for each command, so a dead key pressed in one `layout` command
        // does not combine with the key of the next. A nonzero value in the answer means that this
        // key left a state behind.
        std::uint32_t state = 0;
        const auto t = layout->translate(static_cast<std::uint16_t>(code), KeyTranslator::KeyAction::down, 0,
                                         0, 0, state);
        // The characters are UTF-16 and JSON text must be UTF-8, so they are converted on the way.
        return {{"status", t.status},
                {"characters", QString::fromStdU16String(t.characters).toStdString()},
                {"deadKeyState", state}};
    }
    if (command == "secure") {
        std::string on;
        in >> on;
        // A word other than "on", or none at all, turns secure input off.
        if (on == "on")
            d.inputSources().enableSecureEventInput();
        else
            d.inputSources().disableSecureEventInput();
        return {{"secure", on}};
    }
    if (command == "securestate")
        return {{"enabled", d.inputSources().isSecureEventInputEnabled()}};
    if (command == "activity") {
        std::string reason;
        std::getline(in >> std::ws, reason);
        // The activity is not ended by any command here; the token is returned just so that a test
        // can check it.
        return {{"token", d.activities().begin(0x00EFFFFF, reason)}};
    }
    if (command == "log") {
        std::string message;
        std::getline(in >> std::ws, message);
        // The message is passed as an argument and not as the format, so a percent sign in it is
        // not taken for a placeholder.
        Logger(d.logging(), "com.example.probe", "keyboard-tap")
            .log("%{public}s active=%{bool,public}d", message, true);
        return {{"logged", message}};
    }
    if (command == "settings") {
        const auto v = d.settings().operatingSystemVersion();
        return {{"os", std::to_string(v.major) + "." + std::to_string(v.minor)},
                {"doubleClick", d.settings().doubleClickInterval()}};
    }
    if (command == "documents")
        return probe.documents;
    if (command == "home")
        return {{"home", d.paths().home().string()}, {"tmp", d.paths().temporary().string()}};
    if (command == "quit") {
        // This asks the event loop to stop once control returns to it, so the answer below is
        // still written.
        QCoreApplication::quit();
        return {{"quitting", true}};
    }
    return {{"error", "unknown command " + command}};
}

} // namespace

// Connects to the desktop, subscribes, announces itself and then serves commands from the event
// loop. The first line written is either {"ready": pid} or {"error": text}, and
// ProbeSession::startProbe relies on that to tell a working probe from a failed one.
int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    std::string bundle = "com.example.probe";
    // The bound leaves room for a value after the option, so a `--bundle` at the very end is
    // ignored. If it is given twice, the last value counts.
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string(argv[i]) == "--bundle")
            bundle = argv[i + 1];
    Platform::Simulated::DesktopClient::Options options;
    options.bundleIdentifier = bundle;
    Platform::Simulated::DesktopClient::configure(options);
    Desktop *desktop = nullptr;
    try {
        desktop = &Platform::Simulated::DesktopClient::shared();
    } catch (const std::exception &e) {
        std::cout << json{{"error", e.what()}}.dump() << std::endl;
        return 1;
    }

    Probe probe(*desktop);
    // The strings are what tests find under "name" in the `workspace` answers, so changing one
    // breaks the comparisons there.
    const std::pair<WorkspaceNotification, const char *> kinds[] = {
        {WorkspaceNotification::didLaunchApplication, "didLaunch"},
        {WorkspaceNotification::didTerminateApplication, "didTerminate"},
        {WorkspaceNotification::didActivateApplication, "didActivate"},
        {WorkspaceNotification::didHideApplication, "didHide"},
        {WorkspaceNotification::didUnhideApplication, "didUnhide"},
        {WorkspaceNotification::didWake, "didWake"},
        {WorkspaceNotification::sessionDidBecomeActive, "sessionDidBecomeActive"},
        {WorkspaceNotification::sessionDidResignActive, "sessionDidResignActive"},
        {WorkspaceNotification::activeSpaceDidChange, "activeSpaceDidChange"},
    };
    try {
        for (const auto &[kind, name] : kinds)
            probe.subscriptions.push_back(
                desktop->workspace().observe(kind, [&probe, name](const ApplicationRef &a) {
                    // Notices without an application, such as a wake, are recorded with process
                    // identifier 0.
                    probe.workspace.push_back(
                        {{"name", name}, {"pid", a ? a->processIdentifier() : 0}, {"thread", threadName()}});
                }));
    } catch (const std::exception &e) {
        std::cout << json{{"error", e.what()}}.dump() << std::endl;
        return 1;
    }
    probe.subscriptions.push_back(
        desktop->applicationRequests().observeOpenDocuments([&probe](const std::vector<std::string> &urls) {
            for (const auto &url : urls)
                probe.documents.push_back(url);
        }));
    // Written after the subscriptions are in place, so a test that waits for this line can trigger
    // a notice at once without the probe missing it.
    std::cout << json{{"ready", getpid()}}.dump() << std::endl;

    QSocketNotifier stdinNotifier(STDIN_FILENO, QSocketNotifier::Read);
    // One read may bring part of a line or several lines. Complete lines are answered in order,
    // and a remainder waits in the buffer for the next read.
    QObject::connect(&stdinNotifier, &QSocketNotifier::activated, [&] {
        char buffer[4096];
        const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            // A closed input stays readable, so an enabled notifier would keep firing. Quitting
            // here also ends the probe when the test that started it goes away.
            stdinNotifier.setEnabled(false);
            QCoreApplication::quit();
            return;
        }
        probe.input.append(buffer, static_cast<std::size_t>(n));
        std::size_t newline;
        while ((newline = probe.input.find('\n')) != std::string::npos) {
            const std::string line = probe.input.substr(0, newline);
            // The line is removed before it is handled, because an untimed `block` looks for the
            // next line in this same buffer and would otherwise be woken by its own.
            probe.input.erase(0, newline + 1);
            json answer;
            try {
                answer = handle(probe, line);
            } catch (const std::exception &e) {
                // A command that throws still gets its one answer, so questions and answers stay
                // paired.
                answer = {{"error", e.what()}};
            }
            std::cout << answer.dump() << std::endl;
        }
    });
    const int status = QCoreApplication::exec();
    // Members are destroyed in reverse order, which would end the worker loop before the taps
    // attached to it. Clearing the taps here lets go of them while that loop still exists.
    probe.taps.clear();
    return status;
}
