#pragma once

#include "Tavrin/Actions/ActionRunner.h"

#include "Platform/Fakes/FakeDesktop.h"

#include <gtest/gtest.h>

// A runner on the fake desktop, aimed at one application that is in front.
class RunnerFixture : public ::testing::Test {
protected:
    static constexpr pid_t targetPid = 501;

    PlatformFakes::FakeDesktop desktop;
    std::shared_ptr<PlatformFakes::FakeApplication> target = desktop.workspace().addApplication(
        PlatformFakes::FakeApplication::Setup::of(targetPid, "com.example.target"));
    Tavrin::ActionRunner runner{desktop};

    void SetUp() override { desktop.workspace().setFrontmost(target); }
};
