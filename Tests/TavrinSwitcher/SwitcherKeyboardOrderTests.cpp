/*
 * Presses Command-Tab on a fake desktop where two taps both want the key, and checks which one
 * acts. Each start order gets a fresh desktop and a keyboard rule that would turn the key into
 * Control-Tab. The switcher's callback records the actions it receives, while the desktop's posts
 * and deliveries show whether the rule fired or the key got through.
 */
#include "Tavrin/Keyboard/KeyboardTap.h"
#include "Tavrin/Switcher/ApplicationSwitcherTap.h"

#include "Platform/Fakes/FakeDesktop.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace EventFlag = SystemValues::EventFlag;
namespace KeyCode = SystemValues::KeyCode;
using LunketCore::Shortcut;

// The keyboard tap and the switcher's tap on one desktop, the keyboard holding a rule for
// Command-Tab itself: whichever tap starts first, and after the keyboard tap is rebuilt, the
// switcher's tap sees the key first and takes it.
TEST(SwitcherAheadOfKeyboardTest, CommandTabReachesTheSwitcherWhicheverTapStartsFirst) {
    for (const bool keyboardFirst : {true, false}) {
        SCOPED_TRACE(keyboardFirst ? "keyboard first" : "switcher first");
        PlatformFakes::FakeDesktop desktop;
        desktop.workspace().setFrontmost(desktop.workspace().addApplication(
            PlatformFakes::FakeApplication::Setup::of(501, "com.example.front")));
        auto keyboard = Tavrin::KeyboardTap::create(desktop);
        keyboard->setRules(
            {LunketCore::MappingRule(Base::Uuid::random(), "", std::nullopt,
                                     Shortcut(KeyCode::Tab, EventFlag::Command, ""),
                                     Shortcut(KeyCode::Tab, EventFlag::Control, ""), true, std::nullopt)},
            true);
        // Declared ahead of the switcher, whose callback holds a reference to it, so it outlives
        // the tap.
        std::vector<std::string> actions;
        Tavrin::ApplicationSwitcherTap::Outputs outputs;
        outputs.onInput = [&](const Tavrin::ApplicationSwitcherTap::Action &action) {
            actions.push_back(action.kind() == Tavrin::ApplicationSwitcherTap::Action::Kind::tab ? "tab"
                                                                                                 : "other");
            return true;
        };
        auto switcher =
            Tavrin::ApplicationSwitcherTap::create(desktop, std::move(outputs), [] { return false; });
        if (keyboardFirst) {
            keyboard->start();
            switcher->start();
        } else {
            switcher->start();
            keyboard->start();
        }
        // Clearing the records limits the post and delivery checks to this press, while `actions`
        // grows across rounds. Command is only a flag on the Tab events; no event of its own key
        // is injected.
        const auto commandTab = [&] {
            desktop.events().clearRecords();
            for (const bool down : {true, false}) {
                auto event = SystemValues::Event::keyboard(KeyCode::Tab, down);
                event.flags = EventFlag::Command;
                desktop.events().inject(event);
                desktop.settle();
            }
            // The switcher's actions wait in the Qt queue until this runs the callback.
            QCoreApplication::processEvents();
        };
        // Round 0 tests the start order; the restart after it puts the keyboard's tap last, which
        // round 1 tests.
        for (int round = 0; round < 2; ++round) {
            commandTab();
            EXPECT_TRUE(desktop.events().posts().empty()) << "the keyboard rule made an output";
            EXPECT_TRUE(desktop.events().deliveries().empty());
            keyboard->stop();
            keyboard->start();
        }
        // One "tab" per round: the key-down gives the action, and the key-up is swallowed without
        // adding an "other".
        EXPECT_EQ(actions, (std::vector<std::string>{"tab", "tab"}));
        switcher->stop();
        keyboard->stop();
    }
}

} // namespace
