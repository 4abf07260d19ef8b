#pragma once

#include "Platform/Fakes/FakeDesktop.h"
#include "VontrelCore/ApplicationSwitcherPresenting.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace SwitcherTesting {

// A presenter that writes what it was asked as lines: "show Safari,[Notes],Stocks icons 2",
// "update Safari,Notes,[Stocks]", "icons 3", "hide".
class RecordingPanel : public VontrelCore::ApplicationSwitcherPresenting {
public:
    VontrelCore::PanelModel &model() override { return model_; }
    void show(const VontrelCore::SwitchSession &session, const VontrelCore::IconMap &icons) override;
    void update(const VontrelCore::SwitchSession &session) override;
    void update(const VontrelCore::IconMap &icons) override;
    void hide() override;
    std::int64_t windowNumber() const override { return window; }

    // The lines since the last call.
    std::vector<std::string> take();
    const std::vector<std::string> &lines() const { return calls_; }
    VontrelCore::IconMap icons;
    std::int64_t window = 0;

private:
    static std::string tiles(const VontrelCore::SwitchSession &session);

    VontrelCore::PanelModel model_;
    std::vector<std::string> calls_;
};

// The fake desktop with regular applications that each show one window through Accessibility.
class SwitcherTest : public ::testing::Test {
public:
    PlatformFakes::FakeDesktop desktop;
    RecordingPanel panel;

    std::shared_ptr<PlatformFakes::FakeApplication> addApp(pid_t pid, const std::string &name,
                                                           bool withBundle = true);
    // Runs the fake desktop's queue and the Qt loop for `milliseconds` (timers, queued calls, the
    // restorer's deliveries).
    void run(int milliseconds = 0);
    // Runs them until the panel was asked `line` (icons come from the file worker), then takes
    // what it was asked; what there is after a bound only a stuck worker reaches.
    std::vector<std::string> takeThrough(const std::string &line);
};

} // namespace SwitcherTesting
