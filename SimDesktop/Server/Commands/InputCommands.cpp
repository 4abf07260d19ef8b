/*
 * Turns the words of the input commands into key, mouse, scroll and file drag events. commands()
 * gives the table its rows; each handler parses its words, then acts through injector_, or builds
 * a scroll event and hands it to router_ itself. Arguments are parsed before the first event goes
 * out, so bad usage leaves no key or button held halfway through a gesture. The mouse handlers
 * share one reply, the router's pointer read after the events. Most handlers answer at once; fn
 * and fileDrag also get the connection and request id, because their answer may come later.
 */
#include "SimDesktop/Server/Commands/InputCommands.h"

#include "SimDesktop/Server/Arguments/CommandArguments.h"
#include "SimDesktop/Server/Input/Router.h"
#include "SimDesktop/Server/Input/SessionKeyboardLayout.h"
#include "SimDesktop/Server/Loop/Connections.h"
#include "SimDesktop/Server/Model/Drag.h"

#include <map>

namespace SimDesktop {

namespace {

using namespace CommandArguments;

// The code is argv[2], after "key" and the subcommand. The range 0 to 255 is given to integer(),
// ahead of the cast, so a negative number is refused instead of wrapping to a large unsigned code.
std::uint32_t keyCode(const Args &a) {
    return static_cast<std::uint32_t>(integer(at(a, 2, "<code>"), "the key code", 0, 255));
}

// The optional dx after dy, unless an option stands there.
int horizontal(const Args &a) {
    // Two dashes mark an option, one dash a negative number: in "scroll pixels 10 --phase began"
    // dx is 0, in "scroll pixels 10 -5" it is -5.
    return a.size() > 3 && a[3].rfind("--", 0) != 0
               ? static_cast<int>(integer(a[3], "dx", -Bounds::Coordinate, Bounds::Coordinate))
               : 0;
}

int vertical(const Args &a) {
    return static_cast<int>(integer(at(a, 2, "<dy>"), "dy", -Bounds::Coordinate, Bounds::Coordinate));
}

// Gives the number that the word after option `name` stands for, or -1 when the option is absent.
// Callers test for >= 0, so a map passed here must hold no negative values.
std::int64_t phaseOption(const Args &a, const char *name, const std::map<std::string, std::int64_t> &phases) {
    auto value = option(a, name);
    if (!value)
        return -1;
    auto it = phases.find(*value);
    // The message is built from the map itself, so it names just the words accepted, in the map's
    // sorted order: began|cancelled|changed|ended|may-begin.
    if (it == phases.end()) {
        std::string names;
        for (const auto &[word, phase] : phases)
            names += (names.empty() ? "" : "|") + word;
        throw std::invalid_argument(std::string(name) + " takes " + names + ", not \"" + *value + "\"");
    }
    return it->second;
}

} // namespace

// The handlers capture `this`, so the rows may be called only while this object lives.
std::vector<Command> InputCommands::commands() {
    // Adapts a method that needs only argv to the table's handler type. The plain json it returns
    // becomes a filled optional, so commands wrapped this way are always answered at once.
    auto plain = [this](nlohmann::json (InputCommands::*f)(const Args &)) {
        return [this, f](const CommandCall &call) -> std::optional<nlohmann::json> {
            return (this->*f)(call.argv);
        };
    };
    // Several rows share one method, which tells them apart by argv[1]. A new subcommand therefore
    // needs both a row here and a branch in its method, or it falls into that method's default
    // case.
    return {
        {{"key", "down"}, "<code> [--repeats n]", Access::Control, plain(&InputCommands::key)},
        {{"key", "up"}, "<code>", Access::Control, plain(&InputCommands::key)},
        {{"key", "press"}, "<code> [--repeats n]", Access::Control, plain(&InputCommands::key)},
        {{"key", "hold"}, "<code> <seconds>", Access::Control, plain(&InputCommands::key)},
        {{"type"}, "<text>", Access::Control, plain(&InputCommands::type)},
        {{"fn", "down"},
         "[--companion]",
         Access::Control,
         [this](const CommandCall &call) { return fn(call); }},
        {{"fn", "up"},
         "[--companion]",
         Access::Control,
         [this](const CommandCall &call) { return fn(call); }},
        {{"mouse", "move"}, "<x> <y>", Access::Control, plain(&InputCommands::mouseMove)},
        {{"mouse", "down"}, "left|right|other [n]", Access::Control, plain(&InputCommands::mouseButton)},
        {{"mouse", "up"}, "left|right|other [n]", Access::Control, plain(&InputCommands::mouseButton)},
        {{"mouse", "click"}, "left|right|other [n]", Access::Control, plain(&InputCommands::mouseButton)},
        {{"mouse", "drag"}, "<x,y> <x,y> …", Access::Control, plain(&InputCommands::mouseDrag)},
        {{"scroll", "lines"},
         "<dy> [dx] [--phase began|changed|ended|cancelled|may-begin] [--momentum begin|continue|end]",
         Access::Control,
         plain(&InputCommands::scroll)},
        {{"scroll", "pixels"},
         "<dy> [dx] [--phase began|changed|ended|cancelled|may-begin] [--momentum begin|continue|end]",
         Access::Control,
         plain(&InputCommands::scroll)},
        {{"scroll", "trackpad"},
         "<dy> [dx] [--changes n] [--momentum n]",
         Access::Control,
         plain(&InputCommands::trackpad)},
        {{"pointer"}, "[<x> <y>]", Access::Control, plain(&InputCommands::pointer)},
        {{"modifiers"}, "[force <flags>|clear]", Access::Control, plain(&InputCommands::modifiers)},
        {{"drag"},
         "<file URL>… --path <x,y> <x,y>… [--flags <mask>] [--cancel]",
         Access::Control,
         [this](const CommandCall &call) { return fileDrag(call); }},
    };
}

// Serves down, up, press and hold. "key press 0 --repeats 2" sends a press, two repeats and a
// release; "key down 0" sends the press and leaves the key held until a later "key up 0".
nlohmann::json InputCommands::key(const Args &a) {
    const std::string &sub = a[1];
    const std::uint32_t code = keyCode(a);
    if (sub == "hold") {
        // Dividing by 1000.0 rather than 1000 keeps the fraction of the limit in seconds. The
        // value is then rounded to whole milliseconds, so 0.25 becomes 250.
        const double seconds =
            real(at(a, 3, "key hold <code> <seconds>"), "the seconds", 0, Bounds::DelayMs / 1000.0);
        injector_.hold(code, std::chrono::milliseconds(std::lround(seconds * 1000)));
    } else if (sub == "up") {
        injector_.release(code);
    } else {
        // Giving the option matters even with the value 0: "key down 0 --repeats 0" turns the
        // timed repeats off and sends no counted ones.
        auto repeatOption = option(a, "--repeats");
        const std::int64_t repeats = repeatOption ? integer(*repeatOption, "--repeats", 0, Bounds::Steps) : 0;
        // Counted repeats replace the timed ones, so a test gets exactly what it asked for.
        injector_.press(code, sub == "down" && !repeatOption);
        for (std::int64_t i = 0; i < repeats; ++i)
            injector_.key(code, true, true);
        // Only press lets go of the key here, after its repeats; down returns with it still held.
        if (sub == "press")
            injector_.release(code);
    }
    return Ok;
}

// The whole text is checked before the first key goes out, so a text the layout cannot type types
// nothing at all.
nlohmann::json InputCommands::type(const Args &a) {
    const auto strokes = layout_.strokesFor(at(a, 1, "type <text>"));
    for (const auto &stroke : strokes) {
        // Shift goes down and up around each stroke that needs it and is not kept down between
        // strokes. Two shifted strokes in a row make eight events, and no Shift is left held at
        // the end.
        if (stroke.shift)
            injector_.key(KeyCode::Shift, true);
        injector_.key(stroke.keyCode, true);
        injector_.key(stroke.keyCode, false);
        if (stroke.shift)
            injector_.key(KeyCode::Shift, false);
    }
    return Ok;
}

// Changes Fn first. Without --companion the answer is immediate; with it, the answer is sent from
// the callback given to the injector.
std::optional<nlohmann::json> InputCommands::fn(const CommandCall &call) {
    injector_.fn(call.argv[1] == "down");
    if (!hasFlag(call.argv, "--companion"))
        return Ok;
    // Copied out of the call, because the callback may run after this method has returned, when
    // `call` is gone and the connection may be closed. The token is looked up again at that time,
    // and the reply is dropped if it finds nothing.
    const std::uint64_t token = call.connection.token;
    const std::uint32_t requestId = call.requestId;
    injector_.companion([this, token, requestId] {
        if (Connection *to = connections_.connection(token))
            connections_.reply(*to, requestId, Ok);
    });
    // No value tells the caller that the answer comes later. Returning Ok here would answer the
    // same request twice.
    return std::nullopt;
}

// Reports the pointer the router holds, not the point asked for, so the caller sees where it
// really ended up.
nlohmann::json InputCommands::pointerRecord() const {
    const Point p = router_.pointer();
    return {{"x", p.x}, {"y", p.y}};
}

nlohmann::json InputCommands::mouseMove(const Args &a) {
    const double x = coordinate(at(a, 2, "mouse move <x> <y>"), "x");
    const double y = coordinate(at(a, 3, "mouse move <x> <y>"), "y");
    injector_.moveTo(x, y);
    return pointerRecord();
}

nlohmann::json InputCommands::mouseButton(const Args &a) {
    const char *text = "mouse down|up|click left|right|other [n]";
    const std::string &which = at(a, 2, text);
    // 99 marks an unknown name. It cannot clash with a real button, since numbers stop at 31.
    std::uint32_t button = which == "left" ? 0 : which == "right" ? 1 : which == "other" ? 2 : 99;
    if (button == 99)
        usage(text);
    // Only "other" takes a number: "mouse down other 4" is button 4 and "mouse down other" is
    // button 2, while "mouse down left 4" is refused.
    if (a.size() > 3 && button != 2)
        usage(text);
    if (a.size() > 3)
        button = static_cast<std::uint32_t>(integer(a[3], "the button number", 2, 31));
    // A click is neither "up" nor "down", so it passes both tests and sends a press followed by a
    // release. The press must stay first.
    if (a[1] != "up")
        injector_.button(button, true);
    if (a[1] != "down")
        injector_.button(button, false);
    return pointerRecord();
}

nlohmann::json InputCommands::mouseDrag(const Args &a) {
    const char *text = "mouse drag <x,y> <x,y> …";
    // The two command words and at least two points make four. The upper limit allows
    // Bounds::Steps + 1 points, which is at most Bounds::Steps moves after the start.
    if (a.size() < 4 || a.size() > 3 + Bounds::Steps)
        usage(text);
    auto point = [&](const std::string &s) {
        auto comma = s.find(',');
        // usage() has to leave by throwing, since the split below relies on the comma having been
        // found.
        if (comma == std::string::npos)
            usage(text);
        return Point{coordinate(s.substr(0, comma), "x"), coordinate(s.substr(comma + 1), "y")};
    };
    std::vector<Point> path;
    // The whole path is parsed before the button goes down, so a malformed last point cannot leave
    // the left button pressed.
    for (std::size_t i = 2; i < a.size(); ++i)
        path.push_back(point(a[i]));
    // The pointer is set to the start before the press, so the drag begins there. The loop then
    // starts at index 1: three points give a press, two moves and a release.
    router_.setPointer(path.front());
    injector_.button(0, true);
    for (std::size_t i = 1; i < path.size(); ++i)
        injector_.moveTo(path[i].x, path[i].y);
    injector_.button(0, false);
    return pointerRecord();
}

nlohmann::json InputCommands::scroll(const Args &a) {
    static const std::map<std::string, std::int64_t> phases = {{"began", ScrollPhase::Began},
                                                               {"changed", ScrollPhase::Changed},
                                                               {"ended", ScrollPhase::Ended},
                                                               {"cancelled", ScrollPhase::Cancelled},
                                                               {"may-begin", ScrollPhase::MayBegin}};
    static const std::map<std::string, std::int64_t> momenta = {
        {"begin", MomentumPhase::Begin}, {"continue", MomentumPhase::Continue}, {"end", MomentumPhase::End}};
    Event e =
        Event::scroll(a[1] == "lines" ? ScrollUnit::Line : ScrollUnit::Pixel, vertical(a), horizontal(a));
    // Location and modifier flags come from the router at this moment, so a scroll sent while a
    // modifier is held carries that modifier.
    e.location = router_.pointer();
    e.flags = router_.hidFlags() | EventFlag::NonCoalesced;
    // Each field is set only if its option was given; otherwise it keeps what Event::scroll put
    // there.
    if (std::int64_t phase = phaseOption(a, "--phase", phases); phase >= 0)
        e.setIntegerField(EventField::ScrollPhase, phase);
    if (std::int64_t momentum = phaseOption(a, "--momentum", momenta); momentum >= 0)
        e.setIntegerField(EventField::ScrollMomentumPhase, momentum);
    router_.inject(std::move(e));
    return Ok;
}

// Two fingers on a trackpad: began, the changes, ended, then the glide of momentum events; every
// step but the last of each phase moves by (dy, dx) points.
nlohmann::json InputCommands::trackpad(const Args &a) {
    const int dy = vertical(a);
    const int dx = horizontal(a);
    // Reads a step count, or the fallback when the option is absent. Both counts are parsed before
    // the first event, so a bad --momentum does not leave a gesture that began and never ended.
    auto steps = [&](const char *name, std::int64_t fallback) {
        auto value = option(a, name);
        return value ? integer(*value, name, 0, Bounds::Steps) : fallback;
    };
    const std::int64_t changes = steps("--changes", 3);
    const std::int64_t momentum = steps("--momentum", 0);
    Router &router = router_;
    int count = 0;
    // Sends one event. Finger steps pass 0 as the momentum phase and glide steps pass 0 as the
    // scroll phase, so the two never overlap in one event.
    auto step = [&](int y, int x, std::int64_t phase, std::int64_t momentumPhase) {
        Event e = Event::scroll(ScrollUnit::Pixel, y, x);
        e.location = router.pointer();
        e.flags = router.hidFlags() | EventFlag::NonCoalesced;
        e.setIntegerField(EventField::ScrollPhase, phase);
        e.setIntegerField(EventField::ScrollMomentumPhase, momentumPhase);
        router.inject(std::move(e));
        ++count;
    };
    // With the defaults this sends began, three changes and ended, five events. With "--momentum
    // 2" come begin, two continues and end, so the reply says nine. For a dy of 10 the fingers
    // then move 40 points and the glide 30.
    step(dy, dx, ScrollPhase::Began, 0);
    for (std::int64_t i = 0; i < changes; ++i)
        step(dy, dx, ScrollPhase::Changed, 0);
    step(0, 0, ScrollPhase::Ended, 0);
    // A count of 0 leaves out the whole glide, its begin and end included.
    if (momentum > 0) {
        step(dy, dx, 0, MomentumPhase::Begin);
        for (std::int64_t i = 0; i < momentum; ++i)
            step(dy, dx, 0, MomentumPhase::Continue);
        step(0, 0, 0, MomentumPhase::End);
    }
    return {{"events", count}};
}

nlohmann::json InputCommands::pointer(const Args &a) {
    // Either no coordinates, which only reads the pointer, or both, which sets it first. One
    // alone, or more than two, is bad usage.
    if (a.size() == 2 || a.size() > 3)
        usage("pointer [<x> <y>]");
    if (a.size() == 3)
        router_.setPointer({coordinate(a[1], "x"), coordinate(a[2], "y")});
    return pointerRecord();
}

// The bare command changes nothing and only reports. "clear" passes no value at all, which is
// distinct from "force 0", where the forced flags are 0. The reply is read after the change.
nlohmann::json InputCommands::modifiers(const Args &a) {
    Router &router = router_;
    if (a.size() == 2 && a[1] == "clear")
        router.forceModifiers(std::nullopt);
    else if (a.size() == 3 && a[1] == "force")
        router.forceModifiers(unsignedInteger(a[2], "the flags"));
    else if (a.size() > 1)
        usage("modifiers [force <flags>|clear]");
    return nlohmann::json{{"hid", router.hidFlags()}, {"combined", router.combinedFlags()}};
}

// Files dragged in from outside any application, along a path of points.
std::optional<nlohmann::json> InputCommands::fileDrag(const CommandCall &call) {
    const Args &argv = call.argv;
    const char *text = "drag <file URL>… --path <x,y> <x,y>… [--flags <mask>] [--cancel]";
    auto point = [&](const std::string &s) {
        const auto comma = s.find(',');
        if (comma == std::string::npos)
            usage(text);
        return Point{coordinate(s.substr(0, comma), "x"), coordinate(s.substr(comma + 1), "y")};
    };
    Drag::Request request;
    bool inPath = false;
    // Plain words before --path are URLs and those after it are points, while options may stand
    // anywhere. "drag A B --path 1,2 3,4 --cancel" gives two URLs, two points and a cancel. The
    // mask after --flags is consumed by the ++i in its branch, so it is not taken for a URL or a
    // point.
    for (std::size_t i = 1; i < argv.size(); ++i) {
        const std::string &a = argv[i];
        if (a == "--path")
            inPath = true;
        else if (a == "--cancel")
            request.cancel = true;
        else if (a == "--flags")
            request.flags = unsignedInteger(at(argv, ++i, text), "--flags");
        else if (inPath)
            request.path.push_back(point(a));
        else
            request.urls.push_back(a);
    }
    if (request.urls.empty() || request.path.empty())
        usage(text);
    // The drag gets the connection and request id so that it can answer by itself, and what it
    // returns is passed on unchanged.
    return drag_.start(call.connection, call.requestId, request);
}

} // namespace SimDesktop
