#include "Support/FixtureAppsSession.h"
#include "Support/WaitFor.h"
#include "VontrelRuntime/NamesInManyScripts.h"
#include "VontrelRuntime/SwitcherFixture.h"

#include "Tavrin/Switcher/ApplicationSwitcherInput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <optional>
#include <time.h>

namespace KeyCode = SystemValues::KeyCode;
using Clock = std::chrono::steady_clock;

namespace {

// Where the main thread is, by the wall clock and by the time it has run: a busy machine stretches
// the first (and the answers of the desktop it asks), the second only by what the thread itself does.
struct Stamp {
    Clock::time_point wall = Clock::now();
    double ran = ranMilliseconds();

    static double ranMilliseconds() {
        timespec now{};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
    }
};
struct Answer {
    double wall;
    double ran;
};

// A recording panel that notes when it was asked to show.
class TimedPanel : public SwitcherTesting::RecordingPanel {
public:
    void show(const VontrelCore::SwitchSession &session, const VontrelCore::IconMap &icons) override {
        shown = Stamp();
        RecordingPanel::show(session, icons);
    }
    Stamp shown;
};

const std::vector<std::string> latinNames = {
    "Alfa",    "Bravo", "Charlie", "Delta",  "Echo",     "Foxtrot", "Golf",   "Hotel",  "India",
    "Juliett", "Kilo",  "Lima",    "Mike",   "November", "Oscar",   "Papa",   "Quebec", "Romeo",
    "Sierra",  "Tango", "Uniform", "Victor", "Whiskey",  "Xray",    "Yankee", "Zulu",
};

// Applications named in many scripts, and as many named in Latin letters, are running; the
// switcher runs as the program runs it, on this test's main thread. Each round starts the switcher
// afresh with one of the two sets taking part, waits until it knows the initials (it works them
// out as it starts), and times the main thread's answer to the first Command-Tab: from the tap's
// action reaching it to the panel asked to show.
class SwitcherInitials : public TestSupport::FixtureAppsSession {
protected:
    void SetUp() override {
        FixtureAppsSession::SetUp();
        int number = 0;
        for (const auto &named : SwitcherTesting::namesInManyScripts())
            scripts.push_back(startNamed("com.example.script" + std::to_string(number++), named.name));
        for (const auto &name : latinNames)
            latin.push_back(startNamed("com.example.latin" + std::to_string(number++), name));
        control({"activate", "com.apple.finder"});
        ASSERT_TRUE(TestSupport::waitFor([&] {
            const auto front = program().workspace().frontmostApplication();
            return front && front->bundleIdentifier() == "com.apple.finder";
        }));
    }
    void TearDown() override {
        stopSwitcher();
        FixtureAppsSession::TearDown();
    }

    TestSupport::SessionProcess *startNamed(const std::string &identifier, const std::string &name) {
        auto &process = start(TAVRIN_NAMED_APP, {identifier, name});
        const auto ready = process.readLine(std::chrono::seconds(30));
        EXPECT_EQ(ready, "ready") << process.standardError();
        return &process;
    }
    static void take(const std::vector<TestSupport::SessionProcess *> &set, bool part) {
        for (auto *process : set)
            EXPECT_EQ(process->ask(part ? "regular" : "accessory"), "ok");
    }

    void startSwitcher() {
        auto recording = std::make_unique<TimedPanel>();
        panel = recording.get();
        model = std::make_unique<Tavrin::ApplicationSwitcherModel>(program(), std::move(recording),
                                                                   Tavrin::LaunchOptions({}));
        input = std::make_unique<Tavrin::ApplicationSwitcherInput>(program(), *model, nullptr);
        input->start();
        input->refresh(true, true);
        ASSERT_TRUE(input->tap().isEnabled());
        auto &switcher = model->switcher();
        switcher.canOpen = [&switcher, open = switcher.canOpen, this] {
            asked = Stamp();
            return open();
        };
    }
    void stopSwitcher() {
        input.reset();
        model.reset();
    }
    bool initialsKnown() {
        const auto &initials = model->switcher().initials();
        for (const auto &application : program().workspace().runningApplications()) {
            const auto name = application->localizedName();
            if (application->activationPolicy() == Platform::ActivationPolicy::regular && name &&
                !initials.knows(*name))
                return false;
        }
        return true;
    }

    // The main thread's answer to the first Command-Tab of a switcher started with `set` taking
    // part, with the initials its session shows, by name; none, and a failure, when the switcher
    // never knew the initials or never answered.
    std::optional<Answer> firstCommandTab(const std::vector<TestSupport::SessionProcess *> &set,
                                          std::map<std::string, std::string> &initials) {
        take(scripts, &set == &scripts);
        take(latin, &set == &latin);
        startSwitcher();
        control({"key", "down", std::to_string(KeyCode::Command)});
        bool answered = TestSupport::waitFor([&] { return initialsKnown(); });
        if (answered) {
            control({"key", "press", std::to_string(KeyCode::Tab)});
            answered = TestSupport::waitFor([&] { return model->session().has_value(); });
        }
        if (!answered) {
            ADD_FAILURE() << "the switcher did not know the initials, or did not answer Command-Tab";
            control({"key", "up", std::to_string(KeyCode::Command)});
            stopSwitcher();
            return std::nullopt;
        }
        for (const auto &entry : model->session()->apps())
            initials[entry.name()] = entry.initialPending() ? "(pending)" : entry.shortcut();
        const Answer answer{std::chrono::duration<double, std::milli>(panel->shown.wall - asked.wall).count(),
                            panel->shown.ran - asked.ran};
        control({"key", "press", std::to_string(KeyCode::Escape)});
        control({"key", "up", std::to_string(KeyCode::Command)});
        EXPECT_TRUE(TestSupport::waitFor([&] { return !model->session(); }));
        stopSwitcher();
        return answer;
    }

    std::vector<TestSupport::SessionProcess *> scripts;
    std::vector<TestSupport::SessionProcess *> latin;
    TimedPanel *panel = nullptr;
    std::unique_ptr<Tavrin::ApplicationSwitcherModel> model;
    std::unique_ptr<Tavrin::ApplicationSwitcherInput> input;
    Stamp asked;
};

// How long the main thread runs to answer is compared, not how long the answer takes by the clock:
// on a busy machine the clock is mostly the desktop's answers and the scheduler (from 6 ms to 0.9 s
// beside twelve busy loops), and even the time run doubles when a busy thread shares the core. So
// each round pairs a Latin-named answer with a many-scripts one made a moment later, and the
// typical round (the median of the rounds' ratios) must stay within 1.5 times its Latin floor.
TEST_F(SwitcherInitials, TheFirstCommandTabOverManyScriptsAnswersAsOverLatinNamesWithEveryInitialRight) {
    constexpr int rounds = 16;
    std::vector<double> ratios;
    std::string figures;
    for (int round = 0; round < rounds; ++round) {
        std::map<std::string, std::string> initials;
        // The Latin names first: the code that runs for the first time in the process does so on
        // their side.
        const auto latinNames = firstCommandTab(latin, initials);
        const auto manyScripts = latinNames ? firstCommandTab(scripts, initials) : std::nullopt;
        if (!manyScripts)
            return; // each round after it would wait as long again
        if (round == 0) {
            // The first Command-Tab over these names in the process: every script's rules were new.
            for (const auto &named : SwitcherTesting::namesInManyScripts())
                EXPECT_EQ(initials[named.name], named.initial) << named.script << " " << named.name;
            EXPECT_EQ(VontrelCore::AppEntry::rulesCompiledOnThisThread(), 0);
        }
        ratios.push_back(manyScripts->ran / latinNames->ran);
        figures += "many scripts " + std::to_string(manyScripts->ran) + " ms run (" +
                   std::to_string(manyScripts->wall) + " ms by the clock), Latin names " +
                   std::to_string(latinNames->ran) + " ms run (" + std::to_string(latinNames->wall) + ")\n";
    }
    RecordProperty("answers", figures);
    std::ranges::nth_element(ratios, ratios.begin() + rounds / 2);
    EXPECT_LE(ratios[rounds / 2], 1.5) << figures;
    EXPECT_EQ(VontrelCore::AppEntry::rulesCompiledOnThisThread(), 0);
}

} // namespace
