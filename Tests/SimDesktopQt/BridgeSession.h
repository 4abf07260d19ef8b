#pragma once

#include "SimDesktop/Harness/SimDesktopSession.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <thread>

// The bridge fixture (a Qt program on the simdesktop platform) inside a private session, driven by
// its commands and the session's control commands.
class BridgeSession : public SimDesktop::SimDesktopSession {
protected:
    using Json = nlohmann::json;

    SimDesktop::SessionProcess &launch() {
        auto &p = start(SIMDESK_QT_BRIDGE_FIXTURE);
        if (!p.readLine(std::chrono::seconds(10)))
            ADD_FAILURE() << "the fixture did not start: " << p.standardError();
        return p;
    }
    static Json ask(SimDesktop::SessionProcess &p, const Json &command) {
        return Json::parse(p.ask(command.dump()));
    }
    static Json state(SimDesktop::SessionProcess &p) {
        ask(p, {{"cmd", "sync"}});
        return ask(p, {{"cmd", "state"}});
    }
    // Polls the fixture's state until `probe` holds.
    static bool until(SimDesktop::SessionProcess &p, const std::function<bool(const Json &)> &probe) {
        for (int i = 0; i < 200; ++i) {
            if (probe(state(p)))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
};
