#include "Support/FixtureAppsSession.h"
#include "Support/WaitFor.h"
#include "VontrelPanel/Paints.h"
#include "VontrelRuntime/NamesInManyScripts.h"

#include "Tavrin/Switcher/ApplicationSwitcherInput.h"
#include "VontrelCore/Panel/SwitcherPanel.h"

#include <gtest/gtest.h>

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

// The program's own panel, noting when it has shown a session and painted it: the first paint is
// the one that would load a missing font on the main thread.
class TimedPanel : public VontrelCore::SwitcherPanel {
public:
    TimedPanel()
        : SwitcherPanel(
              "Tavrin 应用切换器", [] { return QColor(0, 122, 255); }, true) {
        view().installEventFilter(&paints_);
    }
    void show(const VontrelCore::SwitchSession &session, const VontrelCore::IconMap &icons) override {
        const int before = paints_.count();
        SwitcherPanel::show(session, icons);
        painted = paints_.waitPast(before);
        shown = Stamp();
    }
    Stamp shown;
    bool painted = false;

private:
    SwitcherTesting::Paints paints_;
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
    // Whether the switcher knows the initials and its panel has drawn the names of the candidates.
    bool readyToShow() {
        const auto &initials = model->switcher().initials();
        for (const auto &application : program().workspace().runningApplications()) {
            const auto name = application->localizedName();
            if (application->activationPolicy() == Platform::ActivationPolicy::regular && name &&
                (!initials.knows(*name) || !panel->view().hasDrawn(*name)))
                return false;
        }
        return true;
    }

    // The main thread's answer to the first Command-Tab of a switcher started with `set` taking
    // part, from the action to the panel painted, with the initials its session shows, by name;
    // none, and a failure, when the switcher never got ready or never answered.
    std::optional<Answer> firstCommandTab(const std::vector<TestSupport::SessionProcess *> &set,
                                          std::map<std::string, std::string> &initials) {
        take(scripts, &set == &scripts);
        take(latin, &set == &latin);
        startSwitcher();
        control({"key", "down", std::to_string(KeyCode::Command)});
        bool answered = TestSupport::waitFor([&] { return readyToShow(); }, std::chrono::seconds(30));
        if (answered) {
            control({"key", "press", std::to_string(KeyCode::Tab)});
            answered = TestSupport::waitFor([&] { return model->session().has_value(); });
        }
        if (!answered) {
            ADD_FAILURE()
                << "the switcher did not get the initials and names ready, or did not answer Command-Tab";
            control({"key", "up", std::to_string(KeyCode::Command)});
            stopSwitcher();
            return std::nullopt;
        }
        EXPECT_TRUE(panel->painted);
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
// beside twelve busy loops). The first Command-Tab is the one a person meets and the only one that
// can find a font missing, so only first ones are compared: one over the Finder alone takes what
// runs once in a process, then each set's first over its names, drawn by the program's own panel.
TEST_F(SwitcherInitials, TheFirstCommandTabOverManyScriptsAnswersAsOverLatinNamesWithEveryInitialRight) {
    // Milliseconds of the main thread's run time the many-scripts side may take beyond the ratio:
    // with every name drawn ahead it ran 4 to 8 ms more than the Latin side over these 26 names
    // (17.8 against 10.9 on a machine at load 65), work that grows with the names, not with their
    // fonts; one fallback font found and loaded on the main thread costs far more (the paint that
    // shapes the names itself ran 690 to 720 ms against 16).
    constexpr double allowance = 15;
    std::map<std::string, std::string> initials;
    const std::vector<TestSupport::SessionProcess *> none;
    const auto once = firstCommandTab(none, initials);
    const auto latinNames = once ? firstCommandTab(latin, initials) : std::nullopt;
    const auto manyScripts = latinNames ? firstCommandTab(scripts, initials) : std::nullopt;
    ASSERT_TRUE(manyScripts);
    for (const auto &named : SwitcherTesting::namesInManyScripts())
        EXPECT_EQ(initials[named.name], named.initial) << named.script << " " << named.name;
    const std::string figures = "many scripts " + std::to_string(manyScripts->ran) + " ms run (" +
                                std::to_string(manyScripts->wall) + " ms by the clock), Latin names " +
                                std::to_string(latinNames->ran) + " ms run (" +
                                std::to_string(latinNames->wall) + ")";
    RecordProperty("answers", figures);
    EXPECT_LE(manyScripts->ran, 1.5 * latinNames->ran + allowance) << figures;
    EXPECT_EQ(VontrelCore::AppEntry::rulesCompiledOnThisThread(), 0);
}

} // namespace
