#pragma once

#include "LunketCore/MappingRule.h"
#include "Platform/AXElement.h"
#include "Platform/Desktop.h"
#include "Tavrin/Verification/SettingsWindow/EditorCheckRun.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <filesystem>
#include <memory>
#include <span>
#include <string>

namespace Tavrin {

class InputModel;

// `--verify --verify-double-press-ui`: the bare Fn key recorded by a real shortcut recorder, a
// single-press rule and a double-press rule on it saved side by side (the double-press one by the
// rule editor sheet's own Save button, pressed through Accessibility), and both surviving the
// configuration document. Ends with the PASS line and status 0, or the failure line and status 1.
//
// Main thread only: one task whose pauses suspend.
class DoublePressUIVerification {
public:
    static constexpr const char *errorDomain = "Tavrin.DoublePressVerification";
    static constexpr const char *passLine =
        "PASS: native Fn recording; single and double Fn coexist; Return target and configuration round trip";
    static constexpr const char *failurePrefix = "FAIL: ";
    // Below this depth under the application element nothing is searched.
    static constexpr int deepestSearch = 23;

    // Starts the check as one task and returns at once; the task ends the process.
    static void run(QWidget &window, InputModel &input, Platform::Desktop &desktop);

    // Depth first in child order, the first element whose identifier equals `identifier`.
    static Platform::AXElementRef findElement(const Platform::AXElementRef &element,
                                              const std::string &identifier, int depth);

    // A single-press rule and a double-press rule with these ids are both among `rules`.
    static bool bothPresent(std::span<const LunketCore::MappingRule> rules, const Base::Uuid &single,
                            const Base::Uuid &doubled);

private:
    static QCoro::Task<> perform(std::shared_ptr<EditorCheckRun> run);
    static QCoro::Task<LunketCore::Shortcut> recordFunctionKey(EditorCheckRun &run);
    static QCoro::Task<> pressSave(EditorCheckRun &run);
};

} // namespace Tavrin
