/*
 * Runs one table of event recipes through two implementations and expects the same values from
 * both. The fake desktop handles the table inside this process; the simulated session gets it from
 * a posting client, and a probe in another process records what its tap sees. Both sides reduce
 * their events to the same JSON shape, keyed by row name, so they can be compared directly.
 * Expected literals are then checked on the fake's results alone, since the comparison has already
 * tied the other side to them.
 */
#include "ProbeSession.h"

#include "Platform/Fakes/FakeDesktop.h"
#include "Platform/RunLoop.h"
#include "Platform/SimDesktop/DesktopClient.h"
#include "SystemValues/EventConstants.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Platform;
using namespace SystemValues;
using nlohmann::json;

namespace {

// Keys, flag changes, system-defined events and scrolls.
constexpr std::uint64_t RecordedTypes = 0x405C00;
// The test gives the real session the same position as text, "300" and "200", and expects it as
// the empty event's location, so the three places change together.
constexpr Point Pointer{300, 200};

// One row: the events a poster makes (and may change) for one behaviour of event values.
struct Row {
    // Doubles as the key of the row's results, so it must be unique; the checks at the end look
    // rows up by this exact text.
    const char *name;
    // Takes the event system as an argument so that the same recipe runs on the fake and on the
    // connected desktop.
    std::function<std::vector<Event>(EventSystem &)> make;
};

const std::vector<Row> &rows() {
    static const std::vector<Row> table = {
        {"a keyboard event carries 0x100 and the source's user data",
         [](EventSystem &events) {
             auto source = events.createSource(SourceState::HIDSystem).value();
             source.userData = 0x7A11;
             return std::vector<Event>{events.createKeyboardEvent(&source, 0, true).value()};
         }},
        {"a private source's event keeps exactly the flags set on it",
         [](EventSystem &events) {
             auto source = events.createSource(SourceState::Private).value();
             Event e = events.createKeyboardEvent(&source, 1, true).value();
             e.flags = EventFlag::Control;
             return std::vector<Event>{e};
         }},
        {"Fn retyped to a flag change",
         [](EventSystem &events) {
             // Only the type and flags are changed afterwards; key code 63 has to survive the
             // retyping, which the test checks in the application-level view.
             Event e = events.createKeyboardEvent(nullptr, 63, true).value();
             e.type = EventType::FlagsChanged;
             e.flags = EventFlag::SecondaryFn;
             return std::vector<Event>{e};
         }},
        {"a media key built at the application level",
         [](EventSystem &events) {
             // The last three arguments are the ones checked later: subtype 8, data1 0xA00 and
             // data2 -1.
             const auto app = events.createOtherEvent(EventType::SystemDefined, {0, 0}, 0xA00, 0, 0, 8,
                                                      (0 << 16) | 0xA00, -1);
             return std::vector<Event>{app.value().event()};
         }},
        {"line and pixel scrolls derive their fields",
         [](EventSystem &events) {
             return std::vector<Event>{events.createScrollEvent(nullptr, ScrollUnit::Line, 3, -2).value(),
                                       events.createScrollEvent(nullptr, ScrollUnit::Pixel, 25, -7).value()};
         }},
        {"a copy changed after copying leaves the original alone",
         [](EventSystem &events) {
             Event original = events.createKeyboardEvent(nullptr, 1, true).value();
             Event copy = original;
             copy.flags |= EventFlag::Shift;
             copy.setIntegerField(EventField::KeyboardKeycode, 2);
             return std::vector<Event>{original, copy};
         }},
    };
    return table;
}

// What a recorder sees of one event: its value without the time, and its application-level view.
json observed(const json &event, const json &app) {
    json value = event;
    // The time differs from run to run, so leaving it in would make equal events compare unequal.
    value.erase("timestamp");
    return {{"event", value}, {"app", app}};
}

// The keys must match those the recorder reports under "app", because the two objects are compared
// whole. An event without an application-level view gives null, and so do absent characters.
json appView(EventSystem &events, const Event &e) {
    const auto app = events.appEvent(e);
    if (!app)
        return nullptr;
    return {{"type", app->type},
            {"keyCode", app->keyCode},
            {"modifierFlags", app->modifierFlags},
            {"characters", app->characters ? json(*app->characters) : json()},
            {"data1", app->data1}};
}

// The whole table through the fake's router, to a recording session tap.
json throughTheFake() {
    PlatformFakes::FakeDesktop desktop;
    desktop.displays().setPointer(Pointer);
    std::vector<Event> seen;
    auto tap = desktop.events().createTap(TapPoint::Session, TapPlacement::Head, TapOptions::ListenOnly,
                                          RecordedTypes, [&](Event &e) {
                                              seen.push_back(e);
                                              return TapVerdict::pass;
                                          });
    tap->attach(RunLoop::main());
    json results = json::object();
    for (const auto &row : rows()) {
        for (const auto &e : row.make(desktop.events()))
            desktop.events().post(TapPoint::HID, e);
        // Settling comes before reading seen, so that the row's posted events have reached the
        // tap; seen is cleared afterwards to keep rows apart.
        desktop.settle();
        json list = json::array();
        for (const auto &e : seen)
            list.push_back(observed(e.toJson(), appView(desktop.events(), e)));
        results[row.name] = list;
        seen.clear();
    }
    results["the empty event"] = desktop.events().createEvent(nullptr).value().toJson()["location"];
    return results;
}

class Values : public ProbeSession {};

TEST_F(Values, TheTableGivesTheSameValuesOnTheFakeAndThroughATapInAnotherProcess) {
    const json fake = throughTheFake();

    auto recorder = startProbe("com.example.recorder");
    // The tap must exist before the first post. Its mask is RecordedTypes written as hexadecimal
    // text, so both recorders pick the same event types.
    ASSERT_TRUE(recorder.ask("tap session head 405c00 values")["tap"].is_number());
    control({"pointer", "300", "200"});
    control({"modifiers", "force", "0x20000"}); // the user holds Shift: a private source ignores it
    const auto desktop = connectDesktop("com.example.poster");
    auto &events = desktop->events();
    json real = json::object();
    for (const auto &row : rows()) {
        const auto posted = row.make(events);
        for (const auto &e : posted)
            events.post(TapPoint::HID, e);
        json list = json::array();
        // The number posted tells seenUntil how many events this row should bring back before the
        // next row is posted.
        for (const auto &s : seenUntil(recorder, posted.size()))
            list.push_back(observed(s["event"], s["app"]));
        real[row.name] = list;
    }
    real["the empty event"] = events.createEvent(nullptr).value().toJson()["location"];

    // A row missing from real still fails here: indexing a non-const json object with an unknown
    // key yields null, which differs from the fake's list.
    for (const auto &[name, value] : fake.items())
        EXPECT_EQ(real[name], value) << name;

    // What the values are, beyond being the same on both sides.
    const auto fields = [&](const char *row, std::size_t i) { return fake[row][i]["event"]["fields"]; };
    const auto &key = fake["a keyboard event carries 0x100 and the source's user data"][0]["event"];
    EXPECT_EQ(key["flags"], 0x100);
    EXPECT_EQ(key["fields"]["42"], 0x7A11);
    // Equality with Control alone also rules out the 0x100 seen on the keyboard event above and,
    // through the comparison, the Shift forced in the real session.
    EXPECT_EQ(fake["a private source's event keeps exactly the flags set on it"][0]["event"]["flags"],
              EventFlag::Control);
    const auto &fn = fake["Fn retyped to a flag change"][0]["app"];
    EXPECT_EQ(fn["type"], EventType::FlagsChanged);
    EXPECT_EQ(fn["keyCode"], 63);
    EXPECT_EQ(fn["modifierFlags"], EventFlag::SecondaryFn);
    EXPECT_TRUE(fn["characters"].is_null());
    const auto &media = fake["a media key built at the application level"][0];
    EXPECT_EQ(media["event"]["subtype"], 8);
    EXPECT_EQ(media["event"]["data1"], 0xA00);
    EXPECT_EQ(media["event"]["data2"], -1);
    EXPECT_EQ(media["app"]["data1"], 0xA00) << "back to the application level unchanged";
    const char *scrolls = "line and pixel scrolls derive their fields";
    // Ten pixels count as one line: 3 and -2 lines give 30 and -20 in fields 96 and 97.
    EXPECT_EQ(fields(scrolls, 0),
              json::parse(R"({"11":3,"12":-2,"42":0,"88":0,"93":3.0,"94":-2.0,"96":30,"97":-20})"));
    // Going the other way, 25 and -7 pixels give 2.5 and -0.7 lines in fields 93 and 94. The
    // whole-number fields 11 and 12 hold 2 and -1: plain truncation would turn -0.7 into 0, and
    // rounding halves away from zero would turn 2.5 into 3.
    EXPECT_EQ(fields(scrolls, 1),
              json::parse(R"({"11":2,"12":-1,"42":0,"88":1,"93":2.5,"94":-0.7,"96":25,"97":-7})"));
    const char *copies = "a copy changed after copying leaves the original alone";
    EXPECT_EQ(fields(copies, 0)["9"], 1);
    EXPECT_EQ(fake[copies][0]["event"]["flags"], 0x100);
    EXPECT_EQ(fields(copies, 1)["9"], 2);
    EXPECT_EQ(fake["the empty event"], json({300.0, 200.0}));
}

} // namespace
