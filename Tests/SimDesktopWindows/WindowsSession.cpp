/*
 * Prepares window tests on a simulated desktop: one client stands for the program, and fixture
 * apps report their windows through a JSON state file. launch installs a bundle, starts it and
 * blocks until the file lists as many windows as the setup asked for. The Fixture methods read
 * that file afresh on each call, so they follow the running app.
 */
#include "WindowsSession.h"

#include "SimDesktop/Protocol/SystemValues.h"
#include "Support/WaitFor.h"

#include <fstream>
#include <stdexcept>

namespace {

// merge_patch merges nested objects key by key, replaces an array whole, and removes a default key
// that config sets to null.
nlohmann::json withDefaults(const nlohmann::json &config) {
    auto merged = TestSupport::PrivateSession::defaultConfiguration();
    merged.merge_patch(config);
    return merged;
}

} // namespace

WindowsSession::WindowsSession(const nlohmann::json &config) : PrivateSession(withDefaults(config)) {
    Platform::Simulated::DesktopClient::Options program;
    program.bundleIdentifier = "com.orvane.tavrin.window-tests";
    program.name = "Tavrin";
    program.activationPolicy = Platform::ActivationPolicy::accessory;
    program_ = connectDesktop(program);
}

WindowsSession::Fixture WindowsSession::launch(const std::string &bundleId, nlohmann::json setup,
                                               bool activates) {
    // The counter keeps bundles and state files apart within a session, even under one bundle
    // identifier: KitFixture1, then KitFixture2.
    const std::string name = "KitFixture" + std::to_string(++launched_);
    auto app = root() / "Applications" / (name + ".app");
    std::filesystem::create_directories(app / "Contents" / "MacOS");
    SimDesktop::PlistValue::Dictionary info = {
        {"CFBundleIdentifier", bundleId}, {"CFBundleExecutable", name}, {"CFBundleName", name}};
    // The stream is a temporary, so the file is closed when this statement ends, before the bundle
    // is looked up.
    std::ofstream(app / "Contents" / "Info.plist") << SimDesktop::PlistValue(info).toXml();
    std::filesystem::copy_file(SIMDESK_KIT_FIXTURE, app / "Contents" / "MacOS" / name,
                               std::filesystem::copy_options::overwrite_existing);

    Fixture f;
    f.stateFile = root() / "private" / "tmp" / (name + "-state.json");
    setup["state"] = f.stateFile.string();
    auto path = control().lookupBundle(bundleId);
    if (!path)
        throw std::runtime_error("the desktop does not find " + bundleId);
    SimDesktop::LaunchOptions options;
    options.activates = activates;
    options.arguments = {setup.dump()};
    auto record = control().launchAndWait(*path, options);
    if (!record)
        throw std::runtime_error("the fixture did not launch");
    f.pid = record->pid;
    const std::size_t expected = setup.value("windows", nlohmann::json::array()).size();
    if (!f.waitForState([&](const nlohmann::json &s) {
            return s.contains("windows") && s["windows"].size() == expected;
        }))
        throw std::runtime_error("the fixture did not publish its windows");
    const nlohmann::json state = f.state();
    // The keys are window ids as decimal text, which the JSON object orders as strings, "10"
    // before "9"; converting and sorting them gives numeric order.
    for (const auto &[id, w] : state["windows"].items())
        f.windows.push_back(static_cast<std::uint32_t>(std::stoul(id)));
    std::sort(f.windows.begin(), f.windows.end());
    return f;
}

nlohmann::json WindowsSession::Fixture::state() const {
    std::ifstream in(stateFile);
    // With exceptions off, a missing or half-written file parses to a discarded value and becomes
    // an empty object, which waitForState takes as not yet published.
    nlohmann::json j = nlohmann::json::parse(in, nullptr, false);
    return j.is_discarded() ? nlohmann::json::object() : j;
}

bool WindowsSession::Fixture::waitForState(const std::function<bool(const nlohmann::json &)> &probe,
                                           std::chrono::milliseconds timeout) const {
    // Nothing is asked of a state the fixture has not yet published: the probes index its keys.
    return TestSupport::waitFor(
        [&] {
            const auto current = state();
            return !current.empty() && probe(current);
        },
        timeout);
}

nlohmann::json WindowsSession::Fixture::frameHistory(std::uint32_t window) const {
    auto s = state();
    auto key = std::to_string(window);
    if (!s.contains("windows") || !s["windows"].contains(key))
        return nlohmann::json::array();
    return s["windows"][key]["frameHistory"];
}

nlohmann::json WindowsSession::Fixture::lastFrame(std::uint32_t window) const {
    const auto history = frameHistory(window);
    return history.empty() ? nlohmann::json() : history.back();
}
