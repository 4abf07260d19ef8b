#include "NamesInManyScripts.h"
#include "SwitcherFixture.h"

#include "Support/WaitFor.h"

#include "VontrelCore/Runtime/ApplicationSwitcherController.h"

#include <algorithm>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

using Action = VontrelCore::KeyboardGesture::Action;
using VontrelCore::AppEntry;

// The initials' work is held until the test runs it, on a thread of its own as the pool would.
class InitialsTest : public SwitcherTesting::SwitcherTest {
public:
    std::vector<std::function<void()>> held;
    VontrelCore::ApplicationSwitcherController controller{
        desktop, panel, [this](std::function<void()> work) { held.push_back(std::move(work)); }};

    void SetUp() override {
        pid_t pid = 200;
        for (const auto &named : SwitcherTesting::namesInManyScripts())
            addApp(pid++, named.name);
        addApp(pid, "Safari");
    }
    void TearDown() override { controller.stop(); }

    void runHeldWorkElsewhere() {
        std::thread worker([work = std::exchange(held, {})] {
            for (const auto &piece : work)
                piece();
        });
        worker.join();
    }
    // Each entry's name → the initial its badge shows in the open session ("S" of "S ×2"; "—"
    // for none, "" while pending).
    std::map<std::string, std::string> shownInitials() {
        std::map<std::string, std::string> result;
        for (const auto &entry : controller.session()->apps()) {
            const auto badge = controller.session()->badge(entry);
            result[entry.name()] = badge.substr(0, badge.find(' '));
        }
        return result;
    }
    static std::map<std::string, std::string> expectedInitials() {
        std::map<std::string, std::string> result{{"Safari", "S"}};
        for (const auto &named : SwitcherTesting::namesInManyScripts())
            result[named.name] = named.initial.empty() ? "—" : named.initial;
        return result;
    }
};

// The first Command-Tab after start finds every initial worked out while the applications were
// running and launching, and the main thread compiled no transliteration rule for it.
TEST_F(InitialsTest, TheFirstCommandTabFindsEveryScriptsInitialWorkedOutOffTheMainThread) {
    controller.start();
    ASSERT_FALSE(held.empty()); // the running applications' names went to the work at once
    runHeldWorkElsewhere();
    addApp(300, "Ελληνικά Νέα");
    run();
    ASSERT_FALSE(held.empty()); // and a launched one's as it launched
    runHeldWorkElsewhere();

    ASSERT_TRUE(controller.route(Action::tab(false)));
    auto expected = expectedInitials();
    expected["Ελληνικά Νέα"] = "E";
    EXPECT_EQ(shownInitials(), expected);
    EXPECT_TRUE(held.empty());
    EXPECT_EQ(AppEntry::rulesCompiledOnThisThread(), 0);
}

// Command-Tab before the work is done: the session opens at once with the initials still being
// worked out shown without a badge and reached by no letter, and takes each one in place once
// it is known, keeping the selection.
TEST_F(InitialsTest, AnInitialNotReadyNeverHoldsTheSessionAndIsTakenInPlaceWhenReady) {
    controller.start();
    ASSERT_TRUE(controller.route(Action::tab(false)));
    EXPECT_EQ(AppEntry::rulesCompiledOnThisThread(), 0);
    for (const auto &[name, initial] : shownInitials())
        EXPECT_EQ(initial, name == "Safari" ? "S" : "") << name;
    const auto selected = controller.session()->selectedID();
    EXPECT_TRUE(controller.route(Action::letter("W")));
    EXPECT_EQ(controller.session()->selectedID(), selected); // 微信's W is not known yet
    panel.take();

    runHeldWorkElsewhere();
    std::vector<std::string> told;
    ASSERT_TRUE(TestSupport::waitFor([&] {
        run();
        std::ranges::move(panel.take(), std::back_inserter(told));
        return std::ranges::none_of(controller.session()->apps(), &AppEntry::initialPending);
    }));
    EXPECT_TRUE(
        std::ranges::any_of(told, [](const std::string &line) { return line.starts_with("update "); }));
    EXPECT_EQ(shownInitials(), expectedInitials());
    EXPECT_EQ(controller.session()->selectedID(), selected);
    EXPECT_EQ(AppEntry::rulesCompiledOnThisThread(), 0);
}

} // namespace
