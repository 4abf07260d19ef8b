/*
 * Sends input events through the fake desktop's chain of taps and checks who sees them and what is
 * finally delivered. A post only queues an event; settling the desktop works through the queue,
 * runs the callbacks and records deliveries, so a test posts, settles and then reads. HID taps
 * come before session taps, and a tap that is not listen-only can change, replace or swallow the
 * event on its way. The later tests put the same chain under late callbacks, lost trust, scripted
 * failures and secure input.
 */
#include "Platform/Fakes/FakeDesktop.h"
#include "Platform/RunLoop.h"

#include <gtest/gtest.h>

using namespace Platform;
using namespace SystemValues;
using PlatformFakes::FakeDesktop;

namespace {

// Covers key presses and releases only, so a scroll passes these taps by. The notices that a tap
// was disabled reach its callback all the same, though no bit here asks for them.
constexpr std::uint64_t keys = eventMaskBit(EventType::KeyDown) | eventMaskBit(EventType::KeyUp);

// A tap of this process, attached to the main loop, that runs `body` for each event.
std::shared_ptr<EventTap> makeTap(
    FakeDesktop &desktop, TapPoint point, std::uint64_t mask,
    TapCallback body = [](Event &) { return TapVerdict::pass; }, TapOptions options = TapOptions::Default,
    TapPlacement placement = TapPlacement::Head) {
    // Comes back null without trust or after a scripted failure, hence the check before attaching.
    // Attaching matters: a tap on no loop misses its deadline at the first event and is disabled.
    auto tap = desktop.events().createTap(point, placement, options, mask, std::move(body));
    if (tap)
        tap->attach(RunLoop::main());
    return tap;
}

Event key(std::uint16_t code, bool down = true) {
    return Event::keyboard(code, down);
}

// Makes process 501 the frontmost application, which is where events posted to a tap point end up.
class EventRouting : public ::testing::Test {
protected:
    FakeDesktop desktop;
    std::shared_ptr<PlatformFakes::FakeApplication> front = desktop.workspace().addApplication(
        PlatformFakes::FakeApplication::Setup::of(501, "com.example.front"));

    void SetUp() override { desktop.workspace().setFrontmost(front); }
    // Returns a copy, so a test has to ask again after each settle to see newer deliveries.
    std::vector<PlatformFakes::FakeEventSystem::Delivery> delivered() {
        return desktop.events().deliveries();
    }
};

TEST_F(EventRouting, AnHidEventPassesHidTapsThenSessionTapsAndKeepsWhatEachTapWrote) {
    std::vector<std::string> order;
    // Created before the HID tap on purpose: the order of calls follows the tap point, not the
    // order of creation.
    auto session = makeTap(desktop, TapPoint::Session, keys, [&](Event &e) {
        order.push_back("session");
        EXPECT_EQ(e.flags & EventFlag::Shift, EventFlag::Shift) << "sees what the HID tap wrote";
        return TapVerdict::pass;
    });
    auto hid = makeTap(desktop, TapPoint::HID, keys, [&](Event &e) {
        order.push_back("hid");
        // Adds to the flags instead of assigning them, so the NonCoalesced flag already on the
        // event is still there at delivery.
        e.flags |= EventFlag::Shift;
        return TapVerdict::pass;
    });

    desktop.events().post(TapPoint::HID, key(0));
    desktop.settle();

    EXPECT_EQ(order, (std::vector<std::string>{"hid", "session"}));
    ASSERT_EQ(delivered().size(), 1u);
    EXPECT_EQ(delivered()[0].pid, 501);
    EXPECT_EQ(delivered()[0].event.flags, EventFlag::NonCoalesced | EventFlag::Shift);
}

TEST_F(EventRouting, EntryPointsMasksAndVerdictsDecideWhoSeesWhat) {
    // Only the HID tap's verdict varies; the session tap passes everything. A swallowed HID post
    // therefore counts 1, 0, 0: seen by the HID tap, not by the session tap, not delivered.
    struct Case {
        const char *name;
        TapVerdict hidVerdict;
        std::function<void(FakeDesktop &)> post;
        std::size_t hidSeen, sessionSeen, delivered;
    };
    const Case cases[] = {
        {"HID post passes both", TapVerdict::pass,
         [](FakeDesktop &d) { d.events().post(TapPoint::HID, key(1)); }, 1, 1, 1},
        {"HID swallow stops the chain", TapVerdict::swallow,
         [](FakeDesktop &d) { d.events().post(TapPoint::HID, key(1)); }, 1, 0, 0},
        {"session post skips HID taps", TapVerdict::swallow,
         [](FakeDesktop &d) { d.events().post(TapPoint::Session, key(1)); }, 0, 1, 1},
        {"a post to a process skips every tap", TapVerdict::swallow,
         [](FakeDesktop &d) { d.events().postToProcess(777, key(1)); }, 0, 0, 1},
        {"a type outside both masks passes untouched", TapVerdict::swallow,
         [](FakeDesktop &d) { d.events().post(TapPoint::HID, Event::scroll(ScrollUnit::Line, 1, 0)); }, 0, 0,
         1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A new desktop for each case, because seen events and deliveries add up over a desktop's
        // life.
        FakeDesktop local;
        auto hid = makeTap(local, TapPoint::HID, keys, [&](Event &) { return c.hidVerdict; });
        auto session = makeTap(local, TapPoint::Session, keys);
        c.post(local);
        local.settle();
        // The port's type has no seen(). The cast holds because the fake event system creates the
        // taps here.
        auto *fh = static_cast<PlatformFakes::FakeEventTap *>(hid.get());
        auto *fs = static_cast<PlatformFakes::FakeEventTap *>(session.get());
        EXPECT_EQ(fh->seen().size(), c.hidSeen);
        EXPECT_EQ(fs->seen().size(), c.sessionSeen);
        EXPECT_EQ(local.events().deliveries().size(), c.delivered);
    }
}

TEST_F(EventRouting, AReplacedEventTravelsOnAndAListenOnlyVerdictIsIgnored) {
    // Its swallow has no effect, as a listen-only tap cannot stop an event; the single delivery
    // below depends on that.
    auto listener = makeTap(
        desktop, TapPoint::Session, keys, [](Event &) { return TapVerdict::swallow; },
        TapOptions::ListenOnly);
    auto replacer = makeTap(desktop, TapPoint::HID, keys, [](Event &e) {
        // Overwrites the whole event through the reference, so what travels on is key 36 and not
        // the posted key 0.
        e = Event::keyboard(36, true);
        return TapVerdict::pass;
    });
    desktop.events().post(TapPoint::HID, key(0));
    desktop.settle();
    ASSERT_EQ(delivered().size(), 1u);
    EXPECT_EQ(delivered()[0].event.integerField(EventField::KeyboardKeycode), 36);
}

TEST_F(EventRouting, PostsMadeInsideACallbackFollowTheCurrentEventInOrder) {
    auto tap = makeTap(desktop, TapPoint::Session, keys, [&](Event &e) {
        // The keys posted below come back through this same tap. Without this test each of them
        // would post two more and the queue would never empty.
        if (e.integerField(EventField::KeyboardKeycode) != 0)
            return TapVerdict::pass;
        // The queue holds 3 at this point, and these posts go behind it, giving 3, 1, 2. Key 0 is
        // swallowed and so is missing from the deliveries.
        desktop.events().post(TapPoint::Session, key(1));
        desktop.events().post(TapPoint::Session, key(2));
        return TapVerdict::swallow;
    });
    desktop.events().post(TapPoint::Session, key(0));
    desktop.events().post(TapPoint::Session, key(3));
    desktop.settle();
    std::vector<std::int64_t> codes;
    for (const auto &d : delivered())
        codes.push_back(d.event.integerField(EventField::KeyboardKeycode));
    EXPECT_EQ(codes, (std::vector<std::int64_t>{3, 1, 2})) << "one FIFO: 3 was queued before 1 and 2";
}

TEST_F(EventRouting, ATapThatMissesItsDeadlinePassesTheEventAndGetsOneTimeoutNotice) {
    std::vector<std::uint32_t> types;
    auto tap = makeTap(desktop, TapPoint::HID, keys, [&](Event &e) {
        types.push_back(e.type);
        return TapVerdict::swallow;
    });
    // Has to come before the posts, as it applies to the tap's next callback.
    desktop.events().timeOutNextCallback(tap->identifier());
    desktop.events().post(TapPoint::HID, key(4));
    desktop.events().post(TapPoint::HID, key(5));
    desktop.settle();

    EXPECT_EQ(types, (std::vector<std::uint32_t>{EventType::TapDisabledByTimeout}))
        << "the late event never reaches the callback, the disabled tap is skipped";
    EXPECT_FALSE(tap->isEnabled());
    EXPECT_TRUE(tap->isValid());
    // Keys 4 and 5 both arrive although the callback swallows everything: 4 was passed on when the
    // deadline went by, and 5 found the tap disabled.
    EXPECT_EQ(delivered().size(), 2u);

    // A tap disabled by a time-out is still valid, so enabling it is enough. Key 6 is then
    // swallowed and the count of deliveries stays at 2.
    tap->enable(true);
    desktop.events().post(TapPoint::HID, key(6));
    desktop.settle();
    EXPECT_EQ(types.back(), EventType::KeyDown);
    EXPECT_EQ(delivered().size(), 2u);
}

TEST_F(EventRouting, AnUnattachedTapTimesOutAndHearsAboutItOnceAttached) {
    std::vector<std::uint32_t> types;
    // Created directly, since makeTap would attach it to the main loop.
    auto tap = desktop.events().createTap(TapPoint::HID, TapPlacement::Head, TapOptions::Default, keys,
                                          [&](Event &e) {
                                              types.push_back(e.type);
                                              return TapVerdict::pass;
                                          });
    desktop.events().post(TapPoint::HID, key(0));
    desktop.settle();
    EXPECT_TRUE(types.empty());
    EXPECT_FALSE(tap->isEnabled());
    EXPECT_EQ(delivered().size(), 1u);

    // The notice has waited since the time-out and is delivered once a loop serves the tap.
    // Attaching does not replay key 0, which went on without it.
    tap->attach(RunLoop::main());
    desktop.settle();
    EXPECT_EQ(types, (std::vector<std::uint32_t>{EventType::TapDisabledByTimeout}));
}

TEST_F(EventRouting, UserInputDisablingDeliversItsOwnPseudoType) {
    std::vector<std::uint32_t> types;
    auto tap = makeTap(desktop, TapPoint::HID, keys, [&](Event &e) {
        types.push_back(e.type);
        return TapVerdict::pass;
    });
    // No event is posted: disabling the tap is enough to send its callback a notice, with the type
    // given here.
    desktop.events().disableTap(tap->identifier(), EventType::TapDisabledByUserInput);
    desktop.settle();
    EXPECT_EQ(types, (std::vector<std::uint32_t>{EventType::TapDisabledByUserInput}));
}

TEST_F(EventRouting, WithoutTrustNoTapIsMadePostsAreDroppedAndRevocationInvalidates) {
    auto tap = makeTap(desktop, TapPoint::HID, keys);
    ASSERT_TRUE(tap);
    // Takes effect at once, without a settle: the existing tap turns invalid and leaves the list,
    // and new ones are refused.
    desktop.trust().setTrusted(false);
    EXPECT_FALSE(tap->isValid());
    EXPECT_TRUE(desktop.events().taps().empty());
    EXPECT_FALSE(makeTap(desktop, TapPoint::HID, keys));

    desktop.events().post(TapPoint::HID, key(0));
    desktop.settle();
    EXPECT_TRUE(delivered().empty());
    // The post is still on record, marked as dropped, so a test can tell a lost event from one
    // never posted.
    ASSERT_EQ(desktop.events().posts().size(), 1u);
    EXPECT_TRUE(desktop.events().posts()[0].dropped);
}

TEST_F(EventRouting, TheTapListFollowsInsertionWithExactMasksAndProcesses) {
    auto foreign = desktop.events().addForeignTap(900, TapPoint::HID, TapPlacement::Head,
                                                  TapOptions::ListenOnly, EventMask::KeyTransitions);
    // Placed at the head after the foreign tap, so it goes in front of it. The tail tap follows
    // both, and the session tap comes after all HID taps.
    auto mine = makeTap(desktop, TapPoint::HID, EventMask::KeyboardEvents);
    // Has no callback, which does not matter here because this test posts no events.
    auto tail = makeTap(desktop, TapPoint::HID, 0x1000, {}, TapOptions::Default, TapPlacement::Tail);
    auto session = makeTap(desktop, TapPoint::Session, 0x400000);

    ASSERT_EQ(desktop.events().tapCount(), 4u);
    const auto list = desktop.events().tapList(4);
    ASSERT_TRUE(list);
    std::vector<std::uint64_t> masks;
    std::vector<pid_t> pids;
    for (const auto &info : *list) {
        masks.push_back(info.eventsOfInterest);
        pids.push_back(info.tappingProcess);
    }
    // Masks must come back bit for bit: 0x1C00 sets bits 10 to 12, and 0x5C00 adds bit 14.
    EXPECT_EQ(masks, (std::vector<std::uint64_t>{0x5C00, 0x1C00, 0x1000, 0x400000}));
    EXPECT_EQ(pids, (std::vector<pid_t>{getpid(), 900, getpid(), getpid()}));
    EXPECT_EQ((*list)[1].options, TapOptions::ListenOnly);
    // The argument is an upper limit: asked for 2, the list leaves out the other two taps.
    EXPECT_EQ(desktop.events().tapList(2)->size(), 2u);

    // The count fails too but does not use the failure up: the first list after it still fails,
    // and the second works.
    desktop.events().failTapList();
    EXPECT_FALSE(desktop.events().tapCount());
    EXPECT_FALSE(desktop.events().tapList(4));
    EXPECT_TRUE(desktop.events().tapList(4));
}

TEST_F(EventRouting, EveryTapCreationIsAnnouncedToObservers) {
    int heard = 0;
    // Only its address is used, as the key under which the observer is added and later removed.
    int observer = 0;
    desktop.notifications().addObserver(&observer, "com.apple.coregraphics.eventTapAdded",
                                        [&](const std::string &) { ++heard; });
    auto mine = makeTap(desktop, TapPoint::HID, keys);
    desktop.events().addForeignTap(900, TapPoint::HID, TapPlacement::Head, TapOptions::Default, keys);
    EXPECT_EQ(heard, 0) << "nothing is called back before the test settles";
    desktop.settle();
    EXPECT_EQ(heard, 2);
    // Removed before the test returns, since the callback refers to a local counter while the
    // desktop lives on in the fixture.
    desktop.notifications().removeObserver(&observer, "com.apple.coregraphics.eventTapAdded");
}

TEST_F(EventRouting, CreationFailuresAreCountedDown) {
    // The number says how many creations fail: two come back empty and the third works. For taps,
    // the call without a number fails one.
    desktop.events().failCreation(PlatformFakes::FakeEventSystem::Creation::keyboard, 2);
    EXPECT_FALSE(desktop.events().createKeyboardEvent(nullptr, 0, true));
    EXPECT_FALSE(desktop.events().createKeyboardEvent(nullptr, 0, true));
    EXPECT_TRUE(desktop.events().createKeyboardEvent(nullptr, 0, true));
    desktop.events().failTapCreation();
    EXPECT_FALSE(makeTap(desktop, TapPoint::HID, keys));
    EXPECT_TRUE(makeTap(desktop, TapPoint::HID, keys));
}

TEST_F(EventRouting, CreatedEventsCarryTheSourceTheClockAndThePointer) {
    desktop.displays().setPointer({300, 200});
    const EventSource source{SourceState::Private, 0x1234};
    const auto k = desktop.events().createKeyboardEvent(&source, 63, true);
    ASSERT_TRUE(k);
    EXPECT_EQ(k->flags, EventFlag::NonCoalesced);
    EXPECT_EQ(k->integerField(EventField::SourceUserData), 0x1234);
    // Exact equality works because the timestamp is taken from the desktop's own clock, not from
    // real time.
    EXPECT_EQ(k->timestamp, desktop.clock().uptimeNanoseconds());
    // Without a source the user data is 0, while the location still comes from the pointer set
    // above.
    const auto empty = desktop.events().createEvent(nullptr);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->location, (Point{300, 200}));
    EXPECT_EQ(empty->integerField(EventField::SourceUserData), 0);
}

// Secure input keeps keys from every tap but the holder's, unless the knob is off.
TEST_F(EventRouting, SecureInputWithholdsKeysFromOtherProcessesTaps) {
    auto own = makeTap(desktop, TapPoint::Session, keys);
    auto foreign =
        desktop.events().addForeignTap(777, TapPoint::Session, TapPlacement::Head, TapOptions::Default, keys);
    auto &sources = desktop.inputSources();
    // Posts one key and returns running totals for our tap and the foreign one, not the count for
    // that key alone.
    auto seen = [&] {
        desktop.events().post(TapPoint::HID, key(0));
        desktop.settle();
        return std::make_pair(desktop.events().ownTaps().at(0)->seen().size(), foreign->seen().size());
    };
    sources.ownHolds = 1;
    EXPECT_EQ(seen(), std::make_pair(std::size_t{1}, std::size_t{0})) << "we hold it";
    sources.ownHolds = 0;
    sources.othersHold = true;
    // Our total stays at 1, which means that this second key was withheld from our tap as well as
    // from the foreign one.
    EXPECT_EQ(seen(), std::make_pair(std::size_t{1}, std::size_t{0})) << "another process holds it";
    desktop.events().setWithholdsKeysUnderSecureInput(false);
    // The other process still holds secure input, but with withholding off the third key reaches
    // both taps: 1 + 1 = 2 for ours, 0 + 1 = 1 for the foreign one.
    EXPECT_EQ(seen(), std::make_pair(std::size_t{2}, std::size_t{1}));
    EXPECT_EQ(delivered().size(), 3u) << "delivery itself is not withheld";
}

} // namespace
