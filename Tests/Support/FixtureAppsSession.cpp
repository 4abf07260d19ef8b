/*
 * Connects the test to a simulated desktop session as an application of its own, launches fixtures
 * there and reads the JSON they leave behind. The base set-up has to run first, since the output
 * folder lies under its root and the connection comes from its session. Launches and process
 * queries all go through that one connection, while results travel as files that are polled until
 * a condition holds.
 */
#include "Support/FixtureAppsSession.h"

#include "Support/WaitFor.h"

#include "SimDesktop/Client/Client.h"

#include <fstream>
#include <sstream>

namespace TestSupport {

void FixtureAppsSession::SetUp() {
    SimDesktopSession::SetUp();
    output_ = root() / "private" / "tmp" / "verify";
    std::filesystem::create_directories(output_);
    const auto options = programOptions();
    watchTapsOf(options.bundleIdentifier);
    program_ = session().connectDesktop(options);
}

Platform::Simulated::DesktopClient::Options FixtureAppsSession::programOptions() const {
    Platform::Simulated::DesktopClient::Options options;
    options.bundleIdentifier = "com.orvane.tavrin.fixture-tests";
    options.name = "Tavrin";
    options.activationPolicy = Platform::ActivationPolicy::accessory;
    return options;
}

void FixtureAppsSession::TearDown() {
    program_.reset();
    SimDesktopSession::TearDown();
}

pid_t FixtureAppsSession::launch(std::string_view bundleIdentifier, bool activates, bool newInstance,
                                 const std::vector<std::string> &arguments) {
    auto path = program_->client().lookupBundle(std::string(bundleIdentifier));
    if (!path)
        throw std::runtime_error("no bundle " + std::string(bundleIdentifier) + " in the session");
    SimDesktop::LaunchOptions options;
    options.activates = activates;
    options.createsNewInstance = newInstance;
    options.arguments = arguments;
    auto app = program_->client().launchAndWait(*path, options);
    if (!app)
        throw std::runtime_error("the desktop launched nothing for " + std::string(bundleIdentifier));
    return app->pid;
}

pid_t FixtureAppsSession::frontPid() {
    auto front = program_->client().frontApp();
    // 0 stands for no front application.
    return front ? front->pid : 0;
}

bool FixtureAppsSession::running(pid_t pid) {
    auto app = program_->client().app(pid);
    // A pid the desktop does not know counts as not running, like a terminated one.
    return app && !app->terminated;
}

nlohmann::json FixtureAppsSession::read(const std::string &name) const {
    std::ifstream in(output_ / name);
    // With exceptions off, a missing, empty or half-written file parses to a discarded value,
    // which is no object and so becomes {}.
    auto j = nlohmann::json::parse(in, nullptr, false);
    return j.is_object() ? j : nlohmann::json::object();
}

bool FixtureAppsSession::waitForOutput(const std::string &name,
                                       const std::function<bool(const nlohmann::json &)> &probe) {
    // Nothing is asked of a file the fixture has not yet published: the probes index its keys.
    return waitFor([&] {
        const auto content = read(name);
        return !content.empty() && probe(content);
    });
}

void FixtureAppsSession::writeAtomically(const std::string &name, const std::string &content) const {
    const auto staged = output_ / (name + ".staged");
    // The unnamed stream is flushed and closed at the end of this statement, so the rename below
    // publishes the whole content.
    std::ofstream(staged, std::ios::binary) << content;
    std::filesystem::rename(staged, output_ / name);
}

} // namespace TestSupport
