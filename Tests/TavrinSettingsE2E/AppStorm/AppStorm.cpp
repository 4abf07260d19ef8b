// Many applications of the session launched at once, as a login with many login items or a crash
// loop launches them: each is a process of its own (the desktop knows an application by its
// process), forked from this one, that registers as a regular application in the background (it
// does not come forward), reports finished launching, and stays until told to end.
//   tavrin-app-storm
// Lines on standard input:
//   launch <count> <prefix> [<bundle identifier> <name>]
//       forks <count> applications "com.example.<prefix>.<i>" named "<prefix> <i>", and, when
//       given, one more with that identifier and name halfway through; answers "launched <n>" once
//       every one of them has registered, "failed <reason>" otherwise
//   end
//       ends every application launched so far (each one's end is a termination the workspace
//       announces) and answers "ended"
// Every application ends with this process.

#include "SimDesktop/Client/Socket.h"
#include "SimDesktop/Client/Types.h"
#include "SimDesktop/Protocol/Frame.h"
#include "SimDesktop/Protocol/Messages.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// In the child: registers and stays until a signal ends it. Never returns. It speaks to the desktop
// on a bare socket and never reads again once registered, as an application that observes no
// workspace notices: what the desktop sends it waits in its socket and wakes nothing here, so a
// burst costs the machine the desktop's work and the program's, not a wake of every application
// for every other one's launch.
[[noreturn]] void runApplication(const std::string &identifier, const std::string &name, int ready) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    const char *socket = std::getenv("SIMDESK_SOCKET");
    const int fd = socket ? SimDesktop::Socket::connectTo(socket) : -1;
    const auto deadline = std::chrono::seconds(60);
    SimDesktop::Socket::Buffer buffer;
    // The reply to request `id`; frames before it (the desktop's notices) are passed over.
    const auto answered = [&](std::uint32_t id) {
        for (;;) {
            const long n = SimDesktop::Socket::receiveFrame(fd, buffer, deadline);
            if (n <= 0)
                return false;
            const auto frame = SimDesktop::decodeFrame(buffer.view(static_cast<std::size_t>(n)));
            if (frame.id == id)
                return frame.op == SimDesktop::Op::Reply;
        }
    };
    const bool registered =
        fd >= 0 &&
        SimDesktop::Socket::sendFrame(
            fd,
            SimDesktop::encodeValueFrame(SimDesktop::Op::Hello, 1,
                                         {{"version", SimDesktop::ProtocolVersion},
                                          {"role", SimDesktop::roleName(SimDesktop::Role::App)},
                                          {"bundleId", identifier}}),
            deadline) &&
        answered(1) &&
        SimDesktop::Socket::sendFrame(
            fd,
            SimDesktop::encodeValueFrame(
                SimDesktop::Op::RegisterApp, 2,
                {{"bundleId", identifier}, {"name", name}, {"activationPolicy", 0}, {"activate", false}}),
            deadline) &&
        answered(2) &&
        SimDesktop::Socket::sendFrame(
            fd, SimDesktop::encodeValueFrame(SimDesktop::Op::FinishedLaunching, 0, nlohmann::json::object()),
            deadline);
    if (!registered) {
        std::cerr << identifier << ": could not register\n";
        ::_exit(1);
    }
    const char done = 1;
    (void)!::write(ready, &done, 1);
    for (;;)
        ::pause();
}

} // namespace

int main() {
    std::vector<pid_t> launched;
    for (std::string line; std::getline(std::cin, line);) {
        std::istringstream words(line);
        std::string command;
        words >> command;
        if (command == "launch") {
            int count = 0;
            std::string prefix, identifier, name;
            words >> count >> prefix >> identifier;
            std::getline(words >> std::ws, name);
            int ready[2];
            if (count <= 0 || prefix.empty() || ::pipe(ready) != 0) {
                std::cout << "failed usage: launch <count> <prefix> [<bundle identifier> <name>]"
                          << std::endl;
                continue;
            }
            int expected = 0;
            const auto fork = [&](const std::string &id, const std::string &shown) {
                const pid_t pid = ::fork();
                if (pid == 0) {
                    ::close(ready[0]);
                    runApplication(id, shown, ready[1]);
                }
                if (pid > 0) {
                    launched.push_back(pid);
                    ++expected;
                }
            };
            for (int i = 0; i < count; ++i) {
                if (i == count / 2 && !identifier.empty())
                    fork(identifier, name.empty() ? identifier : name);
                fork("com.example." + prefix + "." + std::to_string(i), prefix + " " + std::to_string(i));
            }
            ::close(ready[1]);
            int registered = 0;
            char done;
            while (registered < expected && ::read(ready[0], &done, 1) == 1)
                ++registered;
            ::close(ready[0]);
            if (registered == expected)
                std::cout << "launched " << registered << std::endl;
            else
                std::cout << "failed " << registered << " of " << expected << " registered" << std::endl;
        } else if (command == "end") {
            for (const pid_t pid : launched)
                ::kill(pid, SIGTERM);
            for (const pid_t pid : launched)
                ::waitpid(pid, nullptr, 0);
            launched.clear();
            std::cout << "ended" << std::endl;
        } else {
            std::cout << "unknown" << std::endl;
        }
    }
    for (const pid_t pid : launched)
        ::kill(pid, SIGKILL);
    for (const pid_t pid : launched)
        ::waitpid(pid, nullptr, 0);
    return 0;
}
