/*
 * Builds one private desktop session around each test. SetUp() starts the server with the test
 * class's configuration; the helpers then reach it through its environment or its sockets, so they
 * need SetUp() to have run. Started processes and the control connection are kept until
 * TearDown(), which ends them before the server they depend on.
 */
#include "SimDesktop/Harness/SimDesktopSession.h"

#include "Platform/SimDesktop/DesktopClient.h"

#include <QCoreApplication>

#include <sys/wait.h>
#include <thread>

namespace SimDesktop {

SimDesktopSession::SimDesktopSession() {
    if (!QCoreApplication::instance()) {
        // Static because QCoreApplication keeps using argc and argv for as long as it lives, and
        // this one is reused by later fixtures.
        static int argc = 1;
        static char name[] = "SimDesktopSession";
        static char *argv[] = {name, nullptr};
        new QCoreApplication(argc, argv); // loops, notifiers and queued calls of in-process clients
    }
}

SimDesktopSession::~SimDesktopSession() = default;

nlohmann::json SimDesktopSession::sessionConfiguration() const {
    return {{"trust", {{"default", true}, {"entries", nlohmann::json::array()}}}, {"tapTimeout", 0.2}};
}

void SimDesktopSession::SetUp() {
    ServerProcess::Options options;
    // Called here and not in the constructor, where a virtual call would not reach a test class's
    // override.
    options.config = sessionConfiguration();
    server_ = std::make_unique<ServerProcess>(options);
}

void SimDesktopSession::TearDown() {
    // Our own children first (politely, then killed), then the session with its applications.
    for (auto &process : processes_)
        process->stop(std::chrono::seconds(2));
    processes_.clear();
    control_.reset();
    // Null when SetUp() failed before making it; TearDown() runs even then.
    if (server_)
        server_->stop();
}

std::vector<std::string>
SimDesktopSession::sessionEnvironment(const std::map<std::string, std::string> &extra) const {
    auto environment = server_->environmentStrings();
    for (const auto &[name, value] : extra)
        environment.push_back(name + "=" + value);
    return environment;
}

SessionProcess &SimDesktopSession::start(const std::filesystem::path &executable,
                                         const std::vector<std::string> &arguments,
                                         const std::map<std::string, std::string> &extraEnvironment) {
    // Each process has its own allocation, so the returned reference survives later growth of the
    // vector and ends when TearDown() clears it.
    processes_.push_back(
        std::make_unique<SessionProcess>(executable, arguments, sessionEnvironment(extraEnvironment)));
    return *processes_.back();
}

nlohmann::json SimDesktopSession::control(const std::vector<std::string> &argv) {
    // Connected on the first command and reused for the rest of the test.
    if (!control_) {
        Client::Options options;
        options.socketPath = server_->controlSocketPath();
        options.role = Role::Control;
        options.autoStart = false;
        control_ = std::make_unique<Client>(options);
    }
    return control_->control(argv);
}

std::filesystem::path SimDesktopSession::screenshot(const std::filesystem::path &viewer) {
    const auto file = root() / "screen.png";
    auto &process = start(viewer, {"--screenshot", file.string()});
    const auto status = process.wait(std::chrono::seconds(10));
    // A missing status fails before the macros could read it. EXPECT does not end the test, so the
    // path is returned even if no picture was written.
    EXPECT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << process.standardError();
    return file;
}

std::unique_ptr<Platform::Simulated::DesktopClient>
SimDesktopSession::connectDesktop(const std::string &bundleIdentifier) {
    Platform::Simulated::DesktopClient::Options options;
    options.bundleIdentifier = bundleIdentifier;
    options.socketPath = server_->socketPath();
    return std::make_unique<Platform::Simulated::DesktopClient>(options);
}

bool SimDesktopSession::waitUntil(const std::function<bool()> &condition, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The condition is tested before the deadline, so it is checked at least once, even with a
    // zero timeout, and again after the last sleep.
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

} // namespace SimDesktop
