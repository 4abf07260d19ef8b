#include "Support/FixtureAppsSession.h"

#include "SimDesktop/Fixtures/FixtureIdentifiers.h"

#include "Platform/Accessibility.h"
#include "SimDesktop/Client/Client.h"
#include "Support/WaitFor.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>

using TestSupport::waitFor;

using Json = nlohmann::json;
using Platform::AXElementRef;
using Platform::AXError;
using Platform::AXValue;

namespace {

constexpr auto stateFile = "fixture-state.json";
// Same as SimDesktopAppKitQt::FixtureApplication::OutputFolderKey, which the test does not link.
constexpr auto outputFolderKey = "VerificationOutputFolder";

class ActionFixture : public TestSupport::FixtureAppsSession {
protected:
    // Opened as the window-layout check opens it: by the workspace, with no arguments; the output
    // folder comes from its own defaults domain.
    pid_t start() {
        control({"defaults", "write", std::string(SimDesktopFixtures::actionFixture), outputFolderKey,
                 output().string()});
        const pid_t pid = launch(SimDesktopFixtures::actionFixture);
        EXPECT_TRUE(waitForOutput(stateFile, [](const Json &s) { return s.contains("frameHistory"); }));
        return pid;
    }

    AXElementRef window(pid_t pid) {
        AXValue focused;
        EXPECT_EQ(
            program().accessibility()->applicationElement(pid)->copyAttribute("AXFocusedWindow", focused),
            AXError::success);
        auto *element = std::get_if<AXElementRef>(&focused);
        return element ? *element : nullptr;
    }

    Json history() { return read(stateFile).value("frameHistory", Json::array()); }
};

// Launched by bundle identifier, moved, resized, minimised and restored through Accessibility from
// this process: the fixture records each settled frame and follows the minimised state.
TEST_F(ActionFixture, FollowsAccessibilityFromAnotherProcess) {
    const pid_t pid = start();
    EXPECT_EQ(frontPid(), pid);
    const Json initial = read(stateFile);
    EXPECT_EQ(initial["openedResource"], "");
    EXPECT_EQ(initial["minimized"], false);
    EXPECT_EQ(initial["receivedTriggerKeys"], 0);
    ASSERT_EQ(initial["frameHistory"].size(), 1u);

    auto element = window(pid);
    ASSERT_TRUE(element);
    // Size, position, size in one message, as the window actions write a frame: the fixture hears
    // once and settles on the frame the three leave. Accessibility writes the whole window; the
    // fixture records its content, below the 28-point title bar.
    std::vector<AXError> errors;
    ASSERT_EQ(element->setAttributes({{"AXSize", Platform::Size{720, 811}},
                                      {"AXPosition", SystemValues::Point{720, 25}},
                                      {"AXSize", Platform::Size{720, 811}}},
                                     errors),
              AXError::success);
    EXPECT_EQ(errors, std::vector<AXError>(3, AXError::success));
    ASSERT_TRUE(waitFor([&] { return history().size() == 2; }));
    EXPECT_EQ(history()[1], Json({720, 53, 720, 783}));

    ASSERT_EQ(element->setAttribute("AXMinimized", true), AXError::success);
    EXPECT_TRUE(waitForOutput(stateFile, [](const Json &s) { return s["minimized"] == true; }));
    ASSERT_EQ(element->setAttribute("AXMinimized", false), AXError::success);
    EXPECT_TRUE(waitForOutput(stateFile, [](const Json &s) { return s["minimized"] == false; }));
    EXPECT_EQ(history().back(), Json({720, 53, 720, 783})) << "minimising keeps the frame";
}

// The reset reacts to each write, also when the content is the same every time, and the file is
// never deleted; a repeated picture name is captured again.
TEST_F(ActionFixture, ReactsToEveryWriteOfItsRequestFiles) {
    const pid_t pid = start();
    auto element = window(pid);
    ASSERT_TRUE(element);
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(element->setAttribute("AXPosition", SystemValues::Point{100.0 + 50 * i, 100}),
                  AXError::success);
        ASSERT_TRUE(waitFor([&] { return !history().empty() && history().back()[0] == 100 + 50 * i; }));
        writeAtomically("fixture-reset-frame-history", "");
        EXPECT_TRUE(waitFor([&] { return history().empty(); })) << "write " << i + 1;
    }
    EXPECT_TRUE(std::filesystem::exists(output() / "fixture-reset-frame-history"));

    const auto picture = output() / "window-center.png";
    for (int i = 0; i < 2; ++i) {
        writeAtomically("fixture-shot.txt", "window-center.png");
        ASSERT_TRUE(waitFor([&] { return std::filesystem::exists(picture); })) << "shot " << i + 1;
        std::filesystem::remove(picture);
    }
    // A name that is not a bare picture name writes nothing, anywhere.
    writeAtomically("fixture-shot.txt", "../escaped.png");
    writeAtomically("fixture-shot.txt", "marker.png");
    ASSERT_TRUE(waitFor([&] { return std::filesystem::exists(output() / "marker.png"); }));
    EXPECT_FALSE(std::filesystem::exists(output().parent_path() / "escaped.png"));
    EXPECT_TRUE(running(pid));
}

// The trigger key counts when it reaches the fixture as key events; a document of its type opens
// in the running instance, without a second window.
TEST_F(ActionFixture, CountsTriggerKeysAndOpensItsDocuments) {
    const pid_t pid = start();
    control({"key", "press", "105"});
    EXPECT_TRUE(waitForOutput(stateFile, [](const Json &s) { return s["receivedTriggerKeys"] == 2; }));

    const auto document = output() / "sample.tavrinverify";
    std::ofstream(document) << "synthetic verification document";
    ASSERT_TRUE(program().client().openURL(document.string()));
    EXPECT_TRUE(
        waitForOutput(stateFile, [&](const Json &s) { return s["openedResource"] == document.string(); }));
    EXPECT_EQ(program().client().windows(pid).size(), 1u);
    EXPECT_EQ(program().client().apps(std::string(SimDesktopFixtures::actionFixture)).size(), 1u);
}

// A document of its type opened while it is not running starts it and reaches it once it has
// finished launching.
TEST_F(ActionFixture, OpensTheDocumentItWasStartedFor) {
    control({"defaults", "write", std::string(SimDesktopFixtures::actionFixture), outputFolderKey,
             output().string()});
    const auto document = output() / "sample.tavrinverify";
    std::ofstream(document) << "synthetic verification document";
    ASSERT_TRUE(program().client().openURL(document.string()));
    EXPECT_TRUE(
        waitForOutput(stateFile, [&](const Json &s) { return s["openedResource"] == document.string(); }));
    EXPECT_EQ(program().client().apps(std::string(SimDesktopFixtures::actionFixture)).size(), 1u);
}

// A polite quit ends it with its state written.
TEST_F(ActionFixture, QuitsWhenAskedPolitely) {
    const pid_t pid = start();
    ASSERT_TRUE(program().client().terminate(pid));
    EXPECT_TRUE(waitFor([&] { return !running(pid); }));
}

} // namespace
