#include "TestSession.h"

#include "SimDesktop/Client/Tap.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using Json = nlohmann::json;

namespace {

FixtureProcess::Match tapSaw(std::int64_t code) {
    return [code](const Json &j) { return j.contains("tap") && j["type"] != 4294967294u && j["code"] == code; };
}
FixtureProcess::Match delivered(std::int64_t code, std::uint32_t type = 10) {
    return [code, type](const Json &j) {
        return j.contains("delivered") && j["delivered"]["type"] == type && j["delivered"].value("keyCode", -1) == code;
    };
}
std::unique_ptr<FixtureProcess> connected(TestSession &s, const std::string &bundle) {
    auto f = s.fixture();
    f->call("connect " + bundle, "connected");
    return f;
}

} // namespace

TEST(TapChain, HidTapChangesReachSessionTapsAndTheFrontAppAcrossProcesses) {
    TestSession s;
    auto front = s.app("com.test.front");
    auto a = connected(s, "com.test.a");
    auto b = connected(s, "com.test.b");
    auto c = connected(s, "com.test.c");
    a->call("tap 0 head active 0x1C00 addflags 0x20000", "tapCreated");
    b->call("tap 1 head active 0x1C00 pass", "tapCreated");
    auto scrolls = connected(s, "com.test.scrolls");
    scrolls->call("tap 1 tail listen 0x400000 pass", "tapCreated");

    // A adds Shift; B and the front app see it.
    c->call("post hid key 0 1", "posted");
    Json seenByB = b->expect(tapSaw(0));
    EXPECT_TRUE(seenByB["flags"].get<std::uint64_t>() & 0x20000);
    Json got = front->expect(delivered(0));
    EXPECT_TRUE(got["delivered"]["flags"].get<std::uint64_t>() & 0x20000);
    a->expect(tapSaw(0));

    // A session post skips the HID tap A.
    c->call("post session key 2 1", "posted");
    b->expect(tapSaw(2));
    front->expect(delivered(2));
    // A pid post skips every tap and reaches only that process.
    c->call("post pid " + std::to_string(front->pid()) + " key 3 1", "posted");
    front->expect(delivered(3));
    // A scroll reaches the scroll-only tap; keys never did.
    c->call("post hid scroll lines 2", "posted");
    scrolls->expect(FixtureProcess::has("scroll"));

    // A now swallows: nothing reaches B or the front app. A later session key proves the order.
    a->call("tap 0 head active 0x1C00 swallow", "tapCreated");
    c->call("post hid key 4 1", "posted");
    c->call("post session key 5 1", "posted");
    front->expect(delivered(5));
    b->expect(tapSaw(5));
    EXPECT_TRUE(b->seen(tapSaw(4)).empty());
    EXPECT_TRUE(front->seen(delivered(4)).empty());
    EXPECT_TRUE(a->seen(tapSaw(2)).empty());
    EXPECT_TRUE(a->seen(tapSaw(3)).empty());
    EXPECT_TRUE(b->seen(tapSaw(3)).empty());
    EXPECT_TRUE(scrolls->seen(FixtureProcess::has("tap")).size() == 1u);
}

TEST(TapChain, ListOrderMasksPidsAndTapAddedNotices) {
    TestSession s;
    auto observer = connected(s, "com.test.observer");
    observer->call("observe com.apple.coregraphics.eventTapAdded", "observing");
    auto a = connected(s, "com.test.a");
    auto b = connected(s, "com.test.b");
    a->call("observe com.apple.coregraphics.eventTapAdded", "observing");
    a->call("tap 0 head active 0x5C00 pass", "tapCreated");
    a->expect(FixtureProcess::has("darwin"));
    observer->expect(FixtureProcess::has("darwin"));
    b->call("tap 0 head active 0x1C00 pass", "tapCreated");
    b->call("tap 1 tail listen 0x4000 pass", "tapCreated");
    b->call("tap 1 head active 0x400000 pass", "tapCreated");
    observer->expect(FixtureProcess::has("darwin"));
    observer->expect(FixtureProcess::has("darwin"));
    observer->expect(FixtureProcess::has("darwin"));

    auto taps = s.control().tapList();
    ASSERT_EQ(taps.size(), 4u);
    const struct {
        std::uint64_t mask;
        std::uint32_t point, options;
        pid_t pid;
    } expected[] = {{0x1C00, 0, 0, b->pid()}, {0x5C00, 0, 0, a->pid()}, {0x400000, 1, 0, b->pid()}, {0x4000, 1, 1, b->pid()}};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(taps[i].eventsOfInterest, expected[i].mask);
        EXPECT_EQ(taps[i].tapPoint, expected[i].point);
        EXPECT_EQ(taps[i].options, expected[i].options);
        EXPECT_EQ(taps[i].tappingProcess, expected[i].pid);
        EXPECT_EQ(taps[i].processBeingTapped, 0);
        EXPECT_TRUE(taps[i].enabled);
    }

    s.run({"taplist", "fail", "2"});
    EXPECT_THROW(s.control().tapList(), SimDesktop::ClientError);
    EXPECT_THROW(s.control().tapList(), SimDesktop::ClientError);
    EXPECT_EQ(s.control().tapList().size(), 4u);
}

TEST(TapChain, ReentrantPostsFollowTheSwallowedEventInOrder) {
    TestSession s;
    auto front = s.app("com.test.front");
    auto a = connected(s, "com.test.a");
    auto c = connected(s, "com.test.c");
    // For key 7 at HID: post key 8 down and up at session, query the server, then swallow.
    a->call("tap 0 head active 0x400 post 8", "tapCreated");
    c->call("post hid key 7 1", "posted");
    a->expect(FixtureProcess::has("queried"));
    front->expect(delivered(8, 10));
    front->expect(delivered(8, 11));
    EXPECT_TRUE(front->seen(delivered(7)).empty());
}

TEST(TapChain, SlowCallbackTimesOutAndGetsOneDisabledEvent) {
    TestSession s; // tap time-out 0.2 s
    auto front = s.app("com.test.front");
    auto slow = connected(s, "com.test.slow");
    auto c = connected(s, "com.test.c");
    slow->call("tap 0 head active 0x1C00 sleep 500", "tapCreated");
    c->call("post hid key 1 1", "posted");
    // The event passes on unchanged although the callback still sleeps.
    Json got = front->expect(delivered(1), 2000ms);
    EXPECT_EQ(got["delivered"]["flags"], 0x100);
    auto isPseudo = [](const Json &j) { return j.contains("tap") && j["type"] == 4294967294u; };
    slow->expect(isPseudo);
    EXPECT_FALSE(slow->call("tapstate 0", "enabled")["enabled"].get<bool>());
    // Disabled: skipped, and the key still arrives.
    c->call("post hid key 2 1", "posted");
    front->expect(delivered(2));
    EXPECT_EQ(slow->seen(isPseudo).size(), 1u);
    EXPECT_TRUE(slow->seen(tapSaw(2)).empty());

    // A request the server gave up on while the tap's loop did not run is never handed over.
    slow->call("enable 0", "reenabled");
    slow->call("pause 0 500", "paused");
    c->call("post hid key 3 1", "posted");
    front->expect(delivered(3), 2000ms);
    slow->expect(isPseudo, 2000ms);
    EXPECT_TRUE(slow->seen(tapSaw(3)).empty());

    // Re-enabled, it is consulted again; the user-input hook disables it the same way.
    slow->call("enable 0", "reenabled");
    EXPECT_TRUE(slow->call("tapstate 0", "enabled")["enabled"].get<bool>());
    auto id = s.control().tapList().at(0).eventTapID;
    s.run({"tap", "disable", "--user-input", std::to_string(id)});
    slow->expect([](const Json &j) { return j.contains("tap") && j["type"] == 4294967295u; });
}

TEST(TapChain, ATapWhoseProcessDiesMidCallbackIsRemovedAndTheEventPasses) {
    TestSession s(Json{{"tapTimeout", 5.0}});
    auto front = s.app("com.test.front");
    auto c = connected(s, "com.test.c");
    {
        auto doomed = connected(s, "com.test.doomed");
        doomed->call("tap 0 head active 0x1C00 sleep 10000", "tapCreated");
        c->call("post hid key 6 1", "posted");
        doomed->expect(tapSaw(6));
        ::kill(doomed->pid(), SIGKILL);
    }
    front->expect(delivered(6), 2000ms);
    EXPECT_TRUE(s.waitFor([&] { return s.control().tapList().empty(); }));
}

TEST(TapChain, InjectedInputEntersAtHidLikeHardware) {
    TestSession s;
    auto front = s.app("com.test.front");
    auto a = connected(s, "com.test.a");
    a->call("tap 0 head active 0x401C00 pass", "tapCreated");

    s.run({"fn", "down"});
    Json fn = a->expect(tapSaw(63));
    EXPECT_EQ(fn["type"], 12);
    EXPECT_TRUE(fn["flags"].get<std::uint64_t>() & 0x800000);
    EXPECT_EQ(s.control().sourceFlagsState(SimDesktop::SourceState::HIDSystem) & 0x800000, 0x800000u);
    s.run({"fn", "up"});
    a->expect([](const Json &j) { return j.contains("tap") && j["code"] == 63 && !(j["flags"].get<std::uint64_t>() & 0x800000); });

    // Caps Lock under a mapping to Left Control arrives as Control.
    s.run({"hid", "mapping", R"([{"HIDKeyboardModifierMappingSrc":30064771129,"HIDKeyboardModifierMappingDst":30064771296}])"});
    s.run({"key", "down", "57"});
    Json caps = a->expect(tapSaw(59));
    EXPECT_EQ(caps["type"], 12);
    EXPECT_TRUE(caps["flags"].get<std::uint64_t>() & 0x40000);
    s.run({"key", "up", "57"});

    // Repeats carry field 8; arrows carry the keypad and Fn bits.
    s.run({"key", "press", "0", "--repeats", "2"});
    front->expect([](const Json &j) { return j.contains("delivered") && j["delivered"]["isARepeat"] == true; });
    EXPECT_EQ(a->seen([](const Json &j) { return j.contains("tap") && j["code"] == 0 && j["f8"] == 1; }, 100ms).size(), 2u);
    s.run({"key", "press", "123"});
    Json arrow = a->expect(tapSaw(123));
    EXPECT_EQ(arrow["flags"].get<std::uint64_t>() & 0xA00000, 0xA00000u);

    // A posted flags-changed changes the combined state, not the HID state.
    a->call("post session flags 56 0x20100", "posted");
    ASSERT_TRUE(s.waitFor([&] { return s.control().sourceFlagsState(SimDesktop::SourceState::CombinedSession) & 0x20000; }));
    EXPECT_EQ(s.control().sourceFlagsState(SimDesktop::SourceState::HIDSystem) & 0x20000, 0u);

    // Pixel scrolls with phases.
    s.run({"scroll", "pixels", "-12", "--phase", "began"});
    Json scroll = a->expect(FixtureProcess::has("scroll"));
    EXPECT_EQ(scroll["scroll"], Json({1, 1, 0, -12}));
}
