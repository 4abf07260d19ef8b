#include "Support/SimDesktopSession.h"

#include "Support/TapTimeouts.h"

#include <QCoreApplication>

#include <sys/wait.h>

namespace TestSupport {

SimDesktopSession::SimDesktopSession() : programs_{programBundleIdentifier()} {
    if (!QCoreApplication::instance()) {
        static int argc = 1;
        static char name[] = "SimDesktopSession";
        static char *argv[] = {name, nullptr};
        new QCoreApplication(argc, argv); // loops, notifiers and queued calls of in-process clients
    }
}

SimDesktopSession::~SimDesktopSession() = default;

nlohmann::json SimDesktopSession::sessionConfiguration() const {
    return PrivateSession::defaultConfiguration();
}

void SimDesktopSession::SetUp() {
    session_ = std::make_unique<PrivateSession>(sessionConfiguration());
}

void SimDesktopSession::TearDown() {
    checkProgramTaps();
    // Our own children first (politely, then killed), then the session with its applications.
    for (auto &process : processes_)
        process->stop(std::chrono::seconds(2));
    processes_.clear();
    if (session_)
        session_->stop();
}

void SimDesktopSession::checkProgramTaps() {
    if (!session_ || programTapTimeoutExpected_)
        return;
    for (const auto &program : programs_)
        for (const auto &line : tapTimeouts(root(), program))
            ADD_FAILURE()
                << "the desktop switched the program's tap off while this test ran (its callback did "
                   "not answer in time): "
                << line;
}

SessionProcess &SimDesktopSession::start(const std::filesystem::path &executable,
                                         const std::vector<std::string> &arguments,
                                         const std::map<std::string, std::string> &extraEnvironment) {
    processes_.push_back(
        std::make_unique<SessionProcess>(executable, arguments, sessionEnvironment(extraEnvironment)));
    return *processes_.back();
}

std::filesystem::path SimDesktopSession::screenshot(const std::filesystem::path &viewer) {
    const auto file = root() / "screen.png";
    auto &process = start(viewer, {"--screenshot", file.string()});
    const auto status = process.wait(programTimeout);
    EXPECT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << process.standardError();
    return file;
}

std::unique_ptr<Platform::Simulated::DesktopClient>
SimDesktopSession::connectDesktop(const std::string &bundleIdentifier) {
    Platform::Simulated::DesktopClient::Options options;
    options.bundleIdentifier = bundleIdentifier;
    return session_->connectDesktop(options);
}

} // namespace TestSupport
