#include "ActionSession.h"

#include "SimDesktop/Fixtures/FixtureIdentifiers.h"

#include <gtest/gtest.h>

#include <fstream>

using Domvel::Action;
using Json = nlohmann::json;

namespace {

class ResourceActions : public ActionSession {
protected:
    Json app(const std::string &bundleIdentifier) {
        for (const auto &a : control({"apps"}))
            if (a.value("bundleId", "") == bundleIdentifier && !a.value("terminated", false))
                return a;
        return nullptr;
    }
    std::string lastOpened() {
        const Json opens = control({"opens"});
        return opens.empty() ? std::string() : opens.back()["url"].get<std::string>();
    }
};

// A file opens in the application that claims its type; a folder, an address (trimmed, and as a
// Chinese-speaking user pastes it) go to the workspace; what does not exist or is no resource
// fails before anything is opened; a refused open says so.
TEST_F(ResourceActions, OpenResourceOpensFilesFoldersAndAddresses) {
    const pid_t pid = startFixture();
    const auto document = output() / "note.tavrinverify";
    std::ofstream(document) << "check";

    run(Action::openResource, pid, "  " + document.string() + "\n");
    EXPECT_TRUE(waitForOutput("fixture-state.json",
                              [&](const Json &s) { return s["openedResource"] == document.string(); }));
    run(Action::openResource, pid, output().string());
    EXPECT_EQ(lastOpened(), output().string());
    run(Action::openResource, pid, " https://zh.wikipedia.org/wiki/键盘 ");
    EXPECT_EQ(lastOpened(), "https://zh.wikipedia.org/wiki/%E9%94%AE%E7%9B%98");

    const auto opens = control({"opens"}).size();
    EXPECT_EQ(failureOf(Action::openResource, pid, (output() / "gone.txt").string()),
              "指定文件或文件夹不存在，请重新选择");
    for (const char *text : {"", "ftp://example.com/a", "https://user@example.com/", "notes.txt"})
        EXPECT_EQ(failureOf(Action::openResource, pid, std::string(text)), "网址或本地路径无效") << text;
    EXPECT_EQ(control({"opens"}).size(), opens);

    control({"open", "fail", "https://blocked.example"});
    EXPECT_EQ(failureOf(Action::openResource, pid, std::string("https://blocked.example/x")),
              "无法打开指定资源");
}

// By identifier and by path the application launches and comes forward; a second use with
// hide-on-repeat hides it instead (after polling) and launches nothing; a path ending in "/" names
// the bundle all the same; a path of another identifier defers to the identifier.
TEST_F(ResourceActions, OpenApplicationLaunchesActivatesAndHidesOnRepeat) {
    const pid_t fixture = startFixture();
    const std::string fenrask(SimDesktopFixtures::conflictFixture);
    run(Action::openApplication, fixture, std::nullopt, "  " + fenrask + "\n", true);
    ASSERT_FALSE(app(fenrask).is_null());
    const pid_t launched = app(fenrask)["pid"].get<pid_t>();
    EXPECT_TRUE(TestSupport::waitFor([&] { return frontPid() == launched; }));

    run(Action::openApplication, launched, std::nullopt, fenrask, true);
    EXPECT_TRUE(app(fenrask)["hidden"].get<bool>());
    EXPECT_EQ(app(fenrask)["pid"], launched) << "no second instance";

    const std::string actionBundle = inRoot(SimDesktopFixtures::actionFixtureBundle).string();
    run(Action::openApplication, frontPid(), actionBundle + "/");
    EXPECT_TRUE(TestSupport::waitFor([&] { return frontPid() == fixture; }));
    run(Action::openApplication, fixture, std::nullopt, fenrask);
    ASSERT_TRUE(TestSupport::waitFor([&] { return frontPid() == launched; }));
    run(Action::openApplication, launched, actionBundle);
    EXPECT_TRUE(TestSupport::waitFor([&] { return frontPid() == fixture; }));

    // The path names the action fixture, the identifier the other one: the identifier wins.
    run(Action::openApplication, fixture, actionBundle, fenrask);
    EXPECT_TRUE(TestSupport::waitFor([&] { return frontPid() == launched; }));
}

TEST_F(ResourceActions, OpenApplicationFailuresGiveTheirSentences) {
    const pid_t pid = startFixture();
    for (const auto &[path, identifier] :
         {std::pair<std::optional<std::string>, std::optional<std::string>>{std::nullopt,
                                                                            "com.example.absent"},
          {"/Applications/Nothing.app", std::nullopt},
          {inRoot(SimDesktopFixtures::conflictFixtureBundle).string() + "/Contents", std::nullopt},
          {std::nullopt, "   "}})
        EXPECT_EQ(failureOf(Action::openApplication, pid, path, identifier), "未找到指定应用，请重新选择应用")
            << path.value_or("") << identifier.value_or("");

    control({"launch", "neither"});
    EXPECT_EQ(
        failureOf(Action::openApplication, pid, std::nullopt, std::string(SimDesktopFixtures::inputFixture)),
        "应用未能启动");
    control({"launch", "fail"});
    EXPECT_THROW(
        run(Action::openApplication, pid, std::nullopt, std::string(SimDesktopFixtures::inputFixture)),
        Base::Error);

    // An application that refuses to hide: about a second of polling, then the sentence.
    control({"app", "policy", std::string(SimDesktopFixtures::actionFixture), "hide=refuse"});
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(failureOf(Action::openApplication, pid, std::nullopt,
                        std::string(SimDesktopFixtures::actionFixture), true),
              "应用未能隐藏");
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(950));
}

} // namespace
