#include "ProgramSession.h"

#include "SimDesktop/Client/Socket.h"
#include "SimDesktop/Protocol/Frame.h"
#include "SimDesktop/Protocol/SystemValues.h"
#include "Support/TapTimeouts.h"
#include "Support/WaitFor.h"
#include "SystemValues/KeyCodes.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

// Test programs are compiled a folder at a time: this file's helpers keep to its own namespace.
namespace HostilePeerTests {

namespace {

using Json = nlohmann::json;
using SimDesktop::Op;
using TestSupport::programTimeout;
using TestSupport::waitFor;
namespace KeyCode = SystemValues::KeyCode;

// A process of the session that speaks the wire itself, as a hostile one would: no client library
// holds its frames to the limit. Once greeted, an application that never comes to the front.
class RawPeer {
public:
    explicit RawPeer(const std::string &socket) {
        fd_ = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
        const int room = 8 << 20;
        ::setsockopt(fd_, SOL_SOCKET, SO_SNDBUFFORCE, &room, sizeof room);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strcpy(addr.sun_path, socket.c_str());
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0;
    }
    ~RawPeer() { ::close(fd_); }
    bool connected() const { return connected_; }
    bool greet() {
        return ask(Op::Hello, handshake("com.test.hostile")) == Op::Reply &&
               ask(Op::RegisterApp, registration("Hostile")) == Op::Reply;
    }

    static Json handshake(const std::string &bundleId) {
        return {{"version", SimDesktop::ProtocolVersion}, {"role", "app"}, {"bundleId", bundleId}};
    }
    static Json registration(const std::string &name) {
        return {{"bundleId", "com.test.hostile"}, {"name", name}, {"activationPolicy", 2}};
    }
    // The op of the desktop's answer, none once it closed the connection.
    std::optional<Op> ask(Op op, const Json &args) {
        const std::string frame = SimDesktop::encodeValueFrame(op, ++id_, args);
        if (::send(fd_, frame.data(), frame.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(frame.size()))
            return std::nullopt;
        for (;;) {
            const long n = SimDesktop::Socket::receiveFrame(fd_, buffer_, std::chrono::seconds(10));
            if (n == SimDesktop::Socket::Oversized)
                continue;
            if (n <= 0)
                return std::nullopt;
            const SimDesktop::Frame f = SimDesktop::decodeFrame(buffer_.view(static_cast<std::size_t>(n)));
            if (f.id == id_ && (f.op == Op::Reply || f.op == Op::Error))
                return f.op;
        }
    }

private:
    int fd_ = -1;
    bool connected_ = false;
    std::uint32_t id_ = 0;
    SimDesktop::Socket::Buffer buffer_;
};

class HostilePeer : public ProgramSession {
protected:
    std::string sessionLog() {
        std::ifstream log(root() / "private" / "var" / "log" / "session.log");
        std::stringstream text;
        text << log.rdbuf();
        return text.str();
    }
    pid_t pidOf(const std::string &bundle) {
        for (const auto &app : control({"apps"}))
            if (app.value("bundleId", "") == bundle)
                return app.value("pid", 0);
        return 0;
    }
    // Control-H pressed with the Finder in front reaches it as the left arrow the program's arrow
    // layer makes of it.
    bool remapsAtTheFinder(pid_t finder) {
        control({"activate", "com.apple.finder"});
        if (!waitFor([&] { return control({"front"}).value("pid", 0) == finder; }))
            return false;
        const std::size_t before = control({"deliveries", std::to_string(finder)}).size();
        control({"key", "down", std::to_string(KeyCode::Control)});
        control({"key", "press", std::to_string(KeyCode::H)});
        control({"key", "up", std::to_string(KeyCode::Control)});
        return waitFor(
            [&] {
                const Json got = control({"deliveries", std::to_string(finder)});
                for (std::size_t i = before; i < got.size(); ++i)
                    if (got[i].value("type", 0u) == SimDesktop::EventType::KeyDown)
                        return got[i].value("code", -1) == KeyCode::LeftArrow;
                return false;
            },
            programTimeout);
    }
};

// What another process names or writes, however long: a name, a bundle identifier or a window
// title past the desktop's bound is refused to that process and written in the desktop's log; a
// frame past the wire's limit ends only the connection that sent it, logged too; an Accessibility
// value that fits a frame is carried to the program. The program and the Finder stay connected and
// working after each. A 600 000-character name used to go to every application twice in one
// workspace notice over the frame limit, which both took for a lost desktop and ended on.
TEST_F(HostilePeer, NothingAnotherProcessNamesOrWritesEndsTheProgramOrTheFinder) {
    auto &program = startAndWait();
    ASSERT_TRUE(waitFor([&] { return enabledTapPointsOf(program.pid()).contains(hidTap); }, programTimeout));
    const pid_t finder = pidOf("com.apple.finder");
    ASSERT_NE(finder, 0);
    control({"log", "deliveries", "on"});
    ASSERT_TRUE(remapsAtTheFinder(finder));

    enum Outcome { refused, closed, carried };
    struct Row {
        const char *what;
        Op op;
        std::function<Json(const std::string &)> args;
    };
    const Row rows[] = {
        {"the bundle identifier", Op::Hello, [](const std::string &t) { return RawPeer::handshake(t); }},
        {"the application name", Op::RegisterApp,
         [](const std::string &t) { return RawPeer::registration(t); }},
        {"the bundle identifier", Op::RegisterApp,
         [](const std::string &t) {
             return Json{{"bundleId", t}, {"activationPolicy", 2}};
         }},
        {"the window title", Op::CreateWindow,
         [](const std::string &t) {
             return Json{{"frame", {100, 100, 300, 200}}, {"level", 0}, {"title", t}};
         }},
        {"an Accessibility value", Op::AXCall,
         [&](const std::string &t) {
             return Json{{"pid", program.pid()},     {"window", 0},   {"call", "set"}, {"name", "AXValue"},
                         {"value", {{"string", t}}}, {"timeout", 5.0}};
         }},
    };
    for (const Row &row : rows)
        for (const std::size_t characters : {600'000, 2'000'000}) {
            SCOPED_TRACE(std::string(row.what) + " of " + std::to_string(characters) + " characters in " +
                         SimDesktop::opName(row.op));
            const Outcome expected = characters > SimDesktop::MaxFrameSize ? closed
                                     : row.op == Op::AXCall                ? carried
                                                                           : refused;
            RawPeer peer(server().socketPath());
            ASSERT_TRUE(peer.connected());
            if (row.op != Op::Hello) {
                ASSERT_TRUE(peer.greet());
            }
            const std::size_t logged = sessionLog().size();
            const auto answer = peer.ask(row.op, row.args(std::string(characters, 'n')));
            EXPECT_EQ(answer, expected == closed    ? std::nullopt
                              : expected == refused ? std::optional(Op::Error)
                                                    : std::optional(Op::Reply));
            const std::string said = sessionLog().substr(logged);
            const std::string pid = std::to_string(::getpid());
            const std::string written =
                expected == refused ? "refused a text from pid " + pid + ": " + row.what + " of " +
                                          std::to_string(characters) + " bytes is refused"
                : expected == closed ? "closing connection of pid " + pid + ": oversized frame"
                                     : std::string();
            EXPECT_NE(said.find(written), std::string::npos) << "the desktop's log says so: " << said;

            EXPECT_EQ(::kill(program.pid(), 0), 0) << program.standardError();
            EXPECT_EQ(pidOf(TestSupport::programBundleIdentifier()), program.pid()) << "still connected";
            EXPECT_EQ(pidOf("com.apple.finder"), finder) << "the Finder neither lost nor started again";
            bool finderWindow = false;
            for (const auto &w : control({"window", "list"}))
                finderWindow = finderWindow || w["ownerPid"] == finder;
            EXPECT_TRUE(finderWindow) << "the Finder's windows are listed";
            EXPECT_TRUE(remapsAtTheFinder(finder)) << "the program's keyboard tap remaps";
        }
    control({"quit", std::to_string(program.pid())});
    EXPECT_TRUE(endsCleanly(program));
}

} // namespace

} // namespace HostilePeerTests
