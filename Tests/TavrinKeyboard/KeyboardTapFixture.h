#pragma once

#include "Tavrin/Keyboard/KeyboardTap.h"

#include "Platform/Fakes/FakeDesktop.h"
#include "Platform/OwnEventMarkers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace KeyboardTapTesting {

constexpr pid_t frontPid = 501;
inline constexpr const char *frontBundle = "com.example.input";

LunketCore::MappingRule rule(LunketCore::Shortcut source, LunketCore::Shortcut target,
                             std::optional<std::string> bundleID = std::nullopt,
                             LunketCore::KeyboardTrigger trigger = LunketCore::KeyboardTrigger::singlePress);

// One event as the tests read it: "123↓ 0xa40000 ours" (key code, direction, flags, and whether it
// carries the keyboard marker); flags-changed events read "63⇅ 0x800000".
std::string describe(const SystemValues::Event &event);

// A keyboard tap over the fake desktop with the input fixture in front. The double-press waiter is
// captured, so a test decides when (and on which thread) a decision wakes up.
class KeyboardTapTest : public ::testing::Test {
public:
    struct Wake {
        std::chrono::nanoseconds wait;
        std::function<void()> wake;
    };

    PlatformFakes::FakeDesktop desktop;
    std::shared_ptr<PlatformFakes::FakeApplication> front = desktop.workspace().addApplication(
        PlatformFakes::FakeApplication::Setup::of(frontPid, frontBundle, "Input"));
    std::vector<Wake> wakes;
    std::vector<std::string> mappings;
    std::vector<std::string> states;
    std::vector<std::string> outputs;
    std::vector<bool> statuses;
    // A shortcut recorder of the program: takes the keys while `recording`, into `recorded`.
    bool recording = false;
    std::vector<std::uint16_t> recorded;
    std::shared_ptr<Tavrin::KeyboardTap> tap;

    void SetUp() override;
    void TearDown() override;

    // Injects a key as the hardware sends it and lets everything settle.
    void key(std::uint16_t keyCode, bool down, std::uint64_t modifiers = 0, std::int64_t repeat = 0);
    void press(std::uint16_t keyCode, std::uint64_t modifiers = 0);
    // A flags change of `keyCode` with these flags (Fn is 0x800000).
    void flags(std::uint16_t keyCode, std::uint64_t flags);
    void settle();
    // What reached the front application since the last call.
    std::vector<std::string> delivered();
    std::shared_ptr<PlatformFakes::FakeEventTap> ownTap();
};

} // namespace KeyboardTapTesting
