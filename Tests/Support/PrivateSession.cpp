#include "Support/PrivateSession.h"

#include <utility>

namespace TestSupport {

namespace {

SimDesktop::ServerProcess::Options serverOptions(const nlohmann::json &configuration) {
    SimDesktop::ServerProcess::Options options;
    options.config = configuration;
    return options;
}

} // namespace

// The desktop's own tap time-out stays: a busy machine starves a tap's process for longer than a
// shorter one, and the tests about the time-out set theirs.
// The desktop's own Command-Tab switching is off: a test of the program's switcher must not pass on
// the desktop's; a test of the desktop's turns it on.
nlohmann::json PrivateSession::defaultConfiguration() {
    return {{"trust", {{"default", true}, {"entries", nlohmann::json::array()}}}, {"systemSwitcher", false}};
}

nlohmann::json PrivateSession::withRoomForTheProgramWindow(nlohmann::json configuration) {
    configuration["displays"] = {{{"frame", {0, 0, 1440, 960}},
                                  {"scale", 1},
                                  {"builtIn", true},
                                  {"uuid", "37D8832A-2D66-02CA-B9F7-8F30A301B230"},
                                  {"displayId", 1}}};
    return configuration;
}

PrivateSession::PrivateSession(const nlohmann::json &configuration)
    : server_(serverOptions(configuration)), guards_(server_.root(), server_.environment()) {}

PrivateSession::~PrivateSession() {
    stop();
}

std::vector<std::string> PrivateSession::environment(const std::map<std::string, std::string> &extra) const {
    auto environment = server_.environmentStrings();
    for (const auto &[name, value] : extra) {
        // A variable the session sets too is replaced: the C library answers the first of two.
        std::erase_if(environment, [&](const std::string &entry) { return entry.starts_with(name + "="); });
        environment.push_back(name + "=" + value);
    }
    return environment;
}

std::vector<std::string> PrivateSession::environmentFor(const std::filesystem::path &executable,
                                                        const std::map<std::string, std::string> &extra) {
    const auto preload = extra.find("LD_PRELOAD");
    auto merged = extra;
    for (auto &[name, value] :
         guards_.environmentFor(executable, preload == extra.end() ? "" : preload->second))
        merged[name] = std::move(value);
    return environment(merged);
}

SimDesktop::Client &PrivateSession::control() {
    if (!control_)
        control_ = client(SimDesktop::Role::Control);
    return *control_;
}

std::unique_ptr<SimDesktop::Client> PrivateSession::client(SimDesktop::Role role,
                                                           const std::string &bundleId) const {
    SimDesktop::Client::Options options;
    options.socketPath =
        role == SimDesktop::Role::Control ? server_.controlSocketPath() : server_.socketPath();
    options.role = role;
    options.bundleId = bundleId;
    options.autoStart = false;
    return std::make_unique<SimDesktop::Client>(options);
}

std::unique_ptr<Platform::Simulated::DesktopClient>
PrivateSession::connectDesktop(Platform::Simulated::DesktopClient::Options options) const {
    options.socketPath = server_.socketPath();
    return std::make_unique<Platform::Simulated::DesktopClient>(options);
}

void PrivateSession::stop() {
    // Before the root, and the logs the guards read, are gone.
    if (!std::exchange(checked_, true))
        guards_.check();
    control_.reset();
    server_.stop();
}

} // namespace TestSupport
