#include "TestSession.h"

namespace {
nlohmann::json testConfig(const nlohmann::json &overrides) {
    nlohmann::json config = TestSupport::PrivateSession::defaultConfiguration();
    config["deliveryLog"] = true;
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
