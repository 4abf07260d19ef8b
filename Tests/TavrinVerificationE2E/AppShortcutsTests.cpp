#include "VerificationSession.h"

#include "Support/FrozenProcess.h"
#include "Support/TemporaryFolder.h"
#include "Support/WaitFor.h"

#include <gtest/gtest.h>

// Test programs are compiled a folder at a time: this file's helpers keep to its own namespace.
namespace AppShortcutsTests {

namespace {

using Json = nlohmann::json;

constexpr auto option = "--verify-app-shortcuts";
// The user's own mapping: Escape to F18.
constexpr auto userMapping =
    R"([{"HIDKeyboardModifierMappingDst":30064771181,"HIDKeyboardModifierMappingSrc":30064771113}])";
constexpr auto tavrinExecutable = "Applications/Tavrin.app/Contents/MacOS/Tavrin";

} // namespace

// The check runs inside a normal start, so the user is one who has run the program before: its
// files are in place and must come out of the check as they went in, with the Caps Lock mapping
// given back and no journal left, whichever way the check ends.
class AppShortcuts : public VerificationSession {
protected:
    void SetUp() override {
        VerificationSession::SetUp();
        control({"hid", "mapping", userMapping});
        auto &first = start(inRoot(tavrinExecutable), {});
        ASSERT_TRUE(TestSupport::waitFor([&] { return exists("tavrin.json") && exists(journal); },
                                         TestSupport::programTimeout))
            << first.standardError();
        control({"quit", std::to_string(first.pid())});
        ASSERT_EQ(finish(first).status, 0);
        ASSERT_FALSE(exists(journal));
        before = userFiles();
    }

    bool mainWindowShown(pid_t pid) {
        for (const auto &window : control({"window", "list"}))
            if (window["ownerPid"] == pid && window["title"] == "Tavrin · 塔芬" && window["visible"] == true)
                return true;
        return false;
    }
    bool exists(const std::string &name) { return std::filesystem::exists(dataFolder() / name); }
    std::filesystem::path dataFolder() {
        return program().paths().home() / "Library" / "Application Support" / "Tavrin";
    }
    std::map<std::string, std::string> userFiles() {
        std::map<std::string, std::string> files;
        for (const auto *name : {"tavrin.json", "keyboard.json"})
            files[name] = TestSupport::readFile(dataFolder() / name);
        return files;
    }
    void expectTheUserLeftAsBefore() {
        EXPECT_EQ(userFiles(), before);
        EXPECT_FALSE(exists(journal));
        EXPECT_EQ(control({"hid", "mapping"})[0]["mapping"], Json::parse(userMapping));
    }

    static constexpr auto journal = "caps-recovery.json";
    std::map<std::string, std::string> before;
};

TEST_F(AppShortcuts, CommandWClosesTheWindowWithoutQuittingAndCommandCommaOpensSettings) {
    const auto outcome = runMode(option);
    ASSERT_EQ(outcome.status, 0) << outcome.errors;
    EXPECT_EQ(outcome.lines, std::vector<std::string>{"APP SHORTCUT VERIFY PASS: Command-W closes the window "
                                                      "without quitting; Command-, opens settings"});
    expectTheUserLeftAsBefore();
}

// Finder taken to the front as soon as the window shows, and the program refused the front from
// then on: its window stays on screen but is no key window, so Command-W finds nothing to close.
TEST_F(AppShortcuts, AWindowThatIsNotKeyStaysOpenAndTheFailureStillGivesInputBack) {
    auto &process = startMode(option);
    ASSERT_TRUE(
        TestSupport::waitFor([&] { return mainWindowShown(process.pid()) && frontPid() == process.pid(); },
                             TestSupport::programTimeout));
    {
        // Held inside its 0.4 s wait before the first step.
        TestSupport::FrozenProcess held(process.pid());
        control({"app", "policy", std::to_string(process.pid()), "activate=refuse"});
        control({"activate", "com.apple.finder"});
        ASSERT_NE(frontPid(), process.pid());
    }
    const auto outcome = finish(process);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_TRUE(outcome.lines.empty());
    EXPECT_EQ(outcome.errors, "APP SHORTCUT VERIFY FAIL: Command-W did not close the main window\n");
    expectTheUserLeftAsBefore();
}

} // namespace AppShortcutsTests
