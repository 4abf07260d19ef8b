/*
 * Drives event taps owned by several probe processes and checks which of them a posted event
 * reaches. A test starts probes, has them create taps by text command, posts events from a probe
 * or through control(), and reads back what the taps recorded. An event passes HID taps before
 * session taps, so a later event that did arrive serves as a marker that an earlier, absent one
 * was stopped and is not just late. Reading removes what it returns, so an expectation covers only
 * the events since the previous read.
 */
#include "ProbeSession.h"

#include "Support/WaitFor.h"
#include "SystemValues/EventConstants.h"

#include <gtest/gtest.h>

using TestSupport::waitFor;

using nlohmann::json;

namespace {

constexpr auto keyDown = SystemValues::EventType::KeyDown;

class Chain : public ProbeSession {
protected:
    // Short, so that a callback sleeping half a second is late by more than a busy machine's delay.
    nlohmann::json sessionConfiguration() const override {
        // Extends the base configuration and does not replace it, so the other session settings
        // stay as they are. The limit is 0.2 seconds against the 0.5 seconds a slow callback
        // sleeps.
        auto configuration = ProbeSession::sessionConfiguration();
        configuration["tapTimeout"] = 0.2;
        return configuration;
    }
};

TEST_F(Chain, AnHidTapsChangeReachesLaterTapsInOtherProcessesAndItsSwallowStopsThem) {
    auto a = startProbe("com.example.a");
    auto b = startProbe("com.example.b");
    auto c = startProbe("com.example.c");
    // The mask is hexadecimal: 400 is 0x400, or 1 << 10, the bit of the key-down type. A's tap
    // adds Shift to what passes, which is how B's tap can show that it ran after A's.
    ASSERT_TRUE(a.ask("tap hid head 400 shift")["tap"].is_number());
    ASSERT_TRUE(b.ask("tap session head 400 record")["tap"].is_number());

    c.ask("post hid 4");
    const auto seenByB = seenUntil(b, 1);
    ASSERT_EQ(seenByB.size(), 1u);
    EXPECT_EQ(seenByB[0]["type"], keyDown);
    EXPECT_EQ(seenByB[0]["flags"].get<std::uint64_t>() & SystemValues::EventFlag::Shift,
              SystemValues::EventFlag::Shift);
    EXPECT_EQ(seenByB[0]["thread"], "main");
    // Takes A's record of key 4 away, so that the empty read further down speaks for keys 5, 6 and
    // 7 alone.
    EXPECT_EQ(seenUntil(a, 1).size(), 1u);

    // A session post skips the HID tap; a post to a process skips every tap.
    c.ask("post session 5");
    const auto sessionOnly = seenUntil(b, 1);
    ASSERT_EQ(sessionOnly.size(), 1u);
    // Shift is missing because A's tap, which would have added it, was never asked.
    EXPECT_EQ(sessionOnly[0]["flags"].get<std::uint64_t>() & SystemValues::EventFlag::Shift, 0u);
    c.ask("postpid " + std::to_string(b.pid) + " 6");
    c.ask("post session 7"); // a later marker: once it arrived, the earlier pid post was routed
    EXPECT_EQ(codes(seenUntil(b, 1)), (std::vector<std::int64_t>{7}));
    EXPECT_TRUE(a.ask("seen").empty());

    // This tap is created last and at the head, so it stands in front of A's tap at the HID
    // location.
    auto swallower = startProbe("com.example.d");
    ASSERT_TRUE(swallower.ask("tap hid head 400 swallow")["tap"].is_number());
    c.ask("post hid 8");
    c.ask("post session 9");
    EXPECT_EQ(codes(seenUntil(b, 1)), (std::vector<std::int64_t>{9})) << "the swallowed key never reached B";
    // Key 9 is absent here because a session post enters behind the HID taps.
    EXPECT_EQ(codes(swallower.ask("seen")), (std::vector<std::int64_t>{8}));
}

TEST_F(Chain, AScrollOnlyMaskSeesNoKeys) {
    auto a = startProbe("com.example.a");
    // 400000 is 0x400000, or 1 << 22, the scroll wheel's bit, so the mask leaves key-down's bit 10
    // clear.
    ASSERT_TRUE(a.ask("tap session head 400000 record")["tap"].is_number());
    a.ask("post session 4");
    // The scroll follows the key on purpose: when it arrives alone, the key was filtered out and
    // is not still under way.
    control({"scroll", "lines", "1", "0"});
    const auto seen = seenUntil(a, 1);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0]["type"], SystemValues::EventType::ScrollWheel);
}

TEST_F(Chain, HeadAndTailInsertionGiveTheListedOrderAndEveryCreationIsAnnounced) {
    auto a = startProbe("com.example.a");
    auto b = startProbe("com.example.b");
    // Both probes observe before the first tap is made, so each must hear of all four, whichever
    // process creates them.
    b.ask("observe com.apple.coregraphics.eventTapAdded");
    a.ask("observe com.apple.coregraphics.eventTapAdded");
    const auto first = a.ask("tap hid head 5c00 record")["tap"];
    const auto second = b.ask("tap hid head 1c00 listen")["tap"];
    const auto tail = a.ask("tap hid tail 1000 record")["tap"];
    const auto session = b.ask("tap session head 400000 record")["tap"];

    const auto list = a.ask("taplist");
    ASSERT_EQ(list.size(), 4u) << list.dump();
    std::vector<json> ids, masks, pids;
    for (const auto &t : list) {
        ids.push_back(t["id"]);
        masks.push_back(t["mask"]);
        pids.push_back(t["pid"]);
    }
    // The second tap went in at the head and so precedes the first; the tail tap follows both, and
    // the session tap comes after the HID taps although it too was inserted at its head.
    EXPECT_EQ(ids, (std::vector<json>{second, first, tail, session}));
    EXPECT_EQ(masks, (std::vector<json>{0x1C00, 0x5C00, 0x1000, 0x400000}));
    EXPECT_EQ(pids, (std::vector<json>{b.pid, a.pid, a.pid, b.pid}));
    // Option 1 marks the listen-only tap, the one B created with "listen".
    EXPECT_EQ(list[0]["options"], 1);

    // Unlike "seen", this answer keeps growing and is not emptied by reading, so it can be polled
    // and then read again.
    const auto heard = [](const ProbeSession::Probe &p) { return p.ask("darwin").size(); };
    EXPECT_TRUE(waitFor([&] { return heard(a) == 4 && heard(b) == 4; })) << a.ask("darwin").dump();
    EXPECT_EQ(a.ask("darwin")[0]["thread"], "other") << "Darwin callbacks run on the reader thread";

    control({"taplist", "fail"});
    // A failing list answers with an object that holds "error", where a working one gives an
    // array.
    EXPECT_TRUE(a.ask("taplist").contains("error"));
}

TEST_F(Chain, ACallbackThatPostsAndQueriesNeitherDeadlocksNorReorders) {
    auto a = startProbe("com.example.a");
    auto b = startProbe("com.example.b");
    ASSERT_TRUE(a.ask("tap session head 400 post2")["tap"].is_number());
    ASSERT_TRUE(b.ask("tap session tail 400 record")["tap"].is_number());
    // The post comes from A itself, the process whose callback must then run, post and query. B's
    // tap sits at the tail, so it shows the order in which A's own posts, 1 and 2, come out.
    a.ask("post session 0");
    EXPECT_EQ(codes(seenUntil(b, 2)), (std::vector<std::int64_t>{1, 2}));
}

TEST_F(Chain, ASlowCallbackTimesOutOnceAndEnablingRestoresTheTap) {
    auto a = startProbe("com.example.a");
    auto b = startProbe("com.example.b");
    // The callback sleeps 500 ms against a limit of 200 ms, so the desktop stops waiting about 300
    // ms before it returns.
    const auto id = a.ask("tap hid head 400 sleep:500")["tap"];
    ASSERT_TRUE(id.is_number());
    ASSERT_TRUE(b.ask("tap session head 400 record")["tap"].is_number());
    b.ask("post hid 4");
    const auto passed = seenUntil(b, 1);
    ASSERT_EQ(passed.size(), 1u);
    EXPECT_EQ(passed[0]["code"], 4) << "the event passes on unchanged";

    // A records two things: the key, once its late callback has run, and then the notice that the
    // tap was disabled, which arrives through the same callback as an event type of its own.
    const auto seenByA = seenUntil(a, 2);
    ASSERT_EQ(seenByA.size(), 2u) << seenByA.dump();
    EXPECT_EQ(seenByA[0]["type"], keyDown);
    EXPECT_EQ(seenByA[1]["type"], SystemValues::EventType::TapDisabledByTimeout);
    EXPECT_FALSE(a.ask("enabled " + id.dump())["enabled"].get<bool>());

    b.ask("post hid 5");
    EXPECT_EQ(codes(seenUntil(b, 1)), (std::vector<std::int64_t>{5}));
    EXPECT_TRUE(a.ask("seen").empty()) << "a disabled tap is skipped, the stale request never arrives";

    EXPECT_TRUE(a.ask("enable " + id.dump())["enabled"].get<bool>());
    // The other way to lose a tap. It is enabled again first, so this notice comes from a working
    // tap and must carry the user-input type, not the timeout one.
    control({"tap", "disable", "--user-input", id.dump()});
    const auto notice = seenUntil(a, 1);
    ASSERT_EQ(notice.size(), 1u);
    EXPECT_EQ(notice[0]["type"], SystemValues::EventType::TapDisabledByUserInput);
}

TEST_F(Chain, AWorkerThreadTapDecidesWhileTheMainThreadIsBlocked) {
    auto a = startProbe("com.example.a");
    auto c = startProbe("com.example.c");
    const auto b = startProbe("com.example.b");
    // Three taps in a row: A's worker tap at the HID location, A's main-thread tap at the
    // session's head and B's at its tail. Only what both of A's taps let through reaches B.
    ASSERT_TRUE(a.ask("tap hid head 400 swallow worker")["tap"].is_number());
    const auto mainTap = a.ask("tap session head 400 record")["tap"];
    ASSERT_TRUE(b.ask("tap session tail 400 record")["tap"].is_number());
    // Everything the block must outlast starts once A says it is blocked, and the block ends only
    // once B has seen the last post.
    ASSERT_TRUE(a.process->send("block"));
    ASSERT_TRUE(a.process->readLine(std::chrono::seconds(10))); // blocking
    for (int code = 10; code < 13; ++code)
        c.ask("post hid " + std::to_string(code));
    // While A's main thread sleeps, its worker tap has already swallowed all three.
    c.ask("post session 20");
    // Key 20 meets A's blocked main tap first and reaches B only after that tap has run out of
    // time.
    EXPECT_EQ(codes(seenUntil(b, 1)), (std::vector<std::int64_t>{20}));
    ASSERT_TRUE(a.process->send("end"));
    ASSERT_TRUE(a.process->readLine(std::chrono::seconds(10))); // the block ends
    // Four events are due: keys 10, 11 and 12 on the worker thread, and the timeout notice on the
    // main thread. Key 20 must not turn up late on the main thread, as its "main" would then stand
    // in the list of threads.
    const auto seen = seenUntil(a, 4);
    std::vector<std::string> threads;
    bool mainTimedOut = false;
    for (const auto &e : seen) {
        if (e["type"] == keyDown)
            threads.push_back(e["thread"]);
        mainTimedOut |= e["type"] == SystemValues::EventType::TapDisabledByTimeout && e["thread"] == "main";
    }
    EXPECT_EQ(threads, (std::vector<std::string>{"other", "other", "other"})) << seen.dump();
    EXPECT_TRUE(mainTimedOut) << seen.dump();
    EXPECT_FALSE(a.ask("enabled " + mainTap.dump())["enabled"].get<bool>())
        << "the blocked main tap timed out";
}

TEST_F(Chain, RevokingTrustInvalidatesTapsAndRefusesNewOnes) {
    auto a = startProbe("com.example.a");
    const auto id = a.ask("tap hid head 400 record")["tap"];
    ASSERT_TRUE(id.is_number());
    // A is to end up without trust by either route, so the default goes off as well as its own
    // entry.
    control({"trust", "default", "off"});
    control({"trust", "revoke", std::to_string(a.pid)});
    EXPECT_FALSE(a.ask("trusted")["trusted"].get<bool>());
    // Polled, because the tap may become invalid a little after the trust answer has changed.
    EXPECT_TRUE(waitFor([&] { return !a.ask("enabled " + id.dump())["valid"].get<bool>(); }));
    EXPECT_TRUE(a.ask("tap hid head 400 record")["tap"].is_null());
    // The default is still off, so this shows that a grant to one process is enough by itself.
    control({"trust", "grant", std::to_string(a.pid)});
    EXPECT_TRUE(a.ask("trusted")["trusted"].get<bool>());
    EXPECT_TRUE(a.ask("tap hid head 400 record")["tap"].is_number());
}

} // namespace

// While a process holds secure input, keys reach only its taps, as on the real system; the
// session's knob lets every tap see them again.
TEST_F(Chain, SecureInputWithholdsKeysFromOtherProcessesTaps) {
    auto holder = startProbe("com.example.a");
    auto other = startProbe("com.example.b");
    ASSERT_TRUE(holder.ask("tap session head 400 record")["tap"].is_number());
    // Created later at the head, this tap stands before the holder's. Once the holder has the key,
    // the other tap's turn is over, and its empty record is conclusive.
    ASSERT_TRUE(other.ask("tap session head 400 record")["tap"].is_number());
    holder.ask("secure on");
    control({"key", "press", "0"});
    EXPECT_EQ(codes(seenUntil(holder, 1)), (std::vector<std::int64_t>{0}));
    EXPECT_TRUE(other.ask("seen").empty()) << "withheld from the other process";

    control({"config", "set", "withholdKeysUnderSecureInput", "false"});
    control({"key", "press", "1"});
    EXPECT_EQ(codes(seenUntil(other, 1)), (std::vector<std::int64_t>{1}));
    // Takes away the holder's own record of key 1, which is not checked.
    holder.ask("seen");
}
