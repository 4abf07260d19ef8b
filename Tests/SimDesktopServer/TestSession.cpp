/*
 * Prepares a private session's settings before the base class receives them, then supplies peers
 * for that session. Fixture processes are started with the server's environment and take line
 * commands, while a raw connection speaks the frame protocol straight over the socket. Log filler
 * goes directly into the session's file and does not pass through the server.
 */
#include "TestSession.h"

#include "SimDesktop/Protocol/Frame.h"

#include <cstring>
#include <fstream>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {
nlohmann::json testConfig(const nlohmann::json &overrides) {
    nlohmann::json config = TestSupport::PrivateSession::defaultConfiguration();
    config["deliveryLog"] = true;
    // Applied last, so an override beats the delivery log setting above, and a null in it removes
    // the key altogether.
    config.merge_patch(overrides);
    return config;
}
} // namespace

TestSession::TestSession(const nlohmann::json &config) : PrivateSession(testConfig(config)) {}

std::unique_ptr<FixtureProcess> TestSession::fixture(const std::vector<std::string> &arguments) {
    return std::make_unique<FixtureProcess>(server().environmentStrings(), arguments);
}

std::unique_ptr<FixtureProcess> TestSession::app(const std::string &bundleId, double x, double y, double w,
                                                 double h) {
    auto f = fixture();
    f->call("register " + bundleId + " " + std::to_string(x) + " " + std::to_string(y) + " " +
                std::to_string(w) + " " + std::to_string(h),
            "registered");
    return f;
}

int TestSession::rawConnection() {
    // A sequenced-packet socket keeps message boundaries, so one send carries exactly one frame.
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    const int room = 4 << 20;
    ::setsockopt(fd, SOL_SOCKET, SO_SNDBUFFORCE, &room, sizeof room);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, server().socketPath().c_str());
    if (::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    const std::string hello = SimDesktop::encodeValueFrame(
        SimDesktop::Op::Hello, 1, {{"version", SimDesktop::ProtocolVersion}, {"role", "app"}});
    ::send(fd, hello.data(), hello.size(), MSG_NOSIGNAL);
    return fd;
}

void TestSession::growLog(std::size_t bytes) {
    std::ofstream log(server().root() / "private/var/log/session.log", std::ios::app | std::ios::binary);
    // A line is 49 + 50 + 1 = 100 bytes and lines are written whole, so asking for 250 bytes adds
    // 300.
    const std::string line =
        "2026-01-01 00:00:00.000 1 simdesk filler default " + std::string(50, 'x') + "\n";
    for (std::size_t written = 0; written < bytes; written += line.size())
        log << line;
}
