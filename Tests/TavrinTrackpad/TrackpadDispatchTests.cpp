// Dispatch decisions of the trackpad's run time over the fakes: frames fed straight into `receive`,
// the outcome read from `lastGesture` and `feedback` (and the keystroke a run posts); the switches
// and the page reach it through the store, as the pages change them.
#include "Tavrin/Trackpad/TrackpadDispatch.h"

#include "Tavrin/Trackpad/Store.h"

#include "Platform/Fakes/FakeDesktop.h"
#include "Support/WaitFor.h"
#include "SystemValues/EventConstants.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <vector>

namespace {

using Domvel::Action;
using PlatformFakes::FakeApplication;
using Tavrin::Store;
using Tavrin::TrackpadDispatch;
using Trelkit::Gesture;
using Trelkit::Mapping;
using Trelkit::Motion;
using Trelkit::Touch;
using Touches = std::vector<Touch>;

constexpr std::uintptr_t trackpad = 0x51;
constexpr auto editor = "com.example.editor";
constexpr std::uint64_t command = SystemValues::EventFlag::Command;

// Fingers lie side by side 0.1 apart: row(3) gives x = 0.3, 0.4 and 0.5 at y = 0.5. As the
// numbering from 1 repeats, feeding row(3, 0.6) next reads as the same three fingers moved right
// by 0.3.
Touches row(int fingers, double x0 = 0.3) {
    Touches touches;
    for (int i = 0; i < fingers; ++i)
        touches.push_back({i + 1, x0 + 0.1 * i, 0.5});
    return touches;
}

Mapping mapping(std::string scope, int fingers, Motion motion, Action action, std::uint64_t modifiers = 0) {
    Mapping m(std::move(scope), Gesture{fingers, motion}, action);
    m.modifiers = modifiers;
    return m;
}

// A completed run reports the front application's name and the action's title, so this text also
// proves which application was acted on.
std::string ran(Action action) {
    return "Editor · " + std::string(action.title());
}

// Member order matters: the front application comes from the desktop, the dispatch uses the
// desktop, and the store uses both. Gestures go straight into the dispatch, while configuration
// goes through the store.
class TrackpadDispatchTest : public testing::Test {
protected:
    void SetUp() override {
        desktop.setAutoSettle(true);
        desktop.trust().setTrusted(true);
        desktop.workspace().setFrontmost(front);
        // Trust and the front application are set before the refresh, so that the dispatch starts
        // from both.
        dispatch.refresh();
        Quenlar::TrackpadConfiguration configuration;
        configuration.enabled = true;
        // The first two entries differ only in the Command modifier, and the one for another
        // application shares its gesture with no global entry. A swipe up in the editor therefore
        // has nothing to fall back on.
        configuration.mappings = {mapping("*", 3, Motion::right, Action::newTab),
                                  mapping("*", 3, Motion::right, Action::closeTab, command),
                                  mapping("*", 4, Motion::left, Action::back),
                                  mapping("com.example.other", 3, Motion::up, Action::forward),
                                  mapping("*", 3, Motion::tap, Action::forward)};
        store.applyConfiguration(configuration);
        // Connected last, so feedback caused by the setup itself is not counted.
        QObject::connect(&dispatch, &TrackpadDispatch::feedbackChanged, [this] { ++feedbacks; });
    }

    // Three frames 1/120 s apart: land, move by (dx, dy), lift.
    void swipe(int fingers, double dx, double dy = 0) {
        // For swipe(3, 0.3) the fingers go from x = 0.3, 0.4, 0.5 to 0.6, 0.7, 0.8 with y
        // unchanged. A negative dx is a swipe left and a positive dy a swipe up.
        auto moved = row(fingers);
        for (auto &t : moved) {
            t.x += dx;
            t.y += dy;
        }
        feed(row(fingers));
        feed(moved);
        feed({});
    }
    void feed(const Touches &touches) {
        // Frames carry this simulated time instead of the real one, so the recognised gesture does
        // not depend on how fast the test runs.
        dispatch.receive(trackpad, touches, time);
        time += 1.0 / 120;
    }
    // Until the store gave its feedback `count` times in all: a refusal at once, a run once it ended.
    bool fedBack(int count) {
        return TestSupport::waitFor([&] { return feedbacks >= count; });
    }

public: // arranged by the table's cases
    PlatformFakes::FakeDesktop desktop;
    std::shared_ptr<FakeApplication> front =
        desktop.workspace().addApplication(FakeApplication::Setup::of(4100, editor, "Editor"));
    int cursorHints = 0;
    TrackpadDispatch dispatch{desktop, {}, nullptr, {.onCursorHint = [this] { ++cursorHints; }}};
    Store store{desktop, dispatch, {}};
    double time = 20;
    int feedbacks = 0;
};

struct Case {
    std::string name;
    // Null leaves the fixture as set up. Otherwise it runs before the swipe and changes the one
    // condition the case is about.
    std::function<void(TrackpadDispatchTest &)> arrange;
    int fingers;
    double dx, dy;
    std::string lastGesture, feedback;
};

// GoogleTest finds this through the namespace of Case and prints the name on failure instead of
// the raw bytes of the struct.
void PrintTo(const Case &c, std::ostream *os) {
    *os << c.name;
}

class TrackpadDispatchTable : public TrackpadDispatchTest, public testing::WithParamInterface<Case> {};

TEST_P(TrackpadDispatchTable, OneGestureOneOutcome) {
    const Case &c = GetParam();
    if (c.arrange)
        c.arrange(*this);
    // Read after `arrange`, because switching something there may itself change the feedback.
    const int before = feedbacks;
    swipe(c.fingers, c.dx, c.dy);
    ASSERT_TRUE(fedBack(before + 1));
    EXPECT_EQ(dispatch.lastGesture(), c.lastGesture);
    EXPECT_EQ(dispatch.feedback(), c.feedback);
}

INSTANTIATE_TEST_SUITE_P(
    Decisions, TrackpadDispatchTable,
    testing::Values(
        Case{"runs the global mapping", nullptr, 3, 0.3, 0, "三指右滑", ran(Action::newTab)},
        Case{"command held picks the command mapping",
             [](TrackpadDispatchTest &t) {
                 t.desktop.events().setFlagsState(SystemValues::SourceState::CombinedSession, command);
             },
             3, 0.3, 0, "三指右滑", ran(Action::closeTab)},
        Case{"shift held has no mapping",
             [](TrackpadDispatchTest &t) {
                 // Modifiers must match exactly. Although the same swipe has a mapping without
                 // modifiers, holding Shift does not fall back to it.
                 t.desktop.events().setFlagsState(SystemValues::SourceState::CombinedSession,
                                                  SystemValues::EventFlag::Shift |
                                                      SystemValues::EventFlag::AlphaShift);
             },
             3, 0.3, 0, "三指右滑", TrackpadDispatch::unmappedFeedback},
        Case{"four fingers", nullptr, 4, -0.3, 0, "四指左滑", ran(Action::back)},
        Case{"another application's mapping does not reach", nullptr, 3, 0, 0.3, "三指上滑",
             TrackpadDispatch::unmappedFeedback},
        Case{"the gesture switch off", [](TrackpadDispatchTest &t) { t.store.setEnabled(false); }, 3, 0.3, 0,
             "三指右滑", TrackpadDispatch::pausedFeedback},
        Case{"the master switch off", [](TrackpadDispatchTest &t) { t.dispatch.setGloballyEnabled(false); },
             3, 0.3, 0, "三指右滑", TrackpadDispatch::pausedFeedback},
        Case{"not trusted", [](TrackpadDispatchTest &t) { t.dispatch.setTrusted(false); }, 3, 0.3, 0,
             "三指右滑", TrackpadDispatch::untrustedFeedback},
        Case{"the recognition page previews",
             [](TrackpadDispatchTest &t) { t.store.setPage(Store::recognitionPage); }, 3, 0.3, 0, "三指右滑",
             TrackpadDispatch::previewFeedback},
        Case{"this program in front",
             [](TrackpadDispatchTest &t) { t.desktop.workspace().setFrontmost(t.desktop.workspace().own()); },
             3, 0.3, 0, "三指右滑", TrackpadDispatch::notHereFeedback},
        Case{"no application in front",
             [](TrackpadDispatchTest &t) { t.desktop.workspace().setFrontmost(nullptr); }, 3, 0.3, 0,
             "三指右滑", TrackpadDispatch::notHereFeedback}),
    [](const testing::TestParamInfo<Case> &info) {
        std::string name;
        // Test names may hold only letters, digits and underscores, so "four fingers" becomes
        // "four_fingers". Two cases must not become equal this way. The cast is needed because
        // isalnum is undefined for negative char values.
        for (char ch : info.param.name)
            name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        return name;
    });

TEST_F(TrackpadDispatchTest, IsolatedModeRecognisesButRunsNothing) {
    TrackpadDispatch isolated{desktop, true};
    isolated.refresh();
    // The configuration is the fixture's own, so the swipe does have a matching mapping and
    // isolation alone keeps it from running.
    isolated.setConfiguration(store.portableConfiguration());
    for (const auto &touches : {row(3), row(3, 0.6), Touches{}})
        isolated.receive(trackpad, touches, time += 0.01);
    EXPECT_EQ(isolated.feedback(), TrackpadDispatch::verificationFeedback);
    // The master switch takes precedence over isolated mode: the same swipe now reports the pause.
    isolated.setGloballyEnabled(false);
    for (const auto &touches : {row(3), row(3, 0.6), Touches{}})
        isolated.receive(trackpad, touches, time += 0.01);
    EXPECT_EQ(isolated.feedback(), TrackpadDispatch::pausedFeedback);
}

// The preview shows at most one frame per display refresh, but the newest frame is shown once the
// refresh has passed, also when the device sends nothing more (the fingers rest still), and a
// frame held meanwhile goes when a newer one equals the frame shown; a lift shows at once.
TEST_F(TrackpadDispatchTest, ThePreviewShowsTheNewestFrameEvenWhenItCameTooSoon) {
    dispatch.setPreviewing(true);
    const Touches a = row(3);
    const Touches b = row(4);
    const struct {
        const char *name;
        std::vector<Touches> frames; // a millisecond apart
        Touches shown;
    } cases[]{
        {"a frame too soon after the one shown", {a, b}, b},
        {"a held frame, then the one shown again", {a, b, a}, a},
    };
    // The interval is in seconds. Rounding up to whole milliseconds keeps the wait below from
    // falling short of it.
    const auto refresh =
        std::chrono::milliseconds(static_cast<int>(std::ceil(TrackpadDispatch::touchPublishInterval * 1000)));
    // This local time hides the fixture's member, so frames can be placed one millisecond apart.
    double time = 100;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto &frame : c.frames) {
            dispatch.receive(trackpad, frame, time);
            time += 0.001;
        }
        // Both cases show `a` here. In the first, `b` came 1 ms after it and is held; in the
        // second, the final `a` has replaced the held `b`.
        EXPECT_EQ(dispatch.touches(), a) << "held for the rest of the refresh";
        EXPECT_TRUE(TestSupport::waitFor([&] { return dispatch.touches() == c.shown; }));
        // Only to prove that no older frame follows once the refresh is over.
        TestSupport::waitFor([] { return false; }, 3 * refresh);
        EXPECT_EQ(dispatch.touches(), c.shown);
        // This frame differs from the one shown and has the same time as the lift, so the lift
        // must win even over a frame that is still waiting.
        dispatch.receive(trackpad, c.shown == a ? b : a, time);
        dispatch.receive(trackpad, {}, time);
        EXPECT_TRUE(dispatch.touches().empty()) << "a lift shows at once, a frame held or not";
        // A full second puts the first frame of the next case well past the refresh, so it is
        // shown at once.
        time += 1;
    }
}

// Fingers already resting when the recognition page opens show at once, though the device sends
// nothing more while they hold still; leaving the page hides them, coming back shows them again
// until they lift.
TEST_F(TrackpadDispatchTest, ThePreviewOpensOnTheFingersAlreadyResting) {
    int changes = 0;
    QObject::connect(&dispatch, &TrackpadDispatch::touchesChanged, [&] { ++changes; });
    // The fingers land while the preview is off. The dispatch must remember them without showing
    // them, since no further frame is fed before the page opens.
    feed(row(4));
    EXPECT_TRUE(dispatch.touches().empty()) << "no preview off the page";
    store.setPage(Store::recognitionPage);
    EXPECT_EQ(dispatch.touches(), row(4));
    // One change in all: the frame received off the page must not announce anything.
    EXPECT_EQ(changes, 1);
    store.setPage(Store::mappingsPage);
    EXPECT_TRUE(dispatch.touches().empty());
    store.setPage(Store::recognitionPage);
    EXPECT_EQ(dispatch.touches(), row(4));
    store.setPage(Store::mappingsPage);
    // The lift arrives while the page is closed. The remembered touches must follow it, or
    // reopening the page would show fingers that are gone.
    feed({});
    store.setPage(Store::recognitionPage);
    EXPECT_TRUE(dispatch.touches().empty()) << "lifted meanwhile";
}

// A mapping that asks for the cursor asks its owner once it ran; a gesture that ran nothing asks
// nothing.
TEST_F(TrackpadDispatchTest, AMappingThatShowsTheCursorAsksForItOnceItRan) {
    // The stored mapping is copied with its id, so the upsert replaces it and does not conflict
    // with it.
    auto shown = *std::ranges::find(store.mappings(), Action(Action::newTab), &Mapping::action);
    shown.showCursor = true;
    ASSERT_TRUE(store.upsert(shown));
    // Shift makes the swipe unmapped, so it is recognised but runs nothing, and the hint must stay
    // away.
    desktop.events().setFlagsState(SystemValues::SourceState::CombinedSession,
                                   SystemValues::EventFlag::Shift);
    int before = feedbacks;
    swipe(3, 0.3);
    ASSERT_TRUE(fedBack(before + 1));
    EXPECT_EQ(dispatch.feedback(), TrackpadDispatch::unmappedFeedback);
    EXPECT_EQ(cursorHints, 0);
    desktop.events().setFlagsState(SystemValues::SourceState::CombinedSession, 0);
    before = feedbacks;
    swipe(3, 0.3);
    ASSERT_TRUE(fedBack(before + 1));
    EXPECT_EQ(dispatch.feedback(), ran(Action::newTab));
    EXPECT_EQ(cursorHints, 1);
}

TEST_F(TrackpadDispatchTest, AGestureBegunOverOneApplicationIsRefusedOverAnother) {
    const auto other =
        desktop.workspace().addApplication(FakeApplication::Setup::of(4200, "com.example.other"));
    feed(row(3));
    // The front application changes between landing and moving. The swipe's mapping is global and
    // would fit either application, so the refusal can come only from the change itself.
    desktop.workspace().setFrontmost(other);
    feed(row(3, 0.6));
    feed({});
    EXPECT_EQ(dispatch.feedback(), TrackpadDispatch::notHereFeedback);
}

TEST_F(TrackpadDispatchTest, ATapRunsInItsLiftFrameUnlessADoubleTapCouldFollow) {
    int recognised = 0;
    QObject::connect(&dispatch, &TrackpadDispatch::lastGestureChanged, [&] { ++recognised; });
    // No double tap is mapped for three fingers yet, so there is nothing to wait for and the lift
    // itself runs the tap.
    feed(row(3));
    feed({});
    ASSERT_TRUE(fedBack(1));
    EXPECT_EQ(recognised, 1);
    EXPECT_EQ(dispatch.feedback(), ran(Action::forward));

    store.upsert(mapping("*", 3, Motion::doubleTap, Action::newTab));
    dispatch.receive(trackpad, row(3), time += 1);
    dispatch.receive(trackpad, {}, time += 0.05);
    // Flushing 0.2 s after the lift is still inside the double-tap window and 0.33 s is past it.
    // Both are offsets from the same lift, as `time` is not advanced here.
    dispatch.flushPending(time + 0.2);
    EXPECT_EQ(recognised, 1) << "the tap waits for the double-tap window";
    int before = feedbacks;
    dispatch.flushPending(time + 0.33);
    ASSERT_TRUE(fedBack(before + 1));
    EXPECT_EQ(recognised, 2);
    EXPECT_EQ(dispatch.lastGesture(), "三指轻点");

    before = feedbacks;
    dispatch.receive(trackpad, row(3), time += 1);
    dispatch.receive(trackpad, {}, time += 0.05);
    // The second landing comes 0.1 s after the first lift, inside the window. The count rises by
    // one only, so the first tap is absorbed and not reported on its own.
    dispatch.receive(trackpad, row(3), time += 0.1);
    dispatch.receive(trackpad, {}, time += 0.05);
    ASSERT_TRUE(fedBack(before + 1));
    EXPECT_EQ(recognised, 3);
    EXPECT_EQ(dispatch.lastGesture(), "三指双拍");
    EXPECT_EQ(dispatch.feedback(), ran(Action::newTab));
}

TEST_F(TrackpadDispatchTest, ThePendingTapIsFlushedByTheTimer) {
    store.upsert(mapping("*", 3, Motion::doubleTap, Action::newTab));
    // The frames are stamped from the fake clock because the timer must judge the tap by that same
    // clock. Advancing it by 0.5 s leaves the lift at +0.05 s about 0.45 s behind, and the test
    // never flushes by hand.
    const double now = desktop.clock().uptime();
    dispatch.receive(trackpad, row(3), now);
    dispatch.receive(trackpad, {}, now + 0.05);
    desktop.clock().advance(0.5);
    ASSERT_TRUE(TestSupport::waitFor([&] { return dispatch.lastGesture() == "三指轻点"; }));
}

TEST_F(TrackpadDispatchTest, APhysicalClickWithFourFingersRestingIsAClickNotATap) {
    store.upsert(mapping("*", 4, Motion::click, Action::newTab));
    // The other tests feed frames without starting the dispatch. Here it has to run, because the
    // click arrives through the global event monitor and not in a touch frame.
    dispatch.start();
    feed(row(4));
    feed(row(4));
    // A left click delivered to the application in front reaches the global monitor.
    desktop.globalMonitors()->delivered(SystemValues::Event::mouse(SystemValues::EventType::LeftMouseDown,
                                                                   {10, 10}, SystemValues::MouseButton::Left),
                                        4100);
    // The click must be handled before the lift. Otherwise the four resting fingers would end as
    // an ordinary tap, for which no mapping exists.
    desktop.settle();
    feed({});
    ASSERT_TRUE(fedBack(1));
    EXPECT_EQ(dispatch.lastGesture(), "四指点按");
    EXPECT_EQ(dispatch.feedback(), ran(Action::newTab));
    dispatch.stop();
}

} // namespace
