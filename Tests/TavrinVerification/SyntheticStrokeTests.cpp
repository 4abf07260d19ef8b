#include "Tavrin/Verification/MouseGestures/SyntheticStroke.h"

#include "Platform/Fakes/FakeDesktop.h"
#include "SystemValues/EventConstants.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

namespace EventType = SystemValues::EventType;
namespace MouseButton = SystemValues::MouseButton;

struct HeldButtonCase {
    std::uint32_t button;
    std::uint64_t flags;
    std::uint32_t down;
    std::uint32_t dragged;
    std::uint32_t up;
};

std::string heldButtonListing(PlatformFakes::FakeDesktop &desktop) {
    std::string listing;
    for (const auto &post : desktop.events().posts()) {
        const auto &event = post.event;
        listing += std::to_string(event.type) + "@" + std::to_string(int(event.location.x)) + "," +
                   std::to_string(int(event.location.y)) + " button " +
                   std::to_string(event.integerField(SystemValues::EventField::MouseButtonNumber)) +
                   " flags " + std::to_string(event.flags) + "; ";
    }
    return listing;
}

} // namespace

// A stroke cut short after its drag (a guard that stopped it, a failure) still lets its button go
// where it last was, with the stroke's own button and flags: nothing is left held in the session.
TEST(SyntheticStroke, AStrokeEndedEarlyReleasesItsButtonWhereItLastWas) {
    const HeldButtonCase cases[] = {
        {MouseButton::Right, 0, EventType::RightMouseDown, EventType::RightMouseDragged,
         EventType::RightMouseUp},
        {MouseButton::Center, SystemValues::EventFlag::Shift, EventType::OtherMouseDown,
         EventType::OtherMouseDragged, EventType::OtherMouseUp},
    };
    for (const auto &stroke : cases) {
        PlatformFakes::FakeDesktop desktop;
        {
            Tavrin::SyntheticStroke held(desktop.events(), stroke.button, stroke.flags);
            ASSERT_TRUE(held.press({100, 200}));
            ASSERT_TRUE(held.drag({60, 200}));
        }
        const auto button = std::to_string(stroke.button) + " flags " + std::to_string(stroke.flags) + "; ";
        EXPECT_EQ(heldButtonListing(desktop),
                  std::to_string(stroke.down) + "@100,200 button " + button + std::to_string(stroke.dragged) +
                      "@60,200 button " + button + std::to_string(stroke.up) + "@60,200 button " + button);
    }
}

// A stroke that let its button go posts nothing more; one that never pressed posts nothing at all.
TEST(SyntheticStroke, AReleasedOrNeverPressedStrokePostsNothingMore) {
    PlatformFakes::FakeDesktop desktop;
    {
        Tavrin::SyntheticStroke released(desktop.events(), MouseButton::Right, 0);
        ASSERT_TRUE(released.press({10, 10}));
        ASSERT_TRUE(released.release({10, 10}));
        EXPECT_FALSE(released.isHeld());
        Tavrin::SyntheticStroke unused(desktop.events(), MouseButton::Right, 0);
    }
    EXPECT_EQ(desktop.events().posts().size(), 2u);
}
