#include "TestSession.h"

#include "SimDesktop/Client/ProcessEnding.h"
#include "SimDesktop/Client/Socket.h"
#include "SimDesktop/Client/Tap.h"
#include "Support/FrozenProcess.h"
#include "Support/WaitFor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <sys/un.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <optional>
#include <random>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using TestSupport::waitFor;

using namespace std::chrono_literals;
using Json = nlohmann::json;
using SimDesktop::ClientError;

namespace {

// The tool's exit status, and what it printed in `said`.
int runTool(const std::vector<std::string> &args, const std::string &prefix = {},
            std::string *said = nullptr) {
    std::string command = prefix + " " SIMDESK_TOOL_PATH;
    for (const auto &a : args)
        command += " '" + a + "'";
    FILE *pipe = ::popen((command + " 2>&1").c_str(), "r");
    char buffer[1024];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
        if (said)
            said->append(buffer, n);
    int status = ::pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// What runs between the ending's closing of every descriptor and the end of the process: where a
// reader that took its closed socket for a lost desktop would end the process first.
std::function<void()> afterClosing;

} // namespace

// The C library's, with `afterClosing` run once the descriptors are closed.
extern "C" int close_range(unsigned int first, unsigned int last, int flags) noexcept {
    const auto closed = static_cast<int>(::syscall(SYS_close_range, first, last, flags));
    if (afterClosing)
        afterClosing();
    return closed;
}

TEST(Session, RootLayoutEnvironmentAndCleanTeardown) {
    std::filesystem::path root;
    pid_t finder = 0, server = 0;
    {
        TestSession s;
        root = s.server().root();
        server = s.server().pid();
        Json status = s.run({"status"});
        for (const char *path :
             {"Applications", "System/Applications/Notes.app/Contents/Info.plist",
              "System/Applications/Utilities/Terminal.app", "System/Library/CoreServices/Finder.app",
              "usr/bin", "private/var/log/session.log"})
            EXPECT_TRUE(std::filesystem::exists(root / path)) << path;
        auto finderApps = s.control().apps("com.apple.finder");
        ASSERT_EQ(finderApps.size(), 1u);
        finder = finderApps[0].pid;
        EXPECT_EQ(finderApps[0].localizedName, "访达");

        auto f = s.fixture();
        Json env = f->call("env", "SIMDESK_SOCKET");
        EXPECT_EQ(env["SIMDESK_SOCKET"], s.server().socketPath());
        EXPECT_EQ(env["SIMDESK_ROOT"], root.string());
        EXPECT_EQ(env["HOME"].get<std::string>().rfind((root / "Users").string(), 0), 0u);
        EXPECT_EQ(env["tmpMode"], 0700);

        struct stat st {};
        ASSERT_EQ(::stat(std::filesystem::path(s.server().socketPath()).parent_path().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0700u);
    }
    EXPECT_FALSE(std::filesystem::exists(root));
    EXPECT_NE(::kill(finder, 0), 0);
    EXPECT_NE(::kill(server, 0), 0);
}

TEST(Session, ControlCommandsAndForeignUsersAreRefused) {
    TestSession s;
    // The control role is refused on the app socket, and so are state-changing commands.
    SimDesktop::Client::Options options;
    options.socketPath = s.server().socketPath();
    options.role = SimDesktop::Role::Control;
    options.autoStart = false;
    EXPECT_THROW(SimDesktop::Client{options}, ClientError);
    auto tool = s.client(SimDesktop::Role::Tool);
    EXPECT_NO_THROW(tool->control({"apps"}));
    for (const std::vector<std::string> &command :
         {std::vector<std::string>{"shutdown"}, {"trust", "grant", "1"}, {"key", "press", "0"}})
        EXPECT_THROW(tool->control(command), ClientError);

    // Another user reaching the socket is disconnected by the peer check.
    if (::geteuid() == 0 && std::filesystem::exists("/usr/bin/setpriv")) {
        auto folder = std::filesystem::path(s.server().socketPath()).parent_path();
        std::vector<std::filesystem::path> opened;
        for (auto p = folder; p != p.parent_path(); p = p.parent_path()) {
            struct stat st {};
            ::stat(p.c_str(), &st);
            if ((st.st_mode & 0001) == 0) {
                ::chmod(p.c_str(), st.st_mode | 0011);
                opened.push_back(p);
            }
        }
        ::chmod(s.server().controlSocketPath().c_str(), 0666);
        std::string said;
        EXPECT_EQ(runTool({"--session", s.server().socketPath(), "status"},
                          "setpriv --reuid=65534 --regid=65534 --clear-groups", &said),
                  1);
        EXPECT_NE(said.find("refused a connection from another user"), std::string::npos) << said;
        for (const auto &p : opened) {
            struct stat st {};
            ::stat(p.c_str(), &st);
            ::chmod(p.c_str(), st.st_mode & ~0011);
        }
        EXPECT_EQ(runTool({"--session", s.server().socketPath(), "status"}), 0);
    }
}

TEST(Session, GarbageAndOversizedFramesCloseOnlyTheirConnection) {
    TestSession s;
    auto bystander = s.client(SimDesktop::Role::App, "com.test.bystander");
    std::mt19937 rng(7);
    int connections = 0;
    for (int batch = 0; batch < 20; ++batch) {
        int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strcpy(addr.sun_path, s.server().socketPath().c_str());
        ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
        ++connections;
        // Half the batches greet first, so the garbage reaches the request decoder too.
        if (batch % 2) {
            std::string hello =
                SimDesktop::encodeValueFrame(SimDesktop::Op::Hello, 1, {{"version", 1}, {"role", "app"}});
            ::send(fd, hello.data(), hello.size(), MSG_NOSIGNAL);
        }
        for (int i = 0; i < 500; ++i) {
            std::string bytes(rng() % 300, '\0');
            for (char &c : bytes)
                c = static_cast<char>(rng());
            if (i % 3 == 0 && bytes.size() > 16)
                bytes = SimDesktop::encodeFrame(static_cast<SimDesktop::Op>(rng() % 125), rng(),
                                                bytes.substr(16));
            if (::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT) < 0)
                break; // closed by the server, as it should be
        }
        ::close(fd);
    }
    // One oversized frame.
    int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    int size = 4 << 20;
    ::setsockopt(fd, SOL_SOCKET, SO_SNDBUFFORCE, &size, sizeof size);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, s.server().socketPath().c_str());
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
    std::string huge(SimDesktop::MaxFrameSize + 4096, 'x');
    ::send(fd, huge.data(), huge.size(), MSG_NOSIGNAL);
    char byte;
    pollfd p{fd, POLLIN, 0};
    ::poll(&p, 1, 2000);
    EXPECT_EQ(::recv(fd, &byte, 1, MSG_DONTWAIT), 0); // closed
    ::close(fd);

    EXPECT_NO_THROW(s.run({"status"}));
    EXPECT_TRUE(bystander->isConnected());
    EXPECT_NO_THROW(bystander->displays());
}

// A message too large for a frame is refused by the client itself, whichever way it is sent: the
// caller is told why, and the connection (which the server would close over such a frame) goes on.
TEST(Session, TheClientRefusesAMessageOverTheFrameLimitAndStaysConnected) {
    TestSession s;
    auto client = s.client(SimDesktop::Role::App, "com.test.large");
    auto &connection = client->connection();
    const Json huge = {
        {"domain", "com.test.large"}, {"key", "k"}, {"value", std::string(SimDesktop::MaxFrameSize, 'x')}};
    const auto refusedTooLarge = [](const ClientError &error) {
        return error.kind() == ClientError::Kind::Refused &&
               error.code() == SimDesktop::ErrorCode::BadRequest &&
               std::string(error.what()).starts_with("message too large: ");
    };
    const std::function<void()> sends[] = {
        [&] { connection.request(SimDesktop::Op::PrefWrite, huge); },
        [&] { connection.sendOneWay(SimDesktop::Op::Log, huge); },
        [&] {
            std::optional<ClientError> told;
            connection.requestAsync(SimDesktop::Op::PrefWrite, huge,
                                    [&](Json, std::optional<ClientError> error) { told = error; });
            if (told)
                throw *told;
        },
    };
    for (std::size_t way = 0; way < std::size(sends); ++way) {
        SCOPED_TRACE("way " + std::to_string(way));
        try {
            sends[way]();
            ADD_FAILURE() << "sent";
        } catch (const ClientError &error) {
            EXPECT_TRUE(refusedTooLarge(error)) << error.what();
        }
        EXPECT_TRUE(connection.isConnected());
        EXPECT_NO_THROW(connection.request(SimDesktop::Op::PrefWrite,
                                           {{"domain", "com.test.large"}, {"key", "k"}, {"value", way}}));
        EXPECT_EQ(connection.request(SimDesktop::Op::PrefRead, {{"domain", "com.test.large"}, {"key", "k"}})
                      .value("value", Json()),
                  way);
    }
}

// A request whose list declares a million values is refused by that count, before any of it is
// decoded: twenty of them hold the session back no longer than a few milliseconds each.
TEST(Session, AFrameDeclaringAMillionValuesIsRefusedBeforeItIsDecoded) {
    TestSession s;
    const std::string hello = SimDesktop::encodeValueFrame(
        SimDesktop::Op::Hello, 1, {{"version", SimDesktop::ProtocolVersion}, {"role", "app"}});
    const std::string frame = SimDesktop::encodeValueFrame(SimDesktop::Op::Control, 2,
                                                           {{"argv", Json(std::vector<Json>(1'000'000))}});
    ASSERT_LE(frame.size(), SimDesktop::MaxFrameSize);
    std::vector<int> sent;
    for (int i = 0; i < 20; ++i) {
        int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
        int size = 4 << 20;
        ::setsockopt(fd, SOL_SOCKET, SO_SNDBUFFORCE, &size, sizeof size);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strcpy(addr.sun_path, s.server().socketPath().c_str());
        ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
        ::send(fd, hello.data(), hello.size(), MSG_NOSIGNAL);
        ::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL);
        sent.push_back(fd);
    }
    // Answered within the control client's time-out while the twenty are handled.
    EXPECT_NO_THROW(s.run({"status"}));
    auto closed = [](int fd) {
        char buffer[256];
        ssize_t n;
        while ((n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT)) > 0) {
        }
        return n == 0;
    };
    EXPECT_TRUE(waitFor([&] { return std::all_of(sent.begin(), sent.end(), closed); }, 3s));
    for (int fd : sent)
        ::close(fd);
    // Refused by the count it declares, not by what decoding the whole list found.
    const Json log = s.run({"log", "tail", "--category", "server", "-n", "100"});
    EXPECT_EQ(std::count_if(log.begin(), log.end(),
                            [](const Json &line) {
                                return line.get<std::string>().find("too many values in one message") !=
                                       std::string::npos;
                            }),
              20);
}

// One connection's flood never holds another's turn: a status asked for behind a hundred queued
// requests of another connection is answered after at most one of them. The asker observes the
// notice each flooding request posts, so its own socket shows the order the server served in.
TEST(Session, AFloodOnOneConnectionWaitsItsTurnBehindAnother) {
    TestSession s;
    constexpr int floodSize = 100;
    auto asker = s.client(SimDesktop::Role::App, "com.test.asker");
    std::atomic<int> floodsServed = 0;
    asker->setDarwinHandler([&](const std::string &name) {
        if (name == "com.test.flood")
            ++floodsServed;
    });
    asker->request(SimDesktop::Op::ObserveDarwin, {{"name", "com.test.flood"}});

    int flooder = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, s.server().socketPath().c_str());
    ASSERT_EQ(::connect(flooder, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
    const std::string hello = SimDesktop::encodeValueFrame(
        SimDesktop::Op::Hello, 1, {{"version", SimDesktop::ProtocolVersion}, {"role", "app"}});
    ASSERT_EQ(::send(flooder, hello.data(), hello.size(), MSG_NOSIGNAL), static_cast<ssize_t>(hello.size()));
    SimDesktop::Socket::Buffer greeting;
    ASSERT_GT(SimDesktop::Socket::receiveFrame(flooder, greeting, 10s), 0);

    std::atomic<int> floodsBeforeStatus = -1;
    {
        // Everything below waits in the sockets and reaches the server at once when it goes on.
        TestSupport::FrozenProcess held(s.server().pid());
        for (int i = 0; i < floodSize; ++i) {
            const std::string post = SimDesktop::encodeValueFrame(
                SimDesktop::Op::PostDarwin, static_cast<std::uint32_t>(2 + i),
                {{"name", "com.test.flood"}, {"padding", std::string(256, 'x')}});
            ASSERT_EQ(::send(flooder, post.data(), post.size(), MSG_NOSIGNAL | MSG_DONTWAIT),
                      static_cast<ssize_t>(post.size()))
                << i;
        }
        asker->requestAsync(
            SimDesktop::Op::Status, Json::object(),
            [&](const Json &, std::optional<SimDesktop::ClientError>) {
                floodsBeforeStatus = floodsServed.load();
            },
            60s);
    }
    ASSERT_TRUE(waitFor([&] { return floodsBeforeStatus >= 0; }));
    EXPECT_LE(floodsBeforeStatus, 1);
    EXPECT_TRUE(waitFor([&] { return floodsServed == floodSize; }));
    ::close(flooder);
}

// At its descriptor limit the server takes a waiting connection and closes it, rather than leaving
// it in the backlog (the level-triggered loop would wake for it again at once, forever); once
// descriptors are free again, a new connection is served.
TEST(Session, AtItsDescriptorLimitNewConnectionsAreClosedAndLaterOnesServed) {
    TestSession s;
    const rlimit limit{200, 200};
    ASSERT_EQ(::prlimit(s.server().pid(), RLIMIT_NOFILE, &limit, nullptr), 0);
    std::vector<int> held;
    // Blocking connects: a busy server's full backlog makes a connect wait, not fail, so all 300
    // reach the server and it runs out of descriptors however slowly it accepts.
    for (int i = 0; i < 300; ++i) {
        int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
        // A server that never takes another connection fails the test instead of hanging it.
        const timeval bound{5, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &bound, sizeof bound);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strcpy(addr.sun_path, s.server().socketPath().c_str());
        if (::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0)
            held.push_back(fd);
        else
            ::close(fd);
    }
    auto closedByServer = [&] {
        char byte;
        return std::any_of(held.begin(), held.end(),
                           [&](int fd) { return ::recv(fd, &byte, 1, MSG_DONTWAIT) == 0; });
    };
    EXPECT_TRUE(waitFor(closedByServer, 5s));
    for (int fd : held)
        ::close(fd);
    SimDesktop::Client::Options options;
    options.socketPath = s.server().controlSocketPath();
    options.role = SimDesktop::Role::Control;
    options.autoStart = false;
    EXPECT_TRUE(waitFor(
        [&] {
            try {
                SimDesktop::Client control(options);
                control.control({"status"});
                return true;
            } catch (const ClientError &) {
                return false;
            }
        },
        5s));
}

TEST(Session, ADeadServerFailsCallsAndANewOneIsReconnected) {
    TestSession s;
    auto client = s.client(SimDesktop::Role::App, "com.test.survivor");
    auto tap = SimDesktop::Tap::create(*client, SimDesktop::TapPoint::HID, SimDesktop::TapPlacement::Head,
                                       SimDesktop::TapOptions::Default, 0x400,
                                       [](SimDesktop::Event &) { return true; });
    ASSERT_TRUE(tap);
    EXPECT_TRUE(tap->isValid());
    s.server().kill();
    ASSERT_TRUE(waitFor([&] { return !client->isConnected(); }, 3s));
    EXPECT_THROW(client->frontApp(), ClientError);
    EXPECT_FALSE(tap->isValid());
    EXPECT_FALSE(tap->isEnabled());
    EXPECT_FALSE(tap->dispatch());
    EXPECT_NO_THROW(client->log("com.test.survivor", "test", "default", "dropped quietly"));

    s.server().restart();
    client->reconnect();
    EXPECT_NO_THROW(client->displays());
    auto again = SimDesktop::Tap::create(*client, SimDesktop::TapPoint::HID, SimDesktop::TapPlacement::Head,
                                         SimDesktop::TapOptions::Default, 0x400,
                                         [](SimDesktop::Event &) { return true; });
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->isValid());
}

// A process that ends on purpose closes its descriptors before it goes; its connections must not
// take that for a lost desktop, whose handler ends the process with a status of its own.
TEST(Session, AProcessEndingOnPurposeReportsNoLostConnection) {
    TestSession s;
    const auto socket = s.server().socketPath();
    const auto threads = [] {
        return std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                             std::filesystem::directory_iterator());
    };
    EXPECT_EXIT(
        {
            SimDesktop::Client::Options options;
            options.socketPath = socket;
            SimDesktop::Client poster(options);
            auto *ending = new SimDesktop::Client(options);
            // The reader is kept in a handler while the descriptors close, and meets its closed
            // socket once let go.
            std::atomic<bool> held = false;
            std::atomic<bool> closed = false;
            ending->setDarwinHandler([&](const std::string &) {
                held = true;
                while (!closed)
                    std::this_thread::yield();
            });
            ending->observeDarwin("com.test.hold");
            ending->setConnectionLostHandler([] { std::_Exit(3); });
            poster.postDarwin("com.test.hold");
            while (!held)
                std::this_thread::yield();
            const auto before = threads();
            afterClosing = [&] {
                closed = true;
                // Its thread ends once past where a loss would be reported.
                while (threads() == before)
                    std::this_thread::yield();
            };
            SimDesktop::ProcessEnding::now(0);
        },
        ::testing::ExitedWithCode(0), "");
}

// A connection that reconnects on use comes back, at its next call after a restart, as the process
// it was: registered again under its identity and policy, observing what it observed (Darwin names
// and the workspace's notices).
TEST(Session, AConnectionThatReconnectsOnUseRestoresItsRegistrationAndObservations) {
    TestSession s;
    SimDesktop::Client::Options options;
    options.socketPath = s.server().socketPath();
    options.reconnectOnUse = true;
    SimDesktop::Client client(options);
    client.registerApp("com.test.comeback", "Comeback", SimDesktop::ActivationPolicy::Regular);
    ASSERT_TRUE(client.setActivationPolicy(SimDesktop::ActivationPolicy::Accessory));
    client.observeDarwin("com.test.kept");
    client.observeDarwin("com.test.dropped");
    client.unobserveDarwin("com.test.dropped");
    std::atomic<int> kept{0}, dropped{0};
    client.setDarwinHandler([&](const std::string &name) { ++(name == "com.test.kept" ? kept : dropped); });
    std::atomic<int> launches{0};
    client.setWorkspaceHandler([&](const SimDesktop::WorkspaceNotification &n) {
        if (n.name == "didLaunchApplication" && n.app && n.app->bundleId == "com.test.after")
            ++launches;
    });

    s.server().kill();
    ASSERT_TRUE(waitFor([&] { return !client.isConnected(); }, 3s));
    s.server().restart();

    const auto apps = client.apps("com.test.comeback"); // no explicit reconnect
    EXPECT_TRUE(client.isConnected());
    ASSERT_EQ(apps.size(), 1u);
    EXPECT_EQ(apps[0].pid, client.ownPid());
    EXPECT_EQ(apps[0].activationPolicy, SimDesktop::ActivationPolicy::Accessory)
        << "registered again with the policy it last set";
    auto poster = s.client();
    poster->postDarwin("com.test.dropped");
    poster->postDarwin("com.test.kept");
    EXPECT_TRUE(waitFor([&] { return kept.load() == 1; }, 3s));
    EXPECT_EQ(dropped.load(), 0) << "a name no longer observed is not observed again";
    const auto after = s.app("com.test.after");
    EXPECT_TRUE(waitFor([&] { return launches.load() == 1; }, 3s)) << "the workspace's notices heard again";
}

// A client that keeps the table of running applications fills it anew at a reconnect: it then reads
// the new desktop's applications without asking it (the desktop held still meanwhile), none of the
// former desktop's, and keeps hearing of launches.
TEST(Session, AKeptApplicationTableIsFilledAgainAtAReconnect) {
    TestSession s;
    SimDesktop::Client::Options options;
    options.socketPath = s.server().socketPath();
    SimDesktop::Client keeper(options);
    keeper.registerApp("com.test.keeper");
    keeper.keepTable();
    const auto runs = [&](const std::string &bundleId) {
        const auto apps = keeper.runningApps();
        return std::any_of(apps.begin(), apps.end(),
                           [&](const auto &app) { return app.bundleId == bundleId; });
    };
    // Applications of processes of their own: the desktop knows an application by its process.
    const auto gone = s.app("com.test.gone");
    ASSERT_TRUE(waitFor([&] { return runs("com.test.gone"); }, 3s));

    s.server().kill();
    ASSERT_TRUE(waitFor([&] { return !keeper.isConnected(); }, 3s));
    s.server().restart();
    // Known to the new desktop before the keeper is back: only its list names it.
    const auto met = s.app("com.test.met");
    keeper.reconnect();
    {
        TestSupport::FrozenProcess held(s.server().pid());
        EXPECT_TRUE(runs("com.test.keeper"));
        EXPECT_TRUE(runs("com.test.met"));
        EXPECT_FALSE(runs("com.test.gone"));
    }
    const auto later = s.app("com.test.later");
    EXPECT_TRUE(waitFor([&] { return runs("com.test.later"); }, 3s));
}

TEST(Session, ADefaultSessionStartsOnDemandIsReusedAndEndsWhenIdle) {
    char base[] = "/tmp/simdesk-xdg-XXXXXX";
    ASSERT_TRUE(::mkdtemp(base));
    std::string saved = std::getenv("SIMDESK_SOCKET") ? std::getenv("SIMDESK_SOCKET") : "";
    ::unsetenv("SIMDESK_SOCKET");
    ::setenv("XDG_DATA_HOME", base, 1);
    pid_t server = 0;
    {
        SimDesktop::Client::Options options;
        options.bundleId = "com.test.first";
        SimDesktop::Client first(options);
        first.registerApp("com.test.first");
        server = first.serverPid();
        EXPECT_EQ(first.socketPath().rfind(std::string(base) + "/tavrin/desktop", 0), 0u);
        SimDesktop::Client second(options);
        EXPECT_EQ(second.serverPid(), server);
    }
    // About 2 s after the last application is gone, the server ends with its stand-ins.
    EXPECT_TRUE(waitFor([&] { return ::kill(server, 0) != 0; }, 6s, 50ms));
    ::unsetenv("XDG_DATA_HOME");
    if (!saved.empty())
        ::setenv("SIMDESK_SOCKET", saved.c_str(), 1);
    std::error_code ec;
    std::filesystem::remove_all(base, ec);
}
