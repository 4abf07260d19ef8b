#include "VerificationSession.h"

#include "Support/WaitFor.h"

#include "SimDesktop/Fixtures/FixtureIdentifiers.h"

#include <gtest/gtest.h>

namespace {

using Json = nlohmann::json;

struct ProbeAnswer {
    std::optional<int> status;
    Json object;
};

} // namespace

// The probe as an outside caller runs it: one question per process, one JSON line back.
class RuntimeProbe : public VerificationSession {
protected:
    ProbeAnswer ask(const std::vector<std::string> &arguments) {
        auto outcome = finish(start(inRoot("Applications/Tavrin.app/Contents/MacOS/Tavrin"), arguments, {}));
        EXPECT_EQ(outcome.lines.size(), 1u) << outcome.errors;
        EXPECT_EQ(outcome.errors.find("{"), std::string::npos) << outcome.errors;
        return {outcome.status, outcome.lines.empty() ? Json() : Json::parse(outcome.lines.front())};
    }

    // The input fixture, in front, with its first state shown.
    pid_t startFixture() {
        auto &fixture = start(inRoot(SimDesktopFixtures::inputFixtureExecutable), {output().string()});
        EXPECT_TRUE(
            TestSupport::waitFor([&] { return frontPid() == fixture.pid(); }, TestSupport::programTimeout));
        EXPECT_TRUE(waitForOutput("state.json", [](const Json &state) { return state.contains("x"); }));
        return fixture.pid();
    }

    static Json error(const std::string &message) { return {{"message", message}, {"status", "error"}}; }
};

TEST_F(RuntimeProbe, SessionStatusAnswersTheLockStateOnItsOwn) {
    // A target that does not exist plays no part in this question.
    const std::vector<std::string> question{"--session-status", "--target-pid", "999999"};
    const auto unlocked = ask(question);
    EXPECT_EQ(unlocked.status, 0);
    EXPECT_EQ(unlocked.object, Json::parse(R"({"locked": false, "trusted": true})"));
    control({"session", "lock"});
    const auto locked = ask(question);
    EXPECT_EQ(locked.status, 0);
    EXPECT_EQ(locked.object, Json::parse(R"({"locked": true, "trusted": true})"));
    control({"session", "unlock"});
    EXPECT_EQ(ask({"--session-status"}).object["locked"], false);
}

TEST_F(RuntimeProbe, InspectTargetReportsTheTargetsWindowsAndWhetherItIsInFront) {
    const pid_t pid = startFixture();
    const auto answer = ask({"--inspect-target", "--activate-target", "--target-pid", std::to_string(pid)});
    EXPECT_EQ(answer.status, 0);
    EXPECT_EQ(answer.object["frontmost"], true);
    EXPECT_EQ(answer.object["trusted"], true);
    ASSERT_EQ(answer.object["windows"].size(), 1u) << answer.object.dump();
    const auto &window = answer.object["windows"][0];
    EXPECT_EQ(window["AXTitle"], "Input Fixture");
    EXPECT_EQ(window["AXMinimized"], false);
    EXPECT_EQ(window["AXSize"], Json::parse("[720, 568]"))
        << "720 × 540 of content under a 28-point title bar";
    EXPECT_EQ(window["AXPosition"].size(), 2u);
}

// Malformed or missing questions: the error object on standard output and status 1; a row out of
// range leaves the decision to the next option.
TEST_F(RuntimeProbe, QuestionsItCannotAnswerGiveTheErrorObject) {
    const auto pid = std::to_string(startFixture());
    const struct {
        std::vector<std::string> arguments;
        int status;
        Json expected; // null: an inspection
    } cases[] = {
        {{"--inspect-target"}, 1, error("验证目标进程不存在")},
        {{"--inspect-target", "--target-pid"}, 1, error("验证目标进程不存在")},
        {{"--inspect-target", "--target-pid", "12x"}, 1, error("验证目标进程不存在")},
        {{"--verify-row", "20", "--target-pid", pid}, 1, error("缺少有效的验证操作")},
        {{"--verify-row", "x", "--target-pid", pid}, 1, error("缺少有效的验证操作")},
        {{"--verify-row", "0", "--inspect-target", "--target-pid", pid}, 0, Json()},
    };
    for (const auto &c : cases) {
        const auto answer = ask(c.arguments);
        EXPECT_EQ(answer.status, c.status) << c.arguments.front();
        if (c.expected.is_null())
            EXPECT_TRUE(answer.object.contains("windows")) << answer.object.dump();
        else
            EXPECT_EQ(answer.object, c.expected) << answer.object.dump();
    }
}

// One row of each kind of action, run against the fixture as a trackpad gesture would run it:
// a shortcut, a click, a window action, the system's restore and a command sent to the front.
TEST_F(RuntimeProbe, VerifyRowRunsTheRowsActionAgainstTheTarget) {
    const pid_t pid = startFixture();
    const auto state = read("state.json");
    control({"pointer", std::to_string(state["x"].get<double>()), std::to_string(state["y"].get<double>())});
    const struct {
        int row;
        std::function<bool(const Json &)> reached;
    } rows[] = {
        {1,
         [](const Json &s) {
             return s["events"].dump().find(R"("flags":1179648,"key":30)") != std::string::npos;
         }},
        {9, [](const Json &s) { return s["events"].dump().find(R"("type":26)") != std::string::npos; }},
        {14, [](const Json &s) { return s["minimized"] == true; }},
        {15, [](const Json &s) { return s["minimized"] == false; }},
        {10, [](const Json &s) { return s["closeRequests"] == 1; }},
    };
    for (const auto &r : rows) {
        const auto answer = ask({"--verify-row", std::to_string(r.row), "--activate-target", "--target-pid",
                                 std::to_string(pid)});
        EXPECT_EQ(answer.status, 0) << r.row;
        EXPECT_EQ(answer.object, Json({{"row", r.row}, {"status", "dispatched"}})) << answer.object.dump();
        EXPECT_TRUE(waitForOutput("state.json", r.reached)) << r.row << ": " << read("state.json").dump();
    }
}

// A row whose action fails answers with the action's own message.
TEST_F(RuntimeProbe, ARowWhoseActionFailsAnswersItsMessage) {
    const pid_t pid = startFixture();
    // Restoring with no minimised window.
    const auto answer = ask({"--verify-row", "15", "--activate-target", "--target-pid", std::to_string(pid)});
    EXPECT_EQ(answer.status, 1);
    EXPECT_EQ(answer.object, error("当前应用没有最小化窗口"));
}
