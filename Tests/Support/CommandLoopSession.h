#pragma once

// A private session driving the Qt test programs that serve the command loop
// (Support/CommandLoop.h), and the session's control commands.

#include "Support/SimDesktopSession.h"
#include "Support/WaitFor.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace TestSupport {

class CommandLoopSession : public SimDesktopSession {
protected:
    using Json = nlohmann::json;

    // Starts `program` and waits for its "ready" line.
    SessionProcess &launchFixture(const std::string &program) {
        auto &p = start(program);
        if (!p.readLine(programTimeout))
            ADD_FAILURE() << "the fixture did not start: " << p.standardError();
        return p;
    }
    static Json ask(SessionProcess &p, const Json &command) { return Json::parse(p.ask(command.dump())); }
    // The fixture's state once everything sent before has reached it.
    static Json state(SessionProcess &p) {
        ask(p, {{"cmd", "sync"}});
        return ask(p, {{"cmd", "state"}});
    }
    // Asks the fixture's state until `probe` holds.
    static bool waitForState(SessionProcess &p, const std::function<bool(const Json &)> &probe,
                             std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
        return waitFor([&] { return probe(state(p)); }, timeout, std::chrono::milliseconds(10));
    }
    // The server's record of one window, or null.
    Json windowRecord(std::uint32_t window) {
        for (const auto &w : control({"window", "list"}))
            if (w["windowId"] == window)
                return w;
        return nullptr;
    }
};

} // namespace TestSupport
