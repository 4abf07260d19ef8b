#pragma once

#include "Platform/Fakes/FakeDesktop.h"
#include "Tavrin/Shell/InputModel.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

// The coordinator over the in-process fakes, with the system key mapping behind a scripted
// `hidutil` that knows one fact: whether Caps Lock is Control.
class ShellFixture : public ::testing::Test {
protected:
    struct Hidutil {
        bool remapped = false;
        bool failGets = false;
        int runs = 0;
        int sets = 0;
        QCoro::Task<std::string> run(std::vector<std::string> arguments);
    };

    PlatformFakes::FakeDesktop desktop;
    Hidutil hidutil;
    std::vector<std::string> standardError;

    Tavrin::InputModel::Options options();
    // A model whose configuration folder answered its first read (and took its first write).
    std::unique_ptr<Tavrin::InputModel> makeModel(std::vector<std::string> arguments = {"Tavrin"});
    std::unique_ptr<Tavrin::InputModel> makeModel(Tavrin::InputModel::Options given);
    // Waits until the configuration folder of every model still alive took what it was given.
    void settleStorage();
    std::filesystem::path dataFolder() { return desktop.paths().applicationSupport() / "Tavrin"; }
    // Valid taps of this process at one point.
    int taps(SystemValues::TapPoint point);
    // The wheel tap is the one session-level tap.
    bool wheelInstalled() { return taps(SystemValues::TapPoint::Session) == 1; }
    bool keyboardInstalled() { return taps(SystemValues::TapPoint::HID) == 1; }

private:
    std::unique_ptr<Tavrin::InputModel> settled(std::unique_ptr<Tavrin::InputModel> model);

    std::vector<QPointer<Tavrin::InputModel>> models_;
};
