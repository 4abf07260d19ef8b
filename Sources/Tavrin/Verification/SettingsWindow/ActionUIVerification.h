#pragma once

#include "Domvel/Action.h"
#include "LunketCore/MappingRule.h"
#include "Platform/Desktop.h"
#include "Tavrin/Verification/SettingsWindow/EditorCheckRun.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <cstdint>
#include <filesystem>
#include <memory>

namespace Tavrin {

class InputModel;

// `--verify --verify-action-ui`: four keyboard rules, each bound to another action, saved through
// the real rule editor sheet by its own default button (Return, as a person presses it), carried
// through the configuration document and back unchanged; then the mouse-gesture and trackpad
// editors photographed on an action of their kind. The verdict is the result line and
// "ui-result.txt"; the process always ends the ordinary way with status 0.
//
// Main thread only: one task whose pauses suspend, so sheets appear and close between the steps.
class ActionUIVerification {
public:
    static constexpr const char *passLine = "ACTION UI VERIFY PASS";
    static constexpr const char *failurePrefix = "ACTION UI VERIFY FAILED: ";
    static constexpr const char *resultFile = "ui-result.txt";
    static constexpr const char *passedText =
        "passed: native keyboard Save, four actions persisted and reloaded, all three editors captured";
    // The examples' note, which the rule list's search finds them by.
    static constexpr const char *exampleNote = "动作示例 · 默认关闭";

    struct Example {
        Domvel::Action action;
        const char *name;
        std::uint16_t keyCode;
        const char *keyLabel;
    };
    static const Example examples[4];

    // Starts the check as one task and returns at once; the task ends the process.
    static void run(QWidget &window, InputModel &input, Platform::Desktop &desktop);

    // The disabled rule an example is saved as: Shift-Control-Option and its key, the action with
    // what it needs (the Finder for opening an application).
    static LunketCore::MappingRule rule(const Example &example, Platform::Desktop &desktop);

private:
    static QCoro::Task<> perform(std::shared_ptr<EditorCheckRun> run);
    static QCoro::Task<> saveExample(EditorCheckRun &run, const Example &example);
    static void reloadProof(EditorCheckRun &run);
    static QCoro::Task<> mouseEditor(EditorCheckRun &run);
    static QCoro::Task<> trackpadEditor(EditorCheckRun &run);
    // Return goes wherever the front is: it is posted only while the program itself is in front.
    static void pressReturn(EditorCheckRun &run, const LunketCore::MappingRule &rule);
};

} // namespace Tavrin
