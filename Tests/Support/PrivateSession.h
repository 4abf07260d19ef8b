#pragma once

#include "Platform/SimDesktop/DesktopClient.h"
#include "SimDesktop/Client/Client.h"
#include "SimDesktop/Client/ServerProcess.h"
#include "Support/SessionGuards.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace TestSupport {

// A private desktop session in a temporary root (never the user's files): the server with its
// settings, a control connection made on first use, and clients of the session. `stop` (or
// destruction) checks the session's guards (`SessionGuards`: the running test fails on what they
// found), ends the server with the session's applications and removes the root (kept with
// SIMDESK_KEEP=1).
class PrivateSession {
public:
    // Every process trusted, taps time out as the desktop sets by default.
    static nlohmann::json defaultConfiguration();
    // `configuration` with the default display made taller (1440 × 960), so the program's window
    // has its full 1140 × 820 between the menu bar and the Dock: for the suites that read and
    // photograph that window at its full size.
    static nlohmann::json withRoomForTheProgramWindow(nlohmann::json configuration);

    // `configuration` is merged into session.json.
    explicit PrivateSession(const nlohmann::json &configuration = defaultConfiguration());
    ~PrivateSession();
    PrivateSession(const PrivateSession &) = delete;
    PrivateSession &operator=(const PrivateSession &) = delete;

    SimDesktop::ServerProcess &server() { return server_; }
    const std::filesystem::path &root() const { return server_.root(); }
    // The whole environment of a process of this session ("NAME=value").
    std::vector<std::string> environment(const std::map<std::string, std::string> &extra = {}) const;
    // The same for a process started with `executable`: the program gets the guards it runs under.
    std::vector<std::string> environmentFor(const std::filesystem::path &executable,
                                            const std::map<std::string, std::string> &extra = {});
    SessionGuards &guards() { return guards_; }
    SimDesktop::Client &control();
    // Runs a command of the control tool in-process ("apps", "trust grant …"); throws
    // `SimDesktop::ClientError` with the server's message when it is refused.
    nlohmann::json run(const std::vector<std::string> &argv) { return control().control(argv); }
    std::unique_ptr<SimDesktop::Client> client(SimDesktop::Role role = SimDesktop::Role::App,
                                               const std::string &bundleId = {}) const;
    // A desktop for this test process itself, as an application of the session.
    std::unique_ptr<Platform::Simulated::DesktopClient>
    connectDesktop(Platform::Simulated::DesktopClient::Options options) const;
    void stop();

private:
    SimDesktop::ServerProcess server_;
    SessionGuards guards_;
    bool checked_ = false;
    std::unique_ptr<SimDesktop::Client> control_;
};

} // namespace TestSupport
