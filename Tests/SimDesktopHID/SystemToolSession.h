#pragma once

#include "SimDesktop/Harness/SimDesktopSession.h"
#include "SimDesktopTools/ToolProcess.h"

#include <string>
#include <vector>

// A private session whose tools are run the way the program runs them: by their path in the root,
// with the session's environment.
class SystemToolSession : public SimDesktop::SimDesktopSession {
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

    SimDesktopTools::ToolResult tool(const std::string &below, const std::vector<std::string> &arguments) {
        auto env = sessionEnvironment();
        std::map<std::string, std::string> extra;
        for (const auto &entry : env) {
            const auto split = entry.find('=');
            extra[entry.substr(0, split)] = entry.substr(split + 1);
        }
        return SimDesktopTools::runTool((root() / below).string(), arguments, extra);
    }
    SimDesktopTools::ToolResult hidutil(const std::vector<std::string> &arguments) {
        return tool("usr/bin/hidutil", arguments);
    }
};
