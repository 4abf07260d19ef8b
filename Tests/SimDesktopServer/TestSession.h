#pragma once

#include "FixtureProcess.h"

#include "Support/PrivateSession.h"

#include <memory>

// A private session for one test with the delivery log on, and fixture processes.
class TestSession : public TestSupport::PrivateSession {
public:
    // `config` is merged over the default settings.
    explicit TestSession(const nlohmann::json &config = nlohmann::json::object());

    std::unique_ptr<FixtureProcess> fixture(const std::vector<std::string> &arguments = {});
    // A fixture registered as an app with one window at the given CG frame.
    std::unique_ptr<FixtureProcess> app(const std::string &bundleId, double x = 100, double y = 100,
                                        double w = 400, double h = 300);
    // A connection of our own to the session's app socket, greeted as an application, with room to
    // send a frame of any size; -1 when none is made. The caller closes it.
    int rawConnection();
    // Appends lines of the category "filler" to the session log until it has grown by `bytes`.
    void growLog(std::size_t bytes);
};
