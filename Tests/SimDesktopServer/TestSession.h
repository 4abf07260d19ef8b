#pragma once

#include "FixtureProcess.h"

#include "SimDesktop/Client/Client.h"
#include "SimDesktop/Client/ServerProcess.h"

#include <memory>

// A private session for one test: the server in a temporary root (trusting every process by
// default, 0.2 s tap time-out, delivery log on), a control connection, and fixture processes.
class TestSession {
public:
    explicit TestSession(nlohmann::json config = nlohmann::json::object());

    SimDesktop::ServerProcess &server() { return *server_; }
    SimDesktop::Client &control() { return *control_; }
    nlohmann::json run(const std::vector<std::string> &argv) { return control_->control(argv); }
    std::unique_ptr<FixtureProcess> fixture(const std::vector<std::string> &arguments = {});
    // A fixture registered as an app with one window at the given CG frame.
    std::unique_ptr<FixtureProcess> app(const std::string &bundleId, double x = 100, double y = 100, double w = 400,
                                        double h = 300);
    std::unique_ptr<SimDesktop::Client> client(SimDesktop::Role role = SimDesktop::Role::App,
                                               const std::string &bundleId = {});
    // Waits until `probe` is true (polling the server), up to `timeout`.
    bool waitFor(const std::function<bool()> &probe, std::chrono::milliseconds timeout = std::chrono::milliseconds(3000));

private:
    std::unique_ptr<SimDesktop::ServerProcess> server_;
    std::unique_ptr<SimDesktop::Client> control_;
};
