// Many applications launched at once, as a login with many login items or a crash loop launches
// them, while the program runs with its switcher on or off: the program's main thread keeps
// answering (its keyboard tap is never switched off, which the session's tap guard checks, ⌃H at
// the Finder arrives remapped, a rule's switch pressed meanwhile is saved), the standalone switcher
// launched inside the burst is still found, and the program quits at once.
//
// How long the program keeps a reader of its controls waiting, and a press waits to be saved, are
// figures here, not bounds: a read through the desktop also waits for the desktop, busy with the
// burst, and for the machine, busy starting hundreds of processes, so one burst beside other heavy
// work decides them more than the program does. The main thread's answers during a burst are held
// to a floor measured in the same run by bench/LaunchStorm, over rounds that average that noise.
#include "SettingsWindow.h"

#include "Base/Files.h"
#include "Quenlar/ConfigurationDocument.h"
#include "Support/WaitFor.h"
#include "SystemValues/KeyCodes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <iostream>
#include <sys/wait.h>
#include <thread>
#include <utility>
#include <vector>

// Test programs are compiled a folder at a time: this file's helpers keep to its own namespace.
namespace LaunchStormE2ETests {

namespace {

using Json = nlohmann::json;
using TestSupport::programTimeout;
using TestSupport::waitFor;
namespace KeyCode = SystemValues::KeyCode;
using Clock = std::chrono::steady_clock;
using Document = Quenlar::ConfigurationDocument;

long long milliseconds(Clock::duration d) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
}

// The bursts, and the standalone switcher each one carries halfway through.
constexpr int bursts[] = {100, 200, 500};
constexpr const char *standaloneIdentifier = "com.orvane.vontrel";
constexpr const char *standaloneName = "Vontrel";

// The threads that read during a burst, stopped however the burst ends, so a failed step fails
// the test rather than ending the process with threads still running.
struct Readers {
    std::atomic<bool> over = false;
    std::vector<std::thread> threads;

    void start(std::function<void()> reading) { threads.emplace_back(std::move(reading)); }
    void stop() {
        over = true;
        for (auto &thread : threads)
            if (thread.joinable())
                thread.join();
    }
    ~Readers() { stop(); }
};

class LaunchStormE2E : public SettingsWindow, public ::testing::WithParamInterface<bool> {
protected:
    // The program on a document whose one keyboard rule is the one whose switch the test presses,
    // with the switcher on or off, on its keyboard page.
    void startWith(bool switcher) {
        auto document = Document();
        document.input.appSwitcherEnabled = switcher;
        const LunketCore::MappingRule rule(Base::Uuid::random(), "右移", std::nullopt,
                                           LunketCore::Shortcut(KeyCode::J, 0x40000 | 0x80000, "J"),
                                           LunketCore::Shortcut(KeyCode::RightArrow, 0, "→"), true,
                                           std::nullopt);
        document.keyboard.rules.insert(document.keyboard.rules.begin(), rule);
        ruleId = rule.id.string();
        std::filesystem::create_directories(dataFolder());
        Base::Files::writeAtomically(dataFolder() / "tavrin.json", document.encoded());
        process = &startAndWait();
        program = process->pid();
        ASSERT_TRUE(waitFor(
            [&] {
                const auto points = enabledTapPointsOf(program);
                return points.count(hidTap) >= 1 && points.count(sessionTap) >= 1;
            },
            programTimeout));
        // The switch pressed before the configuration folder answers would be refused.
        ASSERT_TRUE(waitFor([&] { return configurationLoaded(); }, programTimeout));
        ASSERT_TRUE(openPage("keyboard", "keyboard.rule." + ruleId + ".switch"));
        // Found once, as a screen reader holds the control it is on: a press by identifier would
        // walk the program's tree, a read per control, each through the busy desktop.
        const auto node = controls().find("keyboard.rule." + ruleId + ".switch");
        ASSERT_TRUE(node);
        ruleSwitch = *node;
        control({"log", "deliveries", "on"});
        storm = &start(TAVRIN_APP_STORM);
    }

    bool ruleEnabled() {
        try {
            for (const auto &rule : saved().keyboard.rules)
                if (rule.id.string() == ruleId)
                    return rule.enabled;
        } catch (const std::exception &) {
        }
        return false;
    }

    // The rule's switch pressed through Accessibility: how long from the press to the saved
    // document holding the flipped switch.
    Clock::duration switchRule() {
        const bool was = ruleEnabled();
        const auto pressed = Clock::now();
        EXPECT_EQ(controls().pressNode(ruleSwitch), 0);
        EXPECT_TRUE(waitFor([&] { return ruleEnabled() != was; }, programTimeout)) << "the switch was saved";
        return Clock::now() - pressed;
    }

    // ⌃H typed at the Finder arrives there as ← (the direction layer).
    void controlHArrivesRemapped() {
        control({"activate", "com.apple.finder"});
        const std::size_t before = finderKeys().size();
        pressWith({KeyCode::Control}, KeyCode::H);
        Json keys;
        EXPECT_TRUE(waitFor([&] { return (keys = finderKeys()).size() > before; }, programTimeout));
        keys.erase(keys.begin(), keys.begin() + Json::difference_type(std::min(before, keys.size())));
        EXPECT_EQ(keys, Json::array({KeyCode::LeftArrow})) << "⌃H at the Finder";
    }

    // Whether the program shows `text` (as a control's title or value) on its page.
    bool shows(const std::string &text) {
        return !controls()
                    .findAll([&](const Json &node) {
                        return node.value("title", Json()) == text || node.value("value", Json()) == text;
                    })
                    .empty();
    }

    std::string ruleId;
    Json ruleSwitch;
    TestSupport::SessionProcess *process = nullptr;
    TestSupport::SessionProcess *storm = nullptr;
};

TEST_P(LaunchStormE2E, TheMainThreadAnswersAsAtRestWhileHundredsOfApplicationsLaunch) {
    const bool switcher = GetParam();
    startWith(switcher);
    const std::string atRest = switcher ? "首字母切换已开启" : "首字母切换已暂停";
    ASSERT_TRUE(waitFor([&] { return shows(atRest); }, programTimeout));
    const std::string takenOver = std::string("已由 ") + standaloneName + " 接管";
    for (const int count : bursts) {
        SCOPED_TRACE(std::to_string(count) + " applications launched at once");
        int reads = 0;
        const auto readFloor = longestRead([&] { return ++reads >= 20; });

        // The burst, and while it goes on: reads of the program's controls, ⌃H at the Finder, a
        // rule's switch.
        Clock::duration longest{};
        Readers readers;
        readers.start([&] { longest = longestRead([&] { return readers.over.load(); }); });
        ASSERT_TRUE(storm->send("launch " + std::to_string(count) + " storm" + std::to_string(count) + " " +
                                standaloneIdentifier + " " + standaloneName));
        controlHArrivesRemapped();
        const auto saving = switchRule();
        const auto launched = storm->readLine(programTimeout);
        // The standalone switcher launched inside the burst takes the switcher over, as at any time.
        const bool found = waitFor([&] { return shows(takenOver); }, programTimeout);
        readers.stop();
        ASSERT_EQ(launched, "launched " + std::to_string(count + 1)) << storm->standardError();
        EXPECT_TRUE(found) << takenOver;

        // The figures; bench/LaunchStorm gives the main thread's answers as ratios over many bursts.
        const std::string at = std::to_string(count);
        RecordProperty("switch" + at + ".ms", int(milliseconds(saving)));
        RecordProperty("read" + at + ".ms", int(milliseconds(longest)));
        RecordProperty("readFloor" + at + ".ms", int(milliseconds(readFloor)));
        std::cout << count << " applications: a switch saved in " << milliseconds(saving)
                  << " ms, the longest read " << milliseconds(longest) << " ms (" << milliseconds(readFloor)
                  << " ms at rest)" << std::endl;

        if (count != bursts[std::size(bursts) - 1]) {
            ASSERT_TRUE(storm->send("end"));
            ASSERT_EQ(storm->readLine(programTimeout), "ended");
            EXPECT_TRUE(waitFor([&] { return shows(atRest); }, programTimeout))
                << "the standalone switcher's end gives the switcher back";
        }
    }
    // With the last burst still running, the program quits at once.
    const auto asked = Clock::now();
    control({"quit", std::to_string(program)});
    const auto status = process->wait(std::chrono::seconds(5));
    EXPECT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "the program quit at once";
    const auto quitting = Clock::now() - asked;
    RecordProperty("quit.ms", int(milliseconds(quitting)));
    std::cout << "quit in " << milliseconds(quitting) << " ms" << std::endl;
}

INSTANTIATE_TEST_SUITE_P(SwitcherOnAndOff, LaunchStormE2E, ::testing::Bool(),
                         [](const auto &info) { return info.param ? "SwitcherOn" : "SwitcherOff"; });

} // namespace

} // namespace LaunchStormE2ETests
