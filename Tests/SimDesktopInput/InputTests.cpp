// Hardware input and its delivery, end to end against a private session: what an HID tap in this
// process sees of injected input, and where the server delivers it (grabs, key equivalents).

#include "Support/SimDesktopSession.h"

#include "SimDesktop/Client/Tap.h"
#include "SimDesktop/Protocol/Messages.h"
#include "Support/WaitFor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <poll.h>
#include <thread>

using TestSupport::waitFor;

using namespace std::chrono_literals;
using Json = nlohmann::json;
using namespace SimDesktop;

namespace {

// Everything this process receives, in arrival order, as JSON lines: tap requests ("tap"),
// deliveries ("delivered") and notices ("notice").
class Recorder {
public:
    // Called from the client's handlers and from the tap thread, hence the lock; the wake-up lets
    // a waiting `await` count again.
    void add(Json line) {
        std::lock_guard lock(mutex_);
        lines_.push_back(std::move(line));
        changed_.notify_all();
    }
    // Every line matching `match` once at least `count` of them have arrived (or the time is up).
    std::vector<Json> await(const std::function<bool(const Json &)> &match, std::size_t count = 1,
                            std::chrono::milliseconds timeout = 5s) {
        std::unique_lock lock(mutex_);
        std::vector<Json> found;
        // Lines recorded before the call count too, so it does not matter if a test asks late.
        // When time runs out the matches so far come back without an error, so callers must check
        // the size.
        changed_.wait_for(lock, timeout, [&] {
            // The search starts over at each wake-up; without the clear, one match at the first
            // and two at the second would give three.
            found.clear();
            for (const auto &l : lines_)
                if (match(l))
                    found.push_back(l);
            return found.size() >= count;
        });
        return found;
    }
    std::vector<Json> all() {
        std::lock_guard lock(mutex_);
        return lines_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Json> lines_;
};

Json tapLine(const Event &e) {
    // Copied into JSON at once, with the same fields for key and scroll events. `code` exists in
    // tap lines alone, so tests read it with a default to pass over the other kinds.
    return {{"tap", e.type},
            {"code", e.integerField(EventField::KeyboardKeycode)},
            {"flags", e.flags},
            {"repeat", e.integerField(EventField::KeyboardAutorepeat)},
            {"timestamp", e.timestamp},
            {"scroll",
             {e.integerField(EventField::ScrollIsContinuous), e.integerField(EventField::ScrollPhase),
              e.integerField(EventField::ScrollMomentumPhase),
              e.integerField(EventField::ScrollPointDeltaAxis1)}}};
}

// This process plays the front application and the observer at once: `app()` connects on first use
// and records deliveries and notices, `listen()` adds a thread that records what the tap sees, and
// the tests inject input with `control()` and read the recorder.
class Input : public TestSupport::SimDesktopSession {
protected:
    Json sessionConfiguration() const override {
        Json c = SimDesktopSession::sessionConfiguration();
        // Short times bring repeats early: the second is due 0.05 + 0.02 = 0.07 after the press.
        c["autorepeat"] = {{"delay", 0.05}, {"interval", 0.02}};
        c["fullScreenShortcut"] = true;
        return c;
    }
    // The order matters: the thread uses `tap_`, so it is joined before the tap goes; the tap was
    // made on the client, so it goes before `app_`; the session ends last.
    void TearDown() override {
        stop_ = true;
        if (tapThread_.joinable())
            tapThread_.join();
        tap_.reset();
        app_.reset();
        SimDesktopSession::TearDown();
    }

    // This process as the front application, with a main window.
    Client &app() {
        if (!app_) {
            Client::Options o;
            o.socketPath = server().socketPath();
            o.autoStart = false;
            app_ = std::make_unique<Client>(o);
            // Handlers are in place before the application registers, so nothing sent to it from
            // then on is missed.
            app_->setDeliveryHandler([this](const DeliveredEvent &d) {
                recorder_.add({{"delivered", d.toJson()}});
            });
            app_->setNoticeHandler([this](const std::string &name, const Json &body) {
                recorder_.add({{"notice", name}, {"body", body}});
            });
            app_->registerApp("com.test.input");
            mainWindow_ = app_->createWindow({100, 100, 400, 300});
        }
        return *app_;
    }
    // A listen-only HID tap of this process, recording what it sees.
    void listen(std::uint64_t mask) {
        // Call it once per test: the running thread uses `tap_`, and assigning to a std::thread
        // that is still joinable ends the process.
        tap_ = Tap::create(app(), TapPoint::HID, TapPlacement::Head, TapOptions::ListenOnly, mask,
                           [this](Event &e) {
                               recorder_.add(tapLine(e));
                               return true;
                           });
        // Leaves `listen` alone, not the test, but keeps the thread from starting on a null tap.
        ASSERT_TRUE(tap_);
        tapThread_ = std::thread([this] {
            while (!stop_) {
                // The 20 ms limit makes the loop look at `stop_` again even when no event comes,
                // so the join in TearDown does not wait on a quiet tap.
                pollfd p{tap_->fd(), POLLIN, 0};
                if (::poll(&p, 1, 20) > 0)
                    tap_->dispatch();
            }
        });
    }
    static std::function<bool(const Json &)> tapped(std::int64_t code, std::uint32_t type) {
        return [=](const Json &l) { return l.contains("tap") && l["tap"] == type && l["code"] == code; };
    }
    static std::function<bool(const Json &)> delivered(std::uint32_t type) {
        return [=](const Json &l) { return l.contains("delivered") && l["delivered"]["type"] == type; };
    }
    // The Finder stand-in (started with the session): another process with a window.
    std::pair<pid_t, Json> finderWindow() {
        // Process id 0 means not found yet and is what the caller gets if the wait runs out, so it
        // must be checked. The window has to be at level 0; with several, the last one listed
        // wins.
        std::pair<pid_t, Json> found{0, nullptr};
        waitFor([&] {
            for (const auto &a : control({"apps"}))
                if (a["bundleId"] == "com.apple.finder")
                    for (const auto &w : control({"windows", std::to_string(a["pid"].get<pid_t>())}))
                        if (w["level"] == 0)
                            found = {a["pid"].get<pid_t>(), w};
            return found.first != 0;
        });
        return found;
    }

    Recorder recorder_;
    std::uint32_t mainWindow_ = 0;

private:
    std::unique_ptr<Client> app_;
    std::unique_ptr<Tap> tap_;
    std::thread tapThread_;
    std::atomic<bool> stop_{false};
};

TEST_F(Input, AHeldKeyRepeatsUntilReleasedAndOnlyTheLastKeyPressedRepeats) {
    listen(SystemValues::EventMask::KeyTransitions);
    // The repeats go on while the key is held: however late this test looks, it finds two or more.
    control({"key", "down", "0"});
    // The default -1 shuts out deliveries and notices before `repeat` is read; operator[] on a
    // const Json needs the key to be there.
    ASSERT_GE(
        recorder_.await([](const Json &l) { return l.value("code", -1) == 0 && l["repeat"] == 1; }, 2).size(),
        2u);
    control({"key", "down", "1"}); // the repeat moves to the newer key
    ASSERT_GE(
        recorder_.await([](const Json &l) { return l.value("code", -1) == 1 && l["repeat"] == 1; }, 2).size(),
        2u);
    control({"key", "up", "1"});
    control({"key", "up", "0"});
    // A sender that repeats by itself sends the same key down again: a repeat, not a new press.
    control({"key", "down", "2"});
    control({"key", "down", "2"});
    control({"key", "up", "2"});
    // The release of key 2 is the last input, so once it has arrived the recording holds the whole
    // sequence.
    ASSERT_EQ(recorder_.await(tapped(2, 11)).size(), 1u);

    std::vector<Json> keys;
    for (const auto &l : recorder_.all())
        if (l.contains("tap"))
            keys.push_back(l);
    auto index = [&](std::int64_t code, std::uint32_t type) {
        return std::find_if(keys.begin(), keys.end(), [&](const Json &l) { return tapped(code, type)(l); }) -
               keys.begin();
    };
    for (auto i = index(1, 10); i < index(1, 11); ++i)
        EXPECT_NE(keys[i]["code"], 0) << "key 0 kept repeating after key 1 went down";
    // After the release of key 1 there may still be lines of key 0, at least its own release, but
    // none of key 1.
    for (auto i = index(1, 11) + 1; i < static_cast<long>(keys.size()); ++i)
        EXPECT_TRUE(keys[i]["code"] == 2 || keys[i]["code"] == 0) << keys[i].dump();
    // One press; everything after it while the key was held (the sender's own second down, and any
    // repeat of the session's if that came late) is a repeat.
    const auto twos =
        recorder_.await([](const Json &l) { return l.value("code", -1) == 2 && l["tap"] == 10; }, 2);
    ASSERT_GE(twos.size(), 2u);
    EXPECT_EQ(twos[0]["repeat"], 0);
    for (std::size_t i = 1; i < twos.size(); ++i)
        EXPECT_EQ(twos[i]["repeat"], 1) << i;
}

TEST_F(Input, TheFnCompanionFollowsTheFnChangeInOrderWithinAQuarterSecond) {
    listen(SystemValues::EventMask::KeyTransitions);
    control({"fn", "down", "--companion"});
    const auto lines = recorder_.await([](const Json &l) { return l.contains("tap"); }, 3);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0]["tap"], 12);
    EXPECT_EQ(lines[0]["code"], 63);
    EXPECT_EQ(lines[0]["flags"].get<std::uint64_t>() & 0x800000, 0x800000u);
    EXPECT_TRUE(tapped(179, 10)(lines[1]));
    EXPECT_TRUE(tapped(179, 11)(lines[2]));
    const auto fnAt = lines[0]["timestamp"].get<std::uint64_t>();
    for (int i : {1, 2}) {
        const auto at = lines[i]["timestamp"].get<std::uint64_t>();
        EXPECT_GT(at, fnAt);
        // Timestamps count nanoseconds, so 250,000,000 is the quarter second. If `at` were before
        // `fnAt` the unsigned difference would wrap to a huge number and fail here as well.
        EXPECT_LE(at - fnAt, 250'000'000u) << "the companion came too late for the program to tie it to Fn";
    }
    EXPECT_EQ(app().sourceFlagsState(SourceState::HIDSystem) & 0x800000, 0x800000u);
    control({"fn", "up"});
    // The earlier press has the same code and type, so the release is the second match.
    const auto up = recorder_.await(tapped(63, 12), 2);
    ASSERT_EQ(up.size(), 2u);
    EXPECT_EQ(up[1]["flags"].get<std::uint64_t>() & 0x800000, 0u);
}

TEST_F(Input, ATrackpadScriptBeginsChangesEndsAndGlides) {
    // 0x400000 is 1 << 22, the mask bit of event type 22, scroll.
    listen(0x400000);
    // Eight events: begin, 2 changes and end with the fingers down, then begin, 2 changes and end
    // of the glide.
    EXPECT_EQ(control({"scroll", "trackpad", "-30", "--changes", "2", "--momentum", "2"})["events"], 8);
    const auto lines = recorder_.await([](const Json &l) { return l.contains("tap"); }, 8);
    std::vector<Json> seen;
    for (const auto &l : lines)
        seen.push_back(l["scroll"]);
    // continuous, phase, momentum phase, point delta
    const std::vector<Json> expected = {{1, 1, 0, -30}, {1, 2, 0, -30}, {1, 2, 0, -30}, {1, 4, 0, 0},
                                        {1, 0, 1, -30}, {1, 0, 2, -30}, {1, 0, 2, -30}, {1, 0, 3, 0}};
    EXPECT_EQ(seen, expected);
    EXPECT_THROW(control({"scroll", "trackpad", "-30", "--changes", "-1"}), ClientError);
}

TEST_F(Input, AGrabbingPopupTakesKeysAndEveryPointerEventUntilAnotherAppComesForward) {
    Client &a = app();
    const auto [finderPid, finder] = finderWindow();
    ASSERT_TRUE(finderPid);
    control({"activate", std::to_string(a.ownPid())});
    // Switched on first, since the empty delivery list expected for the Finder below would prove
    // nothing without logging.
    control({"log", "deliveries", "on"});
    const std::uint32_t popup = a.createWindow({150, 150, 120, 80}, 101);
    // The popup cannot be the key window, so keys that reach it come through the grab.
    a.updateWindow(popup, {{"canBecomeKey", false}, {"mouseGrab", true}, {"keyboardGrab", true}});
    EXPECT_EQ(control({"grabs"})["mouse"]["windowId"], popup);

    control({"key", "press", "53"});
    const auto keys = recorder_.await(delivered(11));
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0]["delivered"]["window"], popup) << "the popup takes keys before the key window";

    // A click and a scroll over another process's window reach the popup, and nothing else happens.
    const auto &f = finder["frame"];
    const double x = f[0].get<double>() + f[2].get<double>() / 2,
                 y = f[1].get<double>() + f[3].get<double>() / 2;
    control({"mouse", "move", std::to_string(x), std::to_string(y)});
    control({"mouse", "click", "left"});
    control({"scroll", "lines", "-1"});
    const auto down = recorder_.await(delivered(1));
    ASSERT_EQ(down.size(), 1u);
    EXPECT_EQ(down[0]["delivered"]["window"], popup);
    // Relative to the popup's origin at (150, 150), even though the pointer is outside it: a
    // centre at (500, 400) would give (350, 250).
    EXPECT_EQ(down[0]["delivered"]["windowLocation"], Json({x - 150, y - 150}));
    EXPECT_EQ(recorder_.await(delivered(22)).size(), 1u);
    EXPECT_EQ(control({"front"})["pid"], a.ownPid()) << "the dismissing press activated the window below";
    EXPECT_TRUE(control({"deliveries", std::to_string(finderPid)}).empty());

    // Another application coming forward ends the grab, and the owner hears of it.
    control({"activate", std::to_string(finderPid)});
    // Two notices, for the mouse grab and the keyboard grab.
    EXPECT_EQ(recorder_.await([](const Json &l) { return l.value("notice", "") == "grabEnded"; }, 2).size(),
              2u);
    EXPECT_TRUE(control({"grabs"}).empty());
    // The pointer has not moved since the first click; the same spot now reaches the Finder.
    control({"mouse", "click", "left"});
    EXPECT_FALSE(control({"deliveries", std::to_string(finderPid)}).empty());

    // Ordering the window out ends a grab quietly (its owner did it).
    control({"activate", std::to_string(a.ownPid())});
    a.updateWindow(popup, {{"mouseGrab", true}});
    EXPECT_FALSE(control({"grabs"}).empty());
    a.updateWindow(popup, {{"orderOut", true}});
    EXPECT_TRUE(control({"grabs"}).empty());
    // Asks for a third notice and expects the 100 ms to run out with the two from before.
    EXPECT_EQ(
        recorder_.await([](const Json &l) { return l.value("notice", "") == "grabEnded"; }, 3, 100ms).size(),
        2u);
}

TEST_F(Input, SystemShortcutsAreConsumedAndLoggedAndTheFullScreenOneApplies) {
    app();
    const struct {
        std::vector<std::string> modifiers;
        std::string key;
        std::string name;
    } cases[] = {{{}, "103", "showDesktop"},
                 {{"59"}, "123", "spaceLeft"},
                 {{"59"}, "126", "missionControl"},
                 {{"59", "55"}, "49", "characterViewer"},
                 {{"59", "55"}, "3", "fullScreen"}};
    for (const auto &c : cases) {
        for (const auto &m : c.modifiers)
            control({"key", "down", m});
        control({"key", "press", c.key});
        // Released before the next case, or they would add to its modifiers.
        for (const auto &m : c.modifiers)
            control({"key", "up", m});
        const Json log = control({"log", "tail", "--category", "system-keys", "-n", "1"});
        ASSERT_EQ(log.size(), 1u) << c.name;
        EXPECT_NE(log[0].get<std::string>().find("system key equivalent " + c.name), std::string::npos)
            << log.dump();
    }
    // Asking for two makes this wait out the full time limit, so a second delivered key would be
    // caught.
    EXPECT_EQ(recorder_.await(delivered(10), 2).size(), 1u)
        << "only the full-screen key reaches the key window";
    const auto changed =
        recorder_.await([](const Json &l) { return l.value("notice", "") == "windowChanged"; });
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed[0]["body"]["windowId"], mainWindow_);
    EXPECT_EQ(changed[0]["body"]["fullScreen"], true);
    control({"key", "press", "3"}); // F alone is only a key
    // Still the five entries of the cases above: the last press added none.
    EXPECT_EQ(control({"log", "tail", "--category", "system-keys"}).size(), 5u);
}

} // namespace
