#pragma once

#include "VerificationSession.h"

#include <filesystem>
#include <map>
#include <string>
#include <vector>

// The settings-window check as a person starts it: the session's Tavrin.app with `--verify` and
// its options, in isolated mode, after a complete normal start.
class SettingsWindowCheck : public VerificationSession {
protected:
    nlohmann::json sessionConfiguration() const override {
        return TestSupport::PrivateSession::withRoomForTheProgramWindow(
            VerificationSession::sessionConfiguration());
    }
    std::filesystem::path temporary() const { return output().parent_path() / "verify-tmp"; }
    TestSupport::SessionProcess &startCheck(std::vector<std::string> options,
                                            std::map<std::string, std::string> environment = {}) {
        std::filesystem::create_directories(temporary());
        environment.emplace("TMPDIR", temporary().string());
        options.insert(options.begin(), "--verify");
        return start(inRoot("Applications/Tavrin.app/Contents/MacOS/Tavrin"), options, environment);
    }
    Outcome runCheck(std::vector<std::string> options, std::map<std::string, std::string> environment = {}) {
        return finish(startCheck(std::move(options), std::move(environment)));
    }
    Outcome runInOutput(std::vector<std::string> options,
                        std::map<std::string, std::string> environment = {}) {
        environment.emplace("TAVRIN_VERIFY_OUT", output().string());
        return runCheck(std::move(options), std::move(environment));
    }
    // The lines a check prints for the pictures it wrote, in order.
    static std::vector<std::string> screenshotLines(const std::string &folder,
                                                    const std::vector<std::string> &names) {
        std::vector<std::string> lines;
        for (const auto &name : names)
            lines.push_back("SCREENSHOT: " + folder + "/" + name);
        return lines;
    }
};
