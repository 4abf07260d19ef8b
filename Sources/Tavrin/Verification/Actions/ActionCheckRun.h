#pragma once

#include "Domvel/Action.h"
#include "Platform/AXElement.h"
#include "Platform/Desktop.h"
#include "SystemValues/BottomLeftRect.h"
#include "Tavrin/Actions/ActionRunner.h"
#include "Tavrin/Actions/TargetApplication.h"
#include "Tavrin/Keyboard/KeyboardTap.h"
#include "Tavrin/Pointer/MouseGestureTap.h"
#include "Tavrin/Verification/Actions/ActionFixtureFiles.h"
#include "Tavrin/Verification/Actions/MediaKeyCapture.h"

#include <nlohmann/json.hpp>

#include <QCoro/QCoroTask>
#include <QWidget>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace Tavrin {

// What the cases of the action check share: the objects the run owns (its own keyboard and
// mouse-gesture taps, the launcher window, the media capture), the trigger that presses the one
// trigger key through the system's HID stream with one rule installed at a time, the fixture and
// its window once found, and the results gathered so far.
//
// Main thread only; every wait suspends, so the taps and the actions under test run meanwhile.
class ActionCheckRun {
public:
    // F13 with Shift, Control and Option: a key no person presses by chance.
    static constexpr std::uint16_t triggerKeyCode = 105;
    static constexpr std::uint64_t triggerFlags = 0xE0000;
    // An action that acts on a held key is held as a person holds it: this many auto-repeats.
    static constexpr int heldRepeats = 3;
    static constexpr const char *foreignFrontFailure = "前台已切换，停止测试输入";

    ActionCheckRun(Platform::Desktop &desktop, std::filesystem::path folder,
                   std::filesystem::path fixturePath);

    Platform::Desktop &desktop() { return desktop_; }
    const std::filesystem::path &folder() const { return folder_; }
    const std::filesystem::path &fixturePath() const { return fixturePath_; }
    const ActionFixtureFiles &files() const { return files_; }
    KeyboardTap &keyboard() { return *keyboard_; }
    MouseGestureTap &gestures() { return *gestures_; }
    // Replaces the gesture tap, idle until now, by one that tells the check through `outputs`.
    MouseGestureTap &makeGestures(MouseGestureTap::Outputs outputs);
    MediaKeyCapture &media() { return media_; }
    // The executor of the actions the check runs without the keyboard: the gesture's and the
    // single-display probe's.
    ActionRunner &runner() { return *runner_; }

    // The launcher window, key and in front, with the program active.
    void showLauncher();
    void bringLauncherForward();
    void closeLauncher();

    // Installs the trigger rule for the action, presses the trigger key with `repeatCount`
    // auto-repeats and waits for the keyboard tap's report. Throws `ActionFailure` with the
    // action's title and the report (or "未触发") when the action failed or nothing came.
    QCoro::Task<> trigger(Domvel::Action action, std::optional<std::string> resource = std::nullopt,
                          std::optional<std::string> applicationBundleID = std::nullopt, bool hide = false,
                          int repeatCount = 0);
    // Posts one event of the trigger key, only while the program or the fixture is in front.
    void sendKey(bool down, bool repeating);
    // Throws `ActionFailure` "前台已切换，停止测试输入" unless the front application is the
    // program or the fixture: no synthetic input ever reaches another application.
    void requireOwnFront();

    // The fixture application, once the first case found it.
    const std::optional<TargetApplication> &fixture() const { return fixture_; }
    void setFixture(TargetApplication fixture) { fixture_ = std::move(fixture); }
    // The fixture's focused window, taken once; every frame of the run is read from it.
    void takeFixtureWindow();
    SystemValues::BottomLeftRect frame();

    void pass(const std::string &caseName, nlohmann::json further = nlohmann::json::object());
    void record(nlohmann::json result) { results_.push_back(std::move(result)); }
    const nlohmann::json &results() const { return results_; }

private:
    void installRule(Domvel::Action action, std::optional<std::string> resource,
                     std::optional<std::string> applicationBundleID, bool hide);
    QCoro::Task<> awaitReport(Domvel::Action action);

    Platform::Desktop &desktop_;
    std::filesystem::path folder_;
    std::filesystem::path fixturePath_;
    ActionFixtureFiles files_;
    // One runner for the keyboard's actions and the others, as in the program.
    std::shared_ptr<ActionRunner> runner_;
    // The keyboard tap's last report, cleared before every trigger. The tap's action task may end
    // after the run: the report goes through a holder of its own.
    std::shared_ptr<std::optional<std::string>> reportedHolder_ =
        std::make_shared<std::optional<std::string>>();
    std::shared_ptr<KeyboardTap> keyboard_;
    std::shared_ptr<MouseGestureTap> gestures_;
    std::unique_ptr<QWidget> launcher_;
    MediaKeyCapture media_;
    std::optional<TargetApplication> fixture_;
    Platform::AXElementRef window_;
    nlohmann::json results_ = nlohmann::json::array();
};

} // namespace Tavrin
