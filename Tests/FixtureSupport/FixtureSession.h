#pragma once

// A private session driving one of the Qt test fixtures through its command loop
// (FixtureSupport/CommandLoop.h) and the session's control commands.

#include "SimDesktop/Harness/SimDesktopSession.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

namespace FixtureSupport {

class FixtureSession : public SimDesktop::SimDesktopSession {
protected:
    using Json = nlohmann::json;

    // Starts `program` and waits for its "ready" line.
    SimDesktop::SessionProcess &launchFixture(const std::string &program) {
        auto &p = start(program);
        if (!p.readLine(std::chrono::seconds(10)))
            ADD_FAILURE() << "the fixture did not start: " << p.standardError();
        return p;
    }
    static Json ask(SimDesktop::SessionProcess &p, const Json &command) {
        return Json::parse(p.ask(command.dump()));
    }
    // The fixture's state once everything sent before has reached it.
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
    // The server's record of one window, or null.
    Json windowRecord(std::uint32_t window) {
        for (const auto &w : control({"window", "list"}))
            if (w["windowId"] == window)
                return w;
        return nullptr;
    }
};

} // namespace FixtureSupport
