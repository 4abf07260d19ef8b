#pragma once

#include "Support/PrivateSession.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// A private session for the window tests: the program's side of the desktop (registered as an
// accessory app, so it never takes the front), and kit fixtures launched by bundle identifier.
class WindowsSession : public TestSupport::PrivateSession {
public:
    struct Fixture {
        pid_t pid = 0;
        std::filesystem::path stateFile;
        std::vector<std::uint32_t> windows; // in the order the setup lists them
        nlohmann::json state() const;
        // Reads the state until `probe(state())` holds; false after `timeout`.
        bool waitForState(const std::function<bool(const nlohmann::json &)> &probe,
                          std::chrono::milliseconds timeout = std::chrono::seconds(30)) const;
        // The recorded frame history of one window, as [x, y, w, h] arrays.
        nlohmann::json frameHistory(std::uint32_t window) const;
        // The last frame of that history; null while there is none.
        nlohmann::json lastFrame(std::uint32_t window) const;
    };

    // `config` is merged over the default settings.
    explicit WindowsSession(const nlohmann::json &config = nlohmann::json::object());

    Platform::Simulated::DesktopClient &program() { return *program_; }

    // Installs the kit fixture as Applications/<name>.app under `bundleId` and launches it by that
    // identifier with `setup` (see the fixture), waiting until it has launched.
    Fixture launch(const std::string &bundleId, nlohmann::json setup, bool activates = true);

private:
    std::unique_ptr<Platform::Simulated::DesktopClient> program_;
    int launched_ = 0;
};
