#pragma once

#include "Support/SimDesktopSession.h"
#include "Support/ToolRun.h"
#include "Support/WaitFor.h"

#include "SimDesktop/Client/Tap.h"

#include <poll.h>

#include <functional>
#include <string>
#include <vector>

// A private session whose tools are run the way the program runs them: by their path in the root,
// with the session's environment.
class SystemToolSession : public TestSupport::SimDesktopSession {
protected:
    nlohmann::json sessionConfiguration() const override {
        nlohmann::json config = SimDesktopSession::sessionConfiguration();
        config["displays"] = nlohmann::json::array(
            {{{"frame", {0, 0, 1440, 900}},
              {"builtIn", true},
              {"uuid", "37D8832A-2D66-02CA-B9F7-8F30A301B230"}},
             {{"frame", {1440, 0, 1920, 1080}}, {"uuid", "A1B2C3D4-0000-1111-2222-333344445555"}},
             {{"frame", {3360, 0, 1920, 1080}}, {"uuid", "B1B2C3D4-0000-1111-2222-333344445555"}}});
        return config;
    }

    TestSupport::ToolResult tool(const std::string &below, const std::vector<std::string> &arguments) {
        auto env = sessionEnvironment();
        std::map<std::string, std::string> extra;
        for (const auto &entry : env) {
            const auto split = entry.find('=');
            extra[entry.substr(0, split)] = entry.substr(split + 1);
        }
        return TestSupport::runTool((root() / below).string(), arguments, extra);
    }
    TestSupport::ToolResult hidutil(const std::vector<std::string> &arguments) {
        return tool("usr/bin/hidutil", arguments);
    }

    // Runs the tap's callbacks on this thread until `enough` holds, for up to 5 s.
    static bool dispatchUntil(SimDesktop::Tap &tap, const std::function<bool()> &enough) {
        pollfd p{tap.fd(), POLLIN, 0};
        return TestSupport::waitFor([&] {
            if (::poll(&p, 1, 0) > 0)
                tap.dispatch();
            return enough();
        });
    }
};
