#pragma once

#include "Support/CommandLoopSession.h"

#include "Platform/SimDesktop/ClientAccessibility.h"
#include "Platform/SimDesktop/DesktopClient.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// Qt programs on the simdesktop platform (the small fixture program) inside a private session,
// driven through their input, the control commands and, as a second process would, the window
// list and Accessibility.
class QtPlugin : public TestSupport::CommandLoopSession {
protected:
    TestSupport::SessionProcess &launch() { return launchFixture(SIMDESK_QT_FIXTURE); }
    // The geometries the fixture's log records, each run of equal ones counted once.
    static std::vector<Json> geometryChanges(const Json &state) {
        std::vector<Json> seen;
        for (const auto &e : state["log"])
            if (e.contains("geometry") && (seen.empty() || seen.back() != e["geometry"]))
                seen.push_back(e["geometry"]);
        return seen;
    }
    void key(const std::vector<std::string> &argv) {
        auto full = argv;
        full.insert(full.begin(), "key");
        control(full);
    }

    // This test process as another application of the session.
    Platform::Simulated::DesktopClient &observer() {
        if (!observer_) {
            // In the background, so it never takes the front from the program under test.
            Platform::Simulated::DesktopClient::Options options;
            options.bundleIdentifier = "com.test.observer";
            options.activationPolicy = Platform::ActivationPolicy::prohibited;
            options.socketPath = server().socketPath();
            observer_ = std::make_unique<Platform::Simulated::DesktopClient>(options);
        }
        return *observer_;
    }
    // The Accessibility element of window `number` of `pid`, as AXWindows lists it.
    Platform::AXElementRef elementOf(pid_t pid, std::uint32_t number) {
        Platform::AXValue value;
        auto app = observer().accessibility()->applicationElement(pid);
        if (app->copyAttribute("AXWindows", value) != Platform::AXError::success)
            return nullptr;
        if (auto *items = std::get_if<std::vector<Platform::AXElementRef>>(&value))
            for (const auto &e : *items)
                if (auto *c = dynamic_cast<Platform::Simulated::ClientAXElement *>(e.get());
                    c && c->windowNumber() == number)
                    return e;
        return nullptr;
    }

    static Json frame(int x, int y, int w, int h) { return {x, y, w, h}; }

    void TearDown() override {
        observer_.reset();
        TestSupport::SimDesktopSession::TearDown();
    }

private:
    std::unique_ptr<Platform::Simulated::DesktopClient> observer_;
};
