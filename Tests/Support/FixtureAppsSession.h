#pragma once

#include "Support/SimDesktopSession.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace TestSupport {

// A private session with the fixture applications (the bundles the server installs in every
// root) launched by identifier, a verification output folder, and the program's side of the
// desktop as an accessory application (it never takes the front from a fixture).
class FixtureAppsSession : public SimDesktopSession {
protected:
    void SetUp() override;
    void TearDown() override;

    // How the program's side connects: an accessory application of its own identity.
    virtual Platform::Simulated::DesktopClient::Options programOptions() const;
    Platform::Simulated::DesktopClient &program() { return *program_; }
    const std::filesystem::path &output() const { return output_; }
    std::filesystem::path inRoot(std::string_view below) const { return root() / std::string(below); }

    // Launches by bundle identifier as the workspace does; the pid once it has finished launching.
    pid_t launch(std::string_view bundleIdentifier, bool activates = true, bool newInstance = false,
                 const std::vector<std::string> &arguments = {});
    pid_t frontPid();
    bool running(pid_t pid);

    // The JSON object in a file of the output folder; an empty object while there is none.
    nlohmann::json read(const std::string &name) const;
    // Reads the file until `probe` holds for it; `probe` only sees a published file.
    bool waitForOutput(const std::string &name, const std::function<bool(const nlohmann::json &)> &probe);
    // As the checks write their files: a temporary file renamed into place.
    void writeAtomically(const std::string &name, const std::string &content) const;

private:
    std::unique_ptr<Platform::Simulated::DesktopClient> program_;
    std::filesystem::path output_;
};

} // namespace TestSupport
