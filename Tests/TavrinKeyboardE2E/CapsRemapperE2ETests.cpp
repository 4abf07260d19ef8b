/*
 * Drives the Caps Lock remapper against the session's HID mapping and its `hidutil` tool, whose
 * faults the tests inject. The remapper's calls are tasks, which `finish` runs to their end and
 * `failureOf` turns into an error text to compare. The first test follows the mapping through
 * enabling, disabling, an abandoned run and recovery; the second covers the errors and the time
 * limit.
 */
#include "Support/FinishTask.h"
#include "Support/FixtureAppsSession.h"
#include "Support/WaitFor.h"

#include "Platform/RunLoop.h"
#include "Tavrin/Keyboard/CapsRemapper.h"

#include <QTimer>

#include <gtest/gtest.h>

using Json = nlohmann::json;
using Tavrin::CapsRemapper;
using TestSupport::failureOf;
using TestSupport::finish;
namespace KeyCode = SystemValues::KeyCode;

namespace {

// The user's own mapping: Caps Lock to Escape, and Escape to F18.
constexpr auto userMapping =
    R"([{"HIDKeyboardModifierMappingSrc":30064771113,"HIDKeyboardModifierMappingDst":30064771181},
                                 {"HIDKeyboardModifierMappingSrc":30064771129,"HIDKeyboardModifierMappingDst":30064771113}])";

class CapsLock : public TestSupport::FixtureAppsSession {
protected:
    // Both remappers of the first test get this same folder, which is how the second one finds the
    // journal the first left behind.
    std::filesystem::path folder() const { return root() / "private" / "tmp" / "tavrin-data"; }
    // Without a third argument the command reads the mapping; with one, as at the start of the
    // first test, it sets it.
    Json mapping() { return control({"hid", "mapping"})[0]["mapping"]; }
};

// Switched on, Caps Lock arrives as Control; off, and after a run that ended without giving the
// mapping back (killed), the user's own entries return.
TEST_F(CapsLock, TurnsIntoControlAndTheUsersMappingComesBack) {
    control({"hid", "mapping", userMapping});
    std::vector<std::pair<std::int64_t, std::uint64_t>> changes;
    auto watcher = program().events().createTap(
        SystemValues::TapPoint::Session, SystemValues::TapPlacement::Tail,
        SystemValues::TapOptions::ListenOnly,
        SystemValues::eventMaskBit(SystemValues::EventType::FlagsChanged), [&](SystemValues::Event &event) {
            // Masking drops the flag bits that are not modifiers, so a press can be compared with
            // exactly the Control flag.
            changes.emplace_back(event.integerField(SystemValues::EventField::KeyboardKeycode),
                                 event.flags & SystemValues::EventFlag::ModifierMask);
            return Platform::TapVerdict::pass;
        });
    watcher->attach(Platform::RunLoop::main());
    {
        CapsRemapper remapper(program(), folder());
        finish(remapper.setEnabled(true));
        EXPECT_TRUE(std::filesystem::exists(remapper.journal()));
        control({"key", "down", std::to_string(KeyCode::CapsLock)});
        EXPECT_TRUE(TestSupport::waitFor([&] { return !changes.empty(); }));
        control({"key", "up", std::to_string(KeyCode::CapsLock)});
        // This has to stop the test, since `front()` on an empty vector is undefined. It comes
        // after the key is released, so a failure does not leave Caps Lock held.
        ASSERT_FALSE(changes.empty());
        EXPECT_EQ(changes.front(),
                  std::make_pair(std::int64_t{KeyCode::Control}, SystemValues::EventFlag::Control));
        finish(remapper.setEnabled(false));
        EXPECT_EQ(mapping(), Json::parse(userMapping));

        finish(remapper.setEnabled(true)); // and then the process is gone without recovering
    }
    // Destroying the remapper does not restore the mapping, so the next start has something to
    // recover.
    EXPECT_NE(mapping(), Json::parse(userMapping));
    CapsRemapper nextStart(program(), folder());
    finish(nextStart.recover());
    EXPECT_EQ(mapping(), Json::parse(userMapping));
    EXPECT_FALSE(std::filesystem::exists(nextStart.journal()));
}

// The tool's faults give the remapper's errors, and a tool that hangs or floods never freezes the
// main thread, which keeps serving its timers meanwhile.
TEST_F(CapsLock, ToolFaultsGiveTheirErrorsWithoutFreezingTheProgram) {
    CapsRemapper remapper(program(), folder());
    control({"tool", "fault", "hidutil", "garbage", "--count", "2"});
    EXPECT_EQ(failureOf(remapper.setEnabled(true)), "无法解析系统按键映射，未作更改。请稍后重试。");
    control({"tool", "fault", "hidutil", "exit", "1", "--text", "boom"});
    EXPECT_EQ(failureOf(remapper.setEnabled(true)), "系统按键映射失败：boom\n");
    control({"tool", "fault", "hidutil", "flood-stderr"});
    EXPECT_EQ(failureOf(remapper.setEnabled(true)), "");
    finish(remapper.setEnabled(false));

    // The two faults combine: the tool runs for 30 s and ignores the request to terminate, so
    // ending it early takes more than that request.
    control({"tool", "fault", "hidutil", "ignore-term"});
    control({"tool", "fault", "hidutil", "hang", "30000"});
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(100);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(failureOf(remapper.setEnabled(true)),
              "系统按键映射失败：hidutil 在 5 秒内没有结束，已被终止。");
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_GE(took, std::chrono::seconds(5));
    // Well below the tool's 30 s, so the call cannot have waited for it to finish by itself.
    EXPECT_LT(took, std::chrono::seconds(9));
    // A 100 ms timer fires about 50 times in 5 s; 40 leaves room for a slow machine, while a
    // blocked main thread would give close to none.
    EXPECT_GE(ticks, 40) << "the main thread kept running while the tool hung";
}

} // namespace
