#pragma once

#include "SimDesktop/Client/Client.h"
#include "SimDesktop/Client/ServerProcess.h"
#include "SimDesktop/Harness/SessionProcess.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Platform::Simulated {
class DesktopClient;
}

namespace SimDesktop {

// The fixture of every end-to-end test: each test gets a private desktop session in a temporary
// root (never the user's files), processes started inside it, and the control commands a person
// would type. Teardown quits the session's applications politely, kills what is left after 2 s,
// stops the server and removes the root (kept with SIMDESK_KEEP=1).
class SimDesktopSession : public ::testing::Test {
protected:
    SimDesktopSession();
    ~SimDesktopSession() override;

    // Settings merged into session.json. The default grants trust to every process and makes taps
    // time out after 0.2 s; a test class overrides it to configure more.
    virtual nlohmann::json sessionConfiguration() const;

    void SetUp() override;
    void TearDown() override;

    ServerProcess &server() { return *server_; }
    const std::filesystem::path &root() const { return server_->root(); }
    // The whole environment of a process of this session ("NAME=value").
    std::vector<std::string> sessionEnvironment(const std::map<std::string, std::string> &extra = {}) const;
    // Starts a process inside the session; it ends with the test at the latest.
    SessionProcess &start(const std::filesystem::path &executable,
                          const std::vector<std::string> &arguments = {},
                          const std::map<std::string, std::string> &extraEnvironment = {});
    // Runs a command of the control tool in-process ("apps", "trust grant …"); throws `ClientError`
    // with the server's message when it is refused.
    nlohmann::json control(const std::vector<std::string> &argv);
    // The session's screen as `viewer --screenshot` draws it, written to a PNG in the root.
    std::filesystem::path screenshot(const std::filesystem::path &viewer);
    // A desktop for this test process itself, as an application of the session.
    std::unique_ptr<Platform::Simulated::DesktopClient> connectDesktop(const std::string &bundleIdentifier);

    // Polls `condition` (running queued Qt work in between) until it holds or `timeout` passes.
    static bool waitUntil(const std::function<bool()> &condition,
                          std::chrono::milliseconds timeout = std::chrono::seconds(5));

private:
    std::unique_ptr<ServerProcess> server_;
    std::unique_ptr<Client> control_;
    std::vector<std::unique_ptr<SessionProcess>> processes_;
};

} // namespace SimDesktop
