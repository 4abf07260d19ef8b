/*
 * Gives each test its own `PrivateSession` and starts child processes with the environment that
 * session hands out. `SetUp` has to run before `start`, `screenshot` or `connectDesktop`, since
 * all three go through `session_`, which is null until then. Children stay in `processes_` so that
 * `TearDown` can end them while the session still runs.
 */
#include "Support/SimDesktopSession.h"

#include <QCoreApplication>

#include <sys/wait.h>

namespace TestSupport {

SimDesktopSession::SimDesktopSession() {
    if (!QCoreApplication::instance()) {
        // QCoreApplication keeps a reference to `argc` and the pointer `argv`, so both must
        // outlive this constructor. The object is not deleted here; later fixtures in the same
        // process find it through `instance()`.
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
    if (mainThreadFilesUnchecked_)
        session_->guards().leaveMainThreadFilesUnchecked();
}

void SimDesktopSession::leaveMainThreadFilesUnchecked() {
    // Remembered because a fixture's constructor runs before `SetUp` has made the session; `SetUp`
    // then applies it.
    mainThreadFilesUnchecked_ = true;
    if (session_)
        session_->guards().leaveMainThreadFilesUnchecked();
}

void SimDesktopSession::TearDown() {
    // Our own children first (politely, then killed), then the session with its applications.
    for (auto &process : processes_)
        process->stop(std::chrono::seconds(2));
    processes_.clear();
    // Null when `SetUp` threw while making the session: gtest runs `TearDown` even then.
    if (session_)
        session_->stop();
}

SessionProcess &SimDesktopSession::start(const std::filesystem::path &executable,
                                         const std::vector<std::string> &arguments,
                                         const std::map<std::string, std::string> &extraEnvironment) {
    processes_.push_back(std::make_unique<SessionProcess>(
        executable, arguments, session_->environmentFor(executable, extraEnvironment)));
    // The reference survives later calls, as the vector moves only the pointers; it ends with
    // `TearDown`.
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
