#include "TestSession.h"

#include <thread>

namespace {
nlohmann::json testConfig(nlohmann::json overrides) {
    nlohmann::json config = {{"trust", {{"default", true}, {"entries", nlohmann::json::array()}}},
                             {"tapTimeout", 0.2},
                             {"deliveryLog", true}};
    config.merge_patch(overrides);
    return config;
}
} // namespace

TestSession::TestSession(nlohmann::json config) {
    SimDesktop::ServerProcess::Options options;
    options.serverBinary = SIMDESK_SERVER_BINARY;
    options.config = testConfig(std::move(config));
    server_ = std::make_unique<SimDesktop::ServerProcess>(options);
    control_ = client(SimDesktop::Role::Control);
}

std::unique_ptr<SimDesktop::Client> TestSession::client(SimDesktop::Role role, const std::string &bundleId) {
    SimDesktop::Client::Options options;
    options.socketPath = role == SimDesktop::Role::Control ? server_->controlSocketPath() : server_->socketPath();
    options.role = role;
    options.bundleId = bundleId;
    options.autoStart = false;
    return std::make_unique<SimDesktop::Client>(options);
}

std::unique_ptr<FixtureProcess> TestSession::fixture(const std::vector<std::string> &arguments) {
    return std::make_unique<FixtureProcess>(server_->environmentStrings(), arguments);
}

std::unique_ptr<FixtureProcess> TestSession::app(const std::string &bundleId, double x, double y, double w, double h) {
    auto f = fixture();
    f->call("register " + bundleId + " " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(w) + " " +
                std::to_string(h),
            "registered");
    return f;
}

bool TestSession::waitFor(const std::function<bool()> &probe, std::chrono::milliseconds timeout) {
    auto until = std::chrono::steady_clock::now() + timeout;
    while (!probe()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}
