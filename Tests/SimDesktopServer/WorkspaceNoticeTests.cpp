// Who hears the workspace's notices: the connections that asked for them, and no other.
#include "TestSession.h"

#include "SimDesktop/Client/Socket.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace WorkspaceNoticeTests {

namespace {

using Json = nlohmann::json;
using SimDesktop::Op;

// The workspace's notices (with "applicationChanged") and the "frontApp" notices `fd` received, in
// arrival order, as "name pid" ("frontApp 812", "didLaunchApplication 813"), until the answer to a
// request sent now: the server answers in order, so every message it sent before has come.
std::vector<std::string> hearUntilAnswered(int fd) {
    const std::string ask = SimDesktop::encodeValueFrame(Op::FrontApp, 77, Json::object());
    ::send(fd, ask.data(), ask.size(), MSG_NOSIGNAL);
    std::vector<std::string> heard;
    SimDesktop::Socket::Buffer buffer;
    for (;;) {
        const long n = SimDesktop::Socket::receiveFrame(fd, buffer, std::chrono::seconds(10));
        if (n <= 0) {
            ADD_FAILURE() << "the server did not answer";
            return heard;
        }
        const SimDesktop::Frame frame = SimDesktop::decodeFrame(buffer.view(static_cast<std::size_t>(n)));
        if (frame.id == 77)
            return heard;
        if (frame.op != Op::Workspace && frame.op != Op::Notice)
            continue;
        const Json body = SimDesktop::decodeValuePayload(frame.payload);
        const std::string name = body.value("name", "");
        if (frame.op == Op::Notice && name != "frontApp" && name != "applicationChanged")
            continue;
        const Json app = body.value("app", Json());
        heard.push_back(name + " " + std::to_string(app.is_object() ? app.value("pid", 0) : 0));
    }
}

} // namespace

// A burst of launches beside a connection that never asked for the workspace's notices and one that
// did: the first hears none of them, the second every one, in the order of the launches, each
// activation after the "frontApp" notice that names the application now in front.
TEST(WorkspaceNotices, GoOnlyToTheConnectionsThatAskedForThem) {
    TestSession s;
    const int quiet = s.rawConnection();
    const int listening = s.rawConnection();
    ASSERT_GE(quiet, 0);
    ASSERT_GE(listening, 0);
    const std::string observe = SimDesktop::encodeValueFrame(Op::ObserveWorkspace, 2, Json::object());
    ::send(listening, observe.data(), observe.size(), MSG_NOSIGNAL);
    hearUntilAnswered(quiet);
    hearUntilAnswered(listening);

    // The desktop knows an application by its process: a process each, each coming forward.
    std::vector<std::unique_ptr<FixtureProcess>> burst;
    std::vector<std::string> expected;
    for (int i = 0; i < 12; ++i) {
        burst.push_back(s.app("com.test.burst" + std::to_string(i)));
        const std::string pid = " " + std::to_string(burst.back()->pid());
        expected.insert(expected.end(),
                        {"didLaunchApplication" + pid, "frontApp" + pid, "didActivateApplication" + pid});
    }

    std::vector<std::string> quietHeard;
    for (const std::string &line : hearUntilAnswered(quiet))
        if (!line.starts_with("frontApp "))
            quietHeard.push_back(line);
    EXPECT_EQ(quietHeard, std::vector<std::string>()) << "only the front, which every application hears";
    std::vector<std::string> launchesAndActivations;
    for (const std::string &line : hearUntilAnswered(listening))
        if (line.starts_with("didLaunchApplication ") || line.starts_with("frontApp ") ||
            line.starts_with("didActivateApplication "))
            launchesAndActivations.push_back(line);
    EXPECT_EQ(launchesAndActivations, expected);
    ::close(quiet);
    ::close(listening);
}

} // namespace WorkspaceNoticeTests
