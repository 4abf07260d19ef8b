#pragma once

#include "Platform/SimDesktop/DesktopClient.h"

#include "SimDesktop/Client/Client.h"
#include "SimDesktop/Client/ServerProcess.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// A private session for the window tests: the server in a temporary root (every process trusted),
// a control connection, the program's side of the desktop (registered as an accessory app, so it
// never takes the front), and kit fixtures launched by bundle identifier.
class WindowsSession {
public:
    struct Fixture {
        pid_t pid = 0;
        std::filesystem::path stateFile;
        std::vector<std::uint32_t> windows; // in the order the setup lists them
        nlohmann::json state() const;
        // Waits until `probe(state())` holds; false after `timeout`.
        bool waitFor(const std::function<bool(const nlohmann::json &)> &probe,
                     std::chrono::milliseconds timeout = std::chrono::milliseconds(3000)) const;
        // The recorded frame history of one window, as [x, y, w, h] arrays.
        nlohmann::json frameHistory(std::uint32_t window) const;
    };

    explicit WindowsSession(nlohmann::json config = nlohmann::json::object());
    ~WindowsSession();

    SimDesktop::ServerProcess &server() { return *server_; }
    nlohmann::json run(const std::vector<std::string> &argv) { return control_->control(argv); }
    Platform::Simulated::DesktopClient &program() { return *program_; }

    // Installs the kit fixture as Applications/<name>.app under `bundleId` and launches it by that
    // identifier with `setup` (see the fixture), waiting until it has launched.
    Fixture launch(const std::string &bundleId, nlohmann::json setup, bool activates = true);

private:
    std::unique_ptr<SimDesktop::ServerProcess> server_;
    std::unique_ptr<SimDesktop::Client> control_;
    std::unique_ptr<Platform::Simulated::DesktopClient> program_;
    int launched_ = 0;
};

// Polls `probe` every 5 ms until it holds; false after `timeout`.
bool eventually(const std::function<bool()> &probe,
                std::chrono::milliseconds timeout = std::chrono::milliseconds(3000));
