#include "Platform/TapOrder.h"

#include "Platform/Fakes/FakeDesktop.h"
#include "Platform/RunLoop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace {

using Platform::TapRole;
using PlatformFakes::FakeDesktop;
using SystemValues::TapPoint;
using Roles = std::vector<TapRole>;

// A mask of its own for every role, so that the fake's list tells the roles apart; the key roles
// share the key events, so the same key reaches both.
std::uint64_t orderedTapMask(TapRole role) {
    const auto keys = SystemValues::eventMaskBit(SystemValues::EventType::KeyDown);
    return keys | (1ULL << (20 + static_cast<int>(role)));
}

TapPoint orderedTapPoint(TapRole role) {
    return role == TapRole::applicationSwitcher || role == TapRole::keyboard ? TapPoint::HID
                                                                             : TapPoint::Session;
}

class TapOrderTest : public ::testing::Test {
protected:
    FakeDesktop desktop;
    std::map<TapRole, int> calls;

    std::shared_ptr<Platform::EventTap> install(TapRole role) {
        auto tap =
            desktop.tapOrder().createTap(role, orderedTapPoint(role), SystemValues::TapOptions::Default,
                                         orderedTapMask(role), [this, role](SystemValues::Event &) {
                                             ++calls[role];
                                             return Platform::TapVerdict::pass;
                                         });
        if (tap)
            tap->attach(Platform::RunLoop::main());
        return tap;
    }
    // The program's taps at `point`, first to see an event first.
    Roles rolesAt(TapPoint point) {
        Roles roles;
        for (const auto &tap : desktop.events().ownTaps())
            if (tap->setup().point == point)
                for (const TapRole role : Platform::tapOrder)
                    if (tap->setup().mask == orderedTapMask(role))
                        roles.push_back(role);
        return roles;
    }
};

TEST_F(TapOrderTest, TapsInstalledInAnyOrderStandInTheNamedOrder) {
    Roles installs(Platform::tapOrder.begin(), Platform::tapOrder.end());
    std::ranges::sort(installs);
    do {
        FakeDesktop fresh;
        std::vector<std::shared_ptr<Platform::EventTap>> taps;
        for (const TapRole role : installs)
            taps.push_back(fresh.tapOrder().createTap(
                role, orderedTapPoint(role), SystemValues::TapOptions::Default, orderedTapMask(role),
                [](SystemValues::Event &) { return Platform::TapVerdict::pass; }));
        std::map<TapPoint, Roles> found;
        for (const auto &tap : fresh.events().ownTaps())
            for (const TapRole role : Platform::tapOrder)
                if (tap->setup().mask == orderedTapMask(role))
                    found[tap->setup().point].push_back(role);
        EXPECT_EQ(found[TapPoint::HID], (Roles{TapRole::applicationSwitcher, TapRole::keyboard}));
        EXPECT_EQ(found[TapPoint::Session], (Roles{TapRole::mouseGesture, TapRole::wheel}));
    } while (std::ranges::next_permutation(installs).found);
}

// A tap re-created behind an earlier role (a health check, a rebuild around a foreign tap) moves
// that role's tap back in front; the owner's handle follows it, attached and answering as before.
TEST_F(TapOrderTest, AMovedTapKeepsItsHandleLoopAndState) {
    auto switcher = install(TapRole::applicationSwitcher);
    auto keyboard = install(TapRole::keyboard);
    desktop.events().addForeignTap(777, TapPoint::HID, SystemValues::TapPlacement::Head,
                                   SystemValues::TapOptions::Default, orderedTapMask(TapRole::keyboard));
    const auto before = switcher->identifier();
    keyboard->invalidate();
    keyboard = install(TapRole::keyboard);
    EXPECT_EQ(rolesAt(TapPoint::HID), (Roles{TapRole::applicationSwitcher, TapRole::keyboard}));
    EXPECT_EQ(desktop.events().taps().front()->identifier(), switcher->identifier());
    EXPECT_NE(switcher->identifier(), before);
    EXPECT_EQ(desktop.events().tap(before), nullptr);
    EXPECT_TRUE(switcher->isValid());
    EXPECT_TRUE(switcher->isEnabled());

    desktop.events().inject(SystemValues::Event::keyboard(SystemValues::KeyCode::Tab, true));
    desktop.settle();
    EXPECT_EQ(calls, (std::map<TapRole, int>{{TapRole::applicationSwitcher, 1}, {TapRole::keyboard, 1}}));

    // A disabled tap moves disabled; a removed one stays removed.
    switcher->enable(false);
    keyboard->invalidate();
    keyboard = install(TapRole::keyboard);
    EXPECT_FALSE(switcher->isEnabled());
    EXPECT_FALSE(desktop.events().tap(switcher->identifier())->isEnabled());
    switcher->invalidate();
    keyboard->invalidate();
    keyboard = install(TapRole::keyboard);
    EXPECT_EQ(rolesAt(TapPoint::HID), Roles{TapRole::keyboard});
}

} // namespace
