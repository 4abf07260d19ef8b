// Each test runs in a process of its own (OneProcessPerTest.cpp): the bridge keeps the framework it
// loaded, bound to the session it found first.
#include "Tavrin/Trackpad/Store.h"
#include "Tavrin/Trackpad/TrackpadDeviceMonitor.h"

#include "SimDesktop/Fixtures/FixtureIdentifiers.h"
#include "Support/ContactRow.h"
#include "Support/FixtureAppsSession.h"
#include "Support/TemporaryFolder.h"
#include "Support/WaitFor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

using Domvel::Action;
using Tavrin::Store;
using Tavrin::TrackpadDispatch;
using TestSupport::waitFor;
using Trelkit::Gesture;
using Trelkit::Mapping;
using Trelkit::Motion;
using Json = nlohmann::json;

// The same key in two forms: the modifier bit that a mapping carries and, below it, the key code
// that a test presses through `control`. They must stay a pair, or the Command mapping is never
// selected.
constexpr std::uint64_t command = 0x100000;
constexpr int commandKey = 55;

using TestSupport::contactRow;
using TestSupport::Contacts;

// Spreads the contacts evenly around the centre (0.5, 0.5), numbered from 1. Two rings with the
// same count differ only in radius, so each finger keeps its number and slides along its own ray:
// ring(4, 0.3) to ring(4, 0.1) takes finger 1 from x 0.8 to x 0.6.
Contacts ring(int fingers, double radius) {
    Contacts contacts;
    for (int i = 0; i < fingers; ++i) {
        const double angle = 2 * std::numbers::pi * i / fingers;
        contacts.push_back("4:" + std::to_string(i + 1) + ":" +
                           std::to_string(0.5 + radius * std::cos(angle)) + ":" +
                           std::to_string(0.5 + radius * std::sin(angle)));
    }
    return contacts;
}

// The constructor call takes scope, gesture and action; the modifiers are set afterwards and stay
// 0 unless given, which stands for a gesture without a held key.
Mapping mapping(std::string scope, int fingers, Motion motion, Action action, std::uint64_t modifiers = 0) {
    Mapping m(std::move(scope), Gesture{fingers, motion}, action);
    m.modifiers = modifiers;
    return m;
}

// Drives a dispatch and a store with simulated contacts and reads the results back from the
// store's texts and the session's window list. SetUp does not start the dispatch: each test plugs
// its devices, changes the configuration or breaks something first, and then calls start() itself.
class TrackpadSession : public TestSupport::FixtureAppsSession {
protected:
    // The order matters: the base brings up the session that program() belongs to, and the store
    // is built on the dispatch. The mappings include two for the same swipe that differ only in
    // the Command modifier, and one scoped to an application that no test launches, so that swipe
    // finds no mapping.
    void SetUp() override {
        FixtureAppsSession::SetUp();
        dispatch = std::make_unique<TrackpadDispatch>(program(), false);
        store = std::make_unique<Store>(program(), *dispatch, false);
        Quenlar::TrackpadConfiguration configuration;
        configuration.enabled = true;
        configuration.mappings = {mapping("*", 3, Motion::right, Action::rightHalf),
                                  mapping("*", 3, Motion::right, Action::leftHalf, command),
                                  mapping("com.example.elsewhere", 3, Motion::up, Action::maximize),
                                  mapping("*", 3, Motion::tap, Action::topHalf),
                                  mapping("*", 4, Motion::pinch, Action::bottomHalf),
                                  mapping("*", 5, Motion::spread, Action::center),
                                  mapping("*", 4, Motion::down, Action::topLeft),
                                  mapping("*", 5, Motion::left, Action::bottomRight)};
        store->applyConfiguration(configuration);
    }
    // Takes down in the reverse order: the store refers to the dispatch, and both were built on
    // the session's program, so they must be gone before the base ends the session. Left to the
    // destructors, they would outlive it.
    void TearDown() override {
        store.reset();
        dispatch.reset();
        FixtureAppsSession::TearDown();
    }

    // Answers the new device's number as decimal text, the form in which the later frame and
    // unplug commands need it.
    std::string plug(int first = 15) {
        return std::to_string(
            control({"multitouch", "plug", std::to_string(first), "11"})["device"].get<std::uint64_t>());
    }
    // Sends one frame with the complete set of touching fingers. An empty set means that all
    // fingers have lifted, which ends the gesture.
    void frame(const std::string &device, const Contacts &contacts) {
        std::vector<std::string> argv = {"multitouch", "frame", device};
        argv.insert(argv.end(), contacts.begin(), contacts.end());
        control(argv);
    }
    // Land, move, lift.
    void gesture(const std::string &device, const Contacts &from, const Contacts &to) {
        frame(device, from);
        frame(device, to);
        frame(device, {});
    }
    // Waits for the feedback of the gesture that just ended; false when another text stands.
    bool outcome(const std::string &expected) {
        // The second check repeats the comparison so that a failure prints the text that stood
        // instead. A text left by an earlier gesture satisfies the wait at once, so consecutive
        // gestures need different expected texts or a clearFeedback() between them.
        const bool arrived = waitFor([&] { return store->feedback() == expected; });
        EXPECT_EQ(store->feedback(), expected);
        return arrived;
    }
    // Applies the current configuration again for its effect on the feedback; the mappings stay as
    // they were.
    void clearFeedback() { store->applyConfiguration(store->portableConfiguration()); }

    // Call it before ran(): it stores the application's name, which opens the feedback text of an
    // action that ran. It returns once the window is listed, so windowFrame() has a frame to give.
    pid_t startFixture() {
        const pid_t pid = launch(SimDesktopFixtures::actionFixture);
        EXPECT_TRUE(waitFor([&] { return !windowFrame(pid).is_null(); }, std::chrono::seconds(30)));
        name = program().workspace().runningApplication(pid)->localizedName().value_or("应用");
        return pid;
    }
    // Gives the first listed window of the process at level 0, or null when there is none. Callers
    // index the frame as x at 0 and y at 1, so they need the window to exist.
    Json windowFrame(pid_t pid) {
        for (const auto &w : control({"window", "list"}))
            if (w["ownerPid"] == pid && w["level"] == 0)
                return w["frame"];
        return nullptr;
    }
    std::string ran(Action action) const { return name + " · " + std::string(action.title()); }

    std::unique_ptr<TrackpadDispatch> dispatch;
    std::unique_ptr<Store> store;
    std::string name;
};

TEST_F(TrackpadSession, AThreeFingerSwipeRightRunsTheFrontApplicationsMapping) {
    const pid_t pid = startFixture();
    const std::string trackpad = plug();
    // The device was plugged before the start, so the count below is right without a wait.
    dispatch->start();
    EXPECT_EQ(store->devices(), 1);
    const Json before = windowFrame(pid);

    gesture(trackpad, contactRow(3, 0.2), contactRow(3, 0.5));
    ASSERT_TRUE(outcome(ran(Action::rightHalf)));
    EXPECT_EQ(store->lastGesture(), "三指右滑");
    // The feedback and the window's move are awaited separately, since the text alone does not
    // show that the window has its new frame.
    ASSERT_TRUE(waitFor([&] { return windowFrame(pid) != before; }));
    const Json right = windowFrame(pid);
    EXPECT_GT(right[0].get<double>(), before[0].get<double>()) << right.dump();

    // The third argument is the height: y goes from 0.2 to 0.6, a swipe up, whose one mapping
    // belongs to another application.
    gesture(trackpad, contactRow(3, 0.3, 0.2), contactRow(3, 0.3, 0.6));
    outcome(TrackpadDispatch::unmappedFeedback);
    EXPECT_EQ(store->lastGesture(), "三指上滑") << "another application's mapping does nothing here";

    // Command stays down until the outcome has arrived, so it is held for the whole gesture. The
    // swipe is the same as the first one; only the modifier makes it choose the left half.
    control({"key", "down", std::to_string(commandKey)});
    gesture(trackpad, contactRow(3, 0.2), contactRow(3, 0.5));
    ASSERT_TRUE(outcome(ran(Action::leftHalf))) << "Command selects the Command mapping";
    control({"key", "up", std::to_string(commandKey)});
    EXPECT_TRUE(waitFor([&] { return windowFrame(pid)[0].get<double>() < right[0].get<double>(); }));
    EXPECT_EQ(store->file().path().parent_path().filename(), "Tavrin");
}

TEST_F(TrackpadSession, TapsPinchesSpreadsAndFourAndFiveFingerGesturesReachTheirMappings) {
    startFixture();
    const std::string trackpad = plug();
    dispatch->start();
    // An empty `to` marks a tap, which has no moving frame.
    struct Step {
        Contacts from, to;
        const char *title;
        Action action;
    };
    for (const auto &step :
         {Step{contactRow(3, 0.3), {}, "三指轻点", Action::topHalf},
          Step{ring(4, 0.3), ring(4, 0.1), "四指合拢", Action::bottomHalf},
          Step{ring(5, 0.1), ring(5, 0.3), "五指张开", Action::center},
          Step{contactRow(4, 0.3, 0.7), contactRow(4, 0.3, 0.3), "四指下滑", Action::topLeft},
          Step{contactRow(5, 0.5), contactRow(5, 0.2), "五指左滑", Action::bottomRight}}) {
        // Without this, the text of the step before would still stand while the next gesture is on
        // its way.
        clearFeedback();
        if (step.to.empty()) {
            // gesture() would send the empty frame twice here, once as the move and once as the
            // lift.
            frame(trackpad, step.from);
            frame(trackpad, {});
        } else {
            gesture(trackpad, step.from, step.to);
        }
        outcome(ran(step.action));
        EXPECT_EQ(store->lastGesture(), step.title);
    }
}

TEST_F(TrackpadSession, APhysicalClickWithFingersRestingIsAClick) {
    const pid_t pid = startFixture();
    const std::string trackpad = plug();
    auto configuration = store->portableConfiguration();
    // The mappings of SetUp have no click, so it is added to a copy of the configuration and
    // applied before the start.
    configuration.mappings.push_back(mapping("*", 3, Motion::click, Action::bottomLeft));
    store->applyConfiguration(configuration);
    dispatch->start();
    const Json at = windowFrame(pid);
    frame(trackpad, contactRow(3, 0.3));
    frame(trackpad, contactRow(3, 0.3));
    ASSERT_TRUE(waitFor([&] { return dispatch->engineCount() > 0; })) << "the fingers rest before the click";
    // The pointer goes 50 points inside the window's corner, so the click lands on the fixture
    // application.
    control({"mouse", "move", std::to_string(at[0].get<double>() + 50),
             std::to_string(at[1].get<double>() + 50)});
    control({"mouse", "click", "left"});
    // The click is recognised while the three fingers still rest; the lift comes after it, and
    // only then is the action's outcome checked.
    ASSERT_TRUE(waitFor([&] { return store->lastGesture() == "三指点按"; }));
    frame(trackpad, {});
    outcome(ran(Action::bottomLeft));
}

TEST_F(TrackpadSession, SwitchedOffOrUntrustedNothingRuns) {
    const pid_t pid = startFixture();
    const std::string trackpad = plug();
    dispatch->start();
    // Each round makes the same swipe, so the gesture's text cannot tell a new one from the last.
    // The counter can: the gesture is still recognised when nothing may run.
    int recognised = 0;
    QObject::connect(store.get(), &Store::lastGestureChanged, [&] { ++recognised; });
    const Json before = windowFrame(pid);
    for (const auto &[off, text] : std::vector<std::pair<std::function<void()>, const char *>>{
             {[&] { store->setEnabled(false); }, TrackpadDispatch::pausedFeedback},
             {[&] { dispatch->setGloballyEnabled(false); }, TrackpadDispatch::pausedFeedback},
             {[&] {
                  // The program runs inside the test process, so it is this process that loses the
                  // trust. The refresh makes the dispatch take note of the change.
                  control({"trust", "revoke", std::to_string(getpid())});
                  dispatch->refresh();
              },
              TrackpadDispatch::untrustedFeedback}}) {
        off();
        const int seen = recognised;
        gesture(trackpad, contactRow(3, 0.2), contactRow(3, 0.5));
        ASSERT_TRUE(waitFor([&] { return recognised > seen; }));
        EXPECT_EQ(store->feedback(), text);
        // Restores all three conditions whichever was taken away, so each round has exactly one of
        // them missing.
        store->setEnabled(true);
        dispatch->setGloballyEnabled(true);
        control({"trust", "grant", std::to_string(getpid())});
        dispatch->refresh();
    }
    EXPECT_EQ(windowFrame(pid), before);
}

TEST_F(TrackpadSession, WithADoubleTapMappingATapWaitsForASecondTap) {
    startFixture();
    const std::string trackpad = plug();
    auto configuration = store->portableConfiguration();
    configuration.mappings.push_back(mapping("*", 3, Motion::doubleTap, Action::center));
    store->applyConfiguration(configuration);
    dispatch->start();

    // With both a tap and a double-tap mapping, one tap is ambiguous until the window for a second
    // has passed. Its action therefore comes at least 250 ms after the lift, while two taps in a
    // row give only the double tap's action below.
    frame(trackpad, contactRow(3, 0.3));
    frame(trackpad, {});
    const auto lifted = std::chrono::steady_clock::now();
    ASSERT_TRUE(outcome(ran(Action::topHalf)));
    EXPECT_GE(std::chrono::steady_clock::now() - lifted, std::chrono::milliseconds(250))
        << "the tap is reported by the flush timer once the double-tap window has passed";

    frame(trackpad, contactRow(3, 0.3));
    frame(trackpad, {});
    frame(trackpad, contactRow(3, 0.3));
    frame(trackpad, {});
    outcome(ran(Action::center));
    EXPECT_EQ(store->lastGesture(), "三指双拍");
}

// The target is the application in front when the fingers landed.
TEST_F(TrackpadSession, AGestureBegunOverOneApplicationIsRefusedOverAnother) {
    const pid_t pid = startFixture();
    const pid_t other = launch(SimDesktopFixtures::actionFixture, false, true); // a second copy, behind
    const std::string trackpad = plug();
    dispatch->start();
    const Json before = windowFrame(pid);
    frame(trackpad, contactRow(3, 0.2));
    // An engine exists only once the landing frame has been handled. Activating the other copy
    // earlier could make that copy the target.
    ASSERT_TRUE(waitFor([&] { return dispatch->engineCount() == 1; }));
    control({"activate", std::to_string(other)});
    ASSERT_TRUE(waitFor([&] {
        frame(trackpad, contactRow(3, 0.2)); // the fingers rest meanwhile
        return frontPid() == other;
    }));
    // Completes the swipe from x 0.2 to 0.5. Its mapping applies to every application, so the
    // refusal comes from the change of front application and not from a missing mapping.
    frame(trackpad, contactRow(3, 0.5));
    frame(trackpad, {});
    outcome(TrackpadDispatch::notHereFeedback);
    EXPECT_EQ(store->lastGesture(), "三指右滑");
    EXPECT_EQ(windowFrame(pid), before);
}

TEST_F(TrackpadSession, TheDeviceMonitorHearsTheSessionsPlugsOnce) {
    plug();
    int changes = 0;
    Tavrin::TrackpadDeviceMonitor monitor(program().deviceNotifications(), [&] { ++changes; });
    monitor.start();
    // The condition never holds, so this waits the full 900 ms; it has to outlast the monitor's
    // delay, or a late call would be missed.
    const auto quiet = [&] { waitFor([] { return false; }, std::chrono::milliseconds(900)); };
    quiet();
    EXPECT_EQ(changes, 0) << "the device present at start";
    const std::string second = plug();
    control({"multitouch", "unplug", second});
    ASSERT_TRUE(waitFor([&] { return changes > 0; }));
    quiet();
    EXPECT_EQ(changes, 1) << "a plug and an unplug in one burst";
    // The stop follows at once, while the call for this plug is still pending, and must cancel it.
    plug();
    monitor.stop();
    quiet();
    EXPECT_EQ(changes, 1) << "stopped before the call was due";
}

TEST_F(TrackpadSession, AnOlderSettingsFileOfTheUserIsMigratedOnce) {
    const auto folder = program().paths().applicationSupport() / "Tavrin";
    EXPECT_EQ(store->file().path(), folder / "settings.json");
    const auto own = mapping("com.example.editor", 3, Motion::down, Action::minimize);
    // The older form has no preset version, and its threshold of 0.01 comes out of the migration
    // as 0.07. The user's own mapping must survive as the last one, and the backup must hold the
    // old text unchanged.
    const Json older = {{"mappings", Json::array({own.toJson()})},
                        {"apps", Json::array()},
                        {"enabled", true},
                        {"threshold", 0.01}};
    TestSupport::writeFile(folder / "settings.json", older.dump());
    Store migrated(program(), *dispatch, {});
    EXPECT_EQ(migrated.mappings().back(), own);
    EXPECT_EQ(migrated.threshold(), 0.07);
    EXPECT_EQ(TestSupport::readFile(folder / "settings.before-reference-migration.json"), older.dump());
    EXPECT_EQ(Json::parse(TestSupport::readFile(folder / "settings.json"))["presetVersion"], 1);

    // The last argument set to true keeps the settings in a temporary folder named after the
    // process, away from the user's file.
    Store isolated(program(), *dispatch, true);
    EXPECT_EQ(isolated.file().path().parent_path(),
              program().paths().temporary() / ("tavrin-verification-" + std::to_string(getpid())));
}

TEST_F(TrackpadSession, DevicesArePluggedUnpluggedAndReplugged) {
    dispatch->start();
    EXPECT_EQ(store->devices(), 0) << "no device yet";
    const std::string first = plug();
    ASSERT_TRUE(waitFor([&] { return store->devices() == 1; })) << "the monitor reconnects after a plug";
    const std::string second = plug(20);
    ASSERT_TRUE(waitFor([&] { return store->devices() == 2; }));
    // Connecting creates no engine; a device gets its own with its first contacts.
    frame(first, contactRow(3, 0.3));
    frame(second, contactRow(3, 0.3));
    ASSERT_TRUE(waitFor([&] { return dispatch->engineCount() == 2; })) << "one engine per device";

    control({"multitouch", "unplug", second});
    ASSERT_TRUE(waitFor([&] { return store->devices() == 1; }));
    EXPECT_EQ(dispatch->engineCount(), 0u) << "reconnecting discards every engine";
    // The device that stayed needs a new frame before it has an engine again.
    frame(first, contactRow(3, 0.3));
    ASSERT_TRUE(waitFor([&] { return dispatch->engineCount() == 1; }));

    plug(20);
    ASSERT_TRUE(waitFor([&] { return store->devices() == 2; })) << "a re-plugged device is a new one";
    control({"notify", "wake"});
    EXPECT_TRUE(waitFor([&] { return dispatch->engineCount() == 0; })) << "a wake reconnects";
}

TEST_F(TrackpadSession, WithoutADeviceAtStartTheConnectRetries) {
    dispatch->start();
    EXPECT_EQ(store->devices(), 0);
    control({"multitouch", "fail-port", "1"}); // the monitor of the next start stays silent
    dispatch->start();
    // The silent monitor does not report this plug, so only the timed retry can raise the count; 4
    // s leaves room for the one after 2 s.
    control({"multitouch", "plug", "15", "11"});
    EXPECT_TRUE(waitFor([&] { return store->devices() == 1; }, std::chrono::seconds(4)))
        << "the first retry after 2 s finds it";
}

TEST_F(TrackpadSession, ReconnectConnectsAtOnce) {
    control({"multitouch", "fail-port", "1"}); // no monitor: only the connect steps find devices
    dispatch->start();
    EXPECT_EQ(store->devices(), 0);
    const std::string device = plug();
    store->reconnect();
    // Checked without a wait on purpose: the count must be right when reconnect() returns.
    EXPECT_EQ(store->devices(), 1) << "the connect step runs at once";
    control({"multitouch", "unplug", device});
    store->reconnect();
    EXPECT_EQ(store->devices(), 0);
}

TEST_F(TrackpadSession, AMissingFrameworkLeavesTheProgramWithoutTrackpadGestures) {
    // Must come before the first start, since the bridge loads the framework once and keeps it.
    // The count of -1 means that there is no framework, as opposed to 0 for no device.
    control({"multitouch", "framework", "absent"});
    plug();
    dispatch->start();
    EXPECT_EQ(store->devices(), -1);
    plug();
    TestSupport::waitFor([] { return false; }, std::chrono::milliseconds(800));
    EXPECT_EQ(store->devices(), -1) << "still unavailable after the monitor's reconnect";
    dispatch->stop();
    EXPECT_FALSE(dispatch->isStarted());
}

} // namespace
