#include "TestSession.h"

#include "SimDesktop/Client/Socket.h"
#include "SimDesktop/Client/Tap.h"
#include "SimDesktop/Protocol/Messages.h"
#include "Support/WaitFor.h"

#include <gtest/gtest.h>

using TestSupport::waitFor;

using namespace std::chrono_literals;
using Json = nlohmann::json;

namespace {

FixtureProcess::Match tapSaw(std::int64_t code) {
    return
        [code](const Json &j) { return j.contains("tap") && j["type"] != 4294967294u && j["code"] == code; };
}
FixtureProcess::Match delivered(std::int64_t code, std::uint32_t type = 10) {
    return [code, type](const Json &j) {
        return j.contains("delivered") && j["delivered"]["type"] == type &&
               j["delivered"].value("keyCode", -1) == code;
    };
}
std::unique_ptr<FixtureProcess> connected(TestSession &s, const std::string &bundle) {
    auto f = s.fixture();
    f->call("connect " + bundle, "connected");
    return f;
}

// A tap of this process whose connection the test reads and writes itself.
std::unique_ptr<SimDesktop::Tap> rawTap(SimDesktop::Client &client, SimDesktop::TapPlacement placement,
                                        std::uint32_t eventType) {
    return SimDesktop::Tap::create(client, SimDesktop::TapPoint::HID, placement,
                                   SimDesktop::TapOptions::Default, SimDesktop::eventMaskBit(eventType),
                                   [](SimDesktop::Event &) { return true; });
}

// The next frame on a raw tap's connection; its payload lives in `buffer` until the next read.
SimDesktop::Frame nextFrame(const SimDesktop::Tap &tap, SimDesktop::Socket::Buffer &buffer) {
    const long n = SimDesktop::Socket::receiveFrame(tap.fd(), buffer, std::chrono::milliseconds(5000));
    if (n <= 0)
        throw std::runtime_error("no frame on the tap's connection");
    return SimDesktop::decodeFrame(buffer.view(static_cast<std::size_t>(n)));
}

void sendFrame(const SimDesktop::Tap &tap, const std::string &frame) {
    ASSERT_TRUE(SimDesktop::Socket::sendFrame(tap.fd(), frame, std::chrono::milliseconds(5000)));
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
    } expected[] = {{0x1C00, 0, 0, b->pid()},
                    {0x5C00, 0, 0, a->pid()},
                    {0x400000, 1, 0, b->pid()},
                    {0x4000, 1, 1, b->pid()}};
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
    TestSession s(Json{{"tapTimeout", 0.2}});
    auto front = s.app("com.test.front");
    auto slow = connected(s, "com.test.slow");
    auto c = connected(s, "com.test.c");
    // The callback holds the event until it is released, however long the server waits.
    slow->call("tap 0 head active 0x1C00 hold", "tapCreated");
    c->call("post hid key 1 1", "posted");
    slow->expect(tapSaw(1));
    // The event passes on unchanged while the callback still holds it.
    Json got = front->expect(delivered(1));
    EXPECT_EQ(got["delivered"]["flags"], 0x100);
    slow->call("release", "released");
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
    slow->call("pause 0", "paused");
    c->call("post hid key 3 1", "posted");
    front->expect(delivered(3));
    slow->call("resume 0", "resumed");
    slow->expect(isPseudo);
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
    EXPECT_TRUE(waitFor([&] { return s.control().tapList().empty(); }, 3s));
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
    a->expect([](const Json &j) {
        return j.contains("tap") && j["code"] == 63 && !(j["flags"].get<std::uint64_t>() & 0x800000);
    });

    // Caps Lock under a mapping to Left Control arrives as Control.
    s.run({"hid", "mapping",
           R"([{"HIDKeyboardModifierMappingSrc":30064771129,"HIDKeyboardModifierMappingDst":30064771296}])"});
    s.run({"key", "down", "57"});
    Json caps = a->expect(tapSaw(59));
    EXPECT_EQ(caps["type"], 12);
    EXPECT_TRUE(caps["flags"].get<std::uint64_t>() & 0x40000);
    s.run({"key", "up", "57"});

    // Repeats carry field 8; arrows carry the keypad and Fn bits.
    s.run({"key", "press", "0", "--repeats", "2"});
    front->expect(
        [](const Json &j) { return j.contains("delivered") && j["delivered"]["isARepeat"] == true; });
    // The release comes after the repeats, so once the tap has it, it has them all.
    a->expect([](const Json &j) { return j.contains("tap") && j["code"] == 0 && j["type"] == 11; });
    EXPECT_EQ(
        a->seen([](const Json &j) { return j.contains("tap") && j["code"] == 0 && j["f8"] == 1; }).size(),
        2u);
    s.run({"key", "press", "123"});
    Json arrow = a->expect(tapSaw(123));
    EXPECT_EQ(arrow["flags"].get<std::uint64_t>() & 0xA00000, 0xA00000u);

    // A posted flags-changed changes the combined state, not the HID state.
    a->call("post session flags 56 0x20100", "posted");
    ASSERT_TRUE(waitFor(
        [&] { return s.control().sourceFlagsState(SimDesktop::SourceState::CombinedSession) & 0x20000; },
        3s));
    EXPECT_EQ(s.control().sourceFlagsState(SimDesktop::SourceState::HIDSystem) & 0x20000, 0u);

    // Pixel scrolls with phases.
    s.run({"scroll", "pixels", "-12", "--phase", "began"});
    Json scroll = a->expect(FixtureProcess::has("scroll"));
    EXPECT_EQ(scroll["scroll"], Json({1, 1, 0, -12}));
}

// The event being routed keeps its place when a tap is put at the head of the list meanwhile: the
// tap that holds it is not asked again, and the new tap, behind the event's place, not at all.
TEST(TapChain, ATapPutAtTheHeadMidRouteNeitherSeesTheEventNorMakesItRepeat) {
    TestSession s(Json{{"tapTimeout", 5.0}});
    auto front = s.app("com.test.front");
    auto holder = connected(s, "com.test.holder");
    auto late = connected(s, "com.test.late");
    holder->call("tap 0 head active 0x1C00 hold", "tapCreated");
    late->call("post hid key 9 1", "posted");
    holder->expect(tapSaw(9));
    late->call("tap 0 head active 0x1C00 pass", "tapCreated");
    holder->call("release", "released");
    front->expect(delivered(9));
    EXPECT_EQ(holder->seen(tapSaw(9)).size(), 1u);
    EXPECT_TRUE(late->seen(tapSaw(9)).empty());
}

// Taps removed while an event waits for another tap's answer, one before it and the one right after
// it: every remaining tap behind the event's place still sees it, once.
TEST(TapChain, TapsRemovedMidRouteLeaveTheRestOfTheListInPlace) {
    TestSession s(Json{{"tapTimeout", 5.0}});
    auto front = s.app("com.test.front");
    auto holder = connected(s, "com.test.holder");
    auto removed = connected(s, "com.test.removed");
    auto last = connected(s, "com.test.last");
    removed->call("tap 0 tail active 0x1C00 pass", "tapCreated");
    holder->call("tap 0 tail active 0x1C00 hold", "tapCreated");
    removed->call("tap 0 tail active 0x1C00 pass", "tapCreated");
    last->call("tap 0 tail active 0x1C00 pass", "tapCreated");
    removed->call("post hid key 9 1", "posted");
    holder->expect(tapSaw(9));
    removed->call("invalidate 0", "invalidated");
    removed->call("invalidate 1", "invalidated");
    ASSERT_TRUE(waitFor([&] { return s.control().tapList().size() == 2; }, std::chrono::seconds(3)));
    holder->call("release", "released");
    front->expect(delivered(9));
    // The last tap's own report may reach the test after the front's delivery: wait for it.
    last->expect(tapSaw(9));
    EXPECT_EQ(holder->seen(tapSaw(9)).size(), 1u);
    EXPECT_EQ(last->seen(tapSaw(9)).size(), 1u);
}

TEST(TapChain, AVerdictOnAnotherTapsConnectionIsIgnored) {
    using namespace SimDesktop;
    TestSession s(Json{{"tapTimeout", 5.0}});
    auto front = s.app("com.test.front");
    auto client = s.client(Role::App, "com.test.taps");
    auto asked = rawTap(*client, TapPlacement::Head, EventType::KeyDown);
    auto other = rawTap(*client, TapPlacement::Tail, EventType::ScrollWheel);
    ASSERT_TRUE(asked && other);
    client->post(PostTarget::HID, Event::keyboard(9, true));
    Socket::Buffer askedBuffer, otherBuffer;
    const Frame request = nextFrame(*asked, askedBuffer);
    ASSERT_EQ(request.op, Op::TapRequest);

    // The other tap answers the request it was never sent, swallowing the key; the reply to a
    // later request on the same connection shows the server has read that answer.
    sendFrame(*other,
              encodeFrame(Op::TapVerdict, request.id, TapVerdictMessage{asked->id(), true, {}}.encode()));
    sendFrame(*other, encodeValueFrame(Op::TapState, 1, {{"tapId", other->id()}}));
    EXPECT_EQ(nextFrame(*other, otherBuffer).op, Op::Reply);

    const Event event = TapRequestMessage::decode(request.payload).event;
    sendFrame(*asked,
              encodeFrame(Op::TapVerdict, request.id, TapVerdictMessage{asked->id(), false, event}.encode()));
    front->expect(delivered(9));
}

// A listen-only tap is never waited for, so nothing holds the events back while its process stops
// reading; once the requests queued for it pass the backlog, it is disabled, and events still arrive.
TEST(TapChain, AListenOnlyTapThatStopsReadingIsDisabledByItsBacklog) {
    using namespace SimDesktop;
    TestSession s;
    Client::Options options;
    options.socketPath = s.server().socketPath();
    options.autoStart = false;
    options.deadline = 30000ms; // a loaded machine routes a flood slowly
    Client client(options);
    auto stuck = Tap::create(client, TapPoint::HID, TapPlacement::Head, TapOptions::ListenOnly,
                             eventMaskBit(EventType::SystemDefined), [](Event &) { return true; });
    ASSERT_TRUE(stuck);
    // Media keys reach no application: the flood costs little but the requests to the tap. The
    // server's socket buffer takes thousands of them before the backlog even starts. A question on
    // the posting connection is answered after the posts before it have been routed.
    bool disabled = false;
    for (int batch = 0; batch < 20 && !disabled; ++batch) {
        for (int i = 0; i < 2000; ++i)
            client.post(PostTarget::HID, Event::mediaKey(MediaKey::Play, true));
        disabled = !client.tapEnabled(stuck->id());
    }
    EXPECT_TRUE(disabled);
    auto front = s.app("com.test.front");
    client.post(PostTarget::HID, Event::keyboard(6, true));
    front->expect(delivered(6), 10000ms);
}
