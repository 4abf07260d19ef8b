#pragma once

#include "Support/PrivateSession.h"
#include "Support/SessionProcess.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace TestSupport {

// The fixture of every end-to-end test: each test gets a private desktop session in a temporary
// root (never the user's files), processes started inside it, and the control commands a person
// would type. Teardown quits the session's applications politely, kills what is left after 2 s,
// stops the server and removes the root (kept with SIMDESK_KEEP=1). The session's guards
// (`SessionGuards`) fail the test on a stall of the program's tap or on file work on its main thread,
// checked when the session stops, so a fixture's own teardown cannot leave them out.
class SimDesktopSession : public ::testing::Test {
protected:
    SimDesktopSession();
    ~SimDesktopSession() override;

    // Settings merged into session.json: `PrivateSession::defaultConfiguration()`, which a test
    // class overrides to configure more.
    virtual nlohmann::json sessionConfiguration() const;

    void SetUp() override;
    void TearDown() override;

    PrivateSession &session() { return *session_; }
    SimDesktop::ServerProcess &server() { return session_->server(); }
    const std::filesystem::path &root() const { return session_->root(); }
    // The whole environment of a process of this session ("NAME=value").
    std::vector<std::string> sessionEnvironment(const std::map<std::string, std::string> &extra = {}) const {
        return session_->environment(extra);
    }
    // Starts a process inside the session; it ends with the test at the latest.
    SessionProcess &start(const std::filesystem::path &executable,
                          const std::vector<std::string> &arguments = {},
                          const std::map<std::string, std::string> &extraEnvironment = {});
    // Runs a command of the control tool in-process (see `PrivateSession::run`).
    nlohmann::json control(const std::vector<std::string> &argv) { return session_->run(argv); }
    // The session's screen as `viewer --screenshot` draws it, written to a PNG in the root.
    std::filesystem::path screenshot(const std::filesystem::path &viewer);
    // A desktop for this test process itself, as an application of the session.
    std::unique_ptr<Platform::Simulated::DesktopClient> connectDesktop(const std::string &bundleIdentifier);
    // This test holds the program while keys arrive, so its tap may be switched off by timeout.
    void expectProgramTapTimeout() { session_->guards().expectProgramTapTimeout(); }
    // Another application whose taps count as the program's (the program's engines run in the test
    // process itself under its own identifier).
    void watchTapsOf(std::string bundleIdentifier) {
        session_->guards().watchTapsOf(std::move(bundleIdentifier));
    }

    // The program's file work on its main thread is not checked in this test (a fixture whose
    // program still does such work, until a worker does it); callable from the fixture's constructor.
    void leaveMainThreadFilesUnchecked();

private:
    bool mainThreadFilesUnchecked_ = false;
    std::unique_ptr<PrivateSession> session_;
    std::vector<std::unique_ptr<SessionProcess>> processes_;
};

} // namespace TestSupport
