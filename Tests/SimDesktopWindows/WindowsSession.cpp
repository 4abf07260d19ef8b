#include "WindowsSession.h"

#include "SimDesktop/Protocol/SystemValues.h"

#include <fstream>
#include <stdexcept>
#include <thread>

bool eventually(const std::function<bool()> &probe, std::chrono::milliseconds timeout) {
    auto until = std::chrono::steady_clock::now() + timeout;
    while (!probe()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

WindowsSession::WindowsSession(nlohmann::json config) {
    SimDesktop::ServerProcess::Options options;
    options.serverBinary = SIMDESK_SERVER_BINARY;
    options.config = {{"trust", {{"default", true}, {"entries", nlohmann::json::array()}}},
                      {"tapTimeout", 0.2}};
    options.config.merge_patch(config);
    server_ = std::make_unique<SimDesktop::ServerProcess>(options);
    SimDesktop::Client::Options control;
    control.socketPath = server_->controlSocketPath();
    control.role = SimDesktop::Role::Control;
    control.autoStart = false;
    control_ = std::make_unique<SimDesktop::Client>(control);
    Platform::Simulated::DesktopClient::Options program;
    program.bundleIdentifier = "com.orvane.tavrin.window-tests";
    program.name = "Tavrin";
    program.activationPolicy = Platform::ActivationPolicy::accessory;
    program.socketPath = server_->socketPath();
    program_ = std::make_unique<Platform::Simulated::DesktopClient>(program);
}

WindowsSession::~WindowsSession() {
    program_.reset();
    control_.reset();
    server_->stop();
}

WindowsSession::Fixture WindowsSession::launch(const std::string &bundleId, nlohmann::json setup,
                                               bool activates) {
    const std::string name = "KitFixture" + std::to_string(++launched_);
    auto app = server_->root() / "Applications" / (name + ".app");
    std::filesystem::create_directories(app / "Contents" / "MacOS");
    SimDesktop::PlistValue::Dictionary info = {
        {"CFBundleIdentifier", bundleId}, {"CFBundleExecutable", name}, {"CFBundleName", name}};
    std::ofstream(app / "Contents" / "Info.plist") << SimDesktop::PlistValue(info).toXml();
    std::filesystem::copy_file(SIMDESK_KIT_FIXTURE, app / "Contents" / "MacOS" / name,
                               std::filesystem::copy_options::overwrite_existing);

    Fixture f;
    f.stateFile = server_->root() / "private" / "tmp" / (name + "-state.json");
    setup["state"] = f.stateFile.string();
    auto path = control_->lookupBundle(bundleId);
    if (!path)
        throw std::runtime_error("the desktop does not find " + bundleId);
    SimDesktop::LaunchOptions options;
    options.activates = activates;
    options.arguments = {setup.dump()};
    auto record = control_->launchAndWait(*path, options);
    if (!record)
        throw std::runtime_error("the fixture did not launch");
    f.pid = record->pid;
    const std::size_t expected = setup.value("windows", nlohmann::json::array()).size();
    if (!f.waitFor([&](const nlohmann::json &s) {
            return s.contains("windows") && s["windows"].size() == expected;
        }))
        throw std::runtime_error("the fixture did not publish its windows");
    const nlohmann::json state = f.state();
    for (const auto &[id, w] : state["windows"].items())
        f.windows.push_back(static_cast<std::uint32_t>(std::stoul(id)));
    std::sort(f.windows.begin(), f.windows.end());
    return f;
}

nlohmann::json WindowsSession::Fixture::state() const {
    std::ifstream in(stateFile);
    nlohmann::json j = nlohmann::json::parse(in, nullptr, false);
    return j.is_discarded() ? nlohmann::json::object() : j;
}

bool WindowsSession::Fixture::waitFor(const std::function<bool(const nlohmann::json &)> &probe,
                                      std::chrono::milliseconds timeout) const {
    return eventually([&] { return probe(state()); }, timeout);
}

nlohmann::json WindowsSession::Fixture::frameHistory(std::uint32_t window) const {
    auto s = state();
    auto key = std::to_string(window);
    if (!s.contains("windows") || !s["windows"].contains(key))
        return nlohmann::json::array();
    return s["windows"][key]["frameHistory"];
}
