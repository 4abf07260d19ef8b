#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>
#include <string>

namespace Tavrin {

class InputModel;

// `--verify-app-shortcuts`, run at the end of a normal start: two key equivalents of the main menu
// on the running program. Command-W closes the main window without quitting, and Command-, brings
// it back on the settings page. The keys are offered to the main menu directly, so no event tap
// and no Accessibility permission are involved. Writes no files.
//
// Main thread only: three delayed main-queue steps between the program's own event handling.
class ApplicationShortcutVerification : public std::enable_shared_from_this<ApplicationShortcutVerification> {
public:
    static constexpr const char *passLine =
        "APP SHORTCUT VERIFY PASS: Command-W closes the window without quitting; Command-, opens settings";
    static constexpr const char *failurePrefix = "APP SHORTCUT VERIFY FAIL: ";
    static constexpr int firstStepMilliseconds = 400;
    static constexpr int stepMilliseconds = 250;

    // Schedules the first step and returns. `mainWindow` holds the main menu's key equivalents (every
    // item of the main menu is also one of its actions); `input` answers which page is shown.
    static void run(QWidget &mainWindow, InputModel &input);

    // The application's visible windows with a title bar; menus, the status item and borderless
    // overlays never count.
    static int visibleWindows();
    // Offers Command + `key` to the main menu as a key equivalent; whether an enabled item took it.
    static bool send(QWidget &mainWindow, const std::string &key);

private:
    ApplicationShortcutVerification(QWidget &mainWindow, InputModel &input);

    // The check is held by its next step's timer, and by nothing once the verdict is given.
    static void after(int milliseconds, std::shared_ptr<ApplicationShortcutVerification> check,
                      void (ApplicationShortcutVerification::*step)());
    // 0.4 s after the start, then 0.25 s apart.
    void closeStep();
    void settingsStep();
    void verdictStep();

    bool settingsSelected() const;
    // Stops input the orderly way (Caps Lock given back), then ends with status 1.
    [[noreturn]] void fail(const std::string &message);

    QPointer<QWidget> window_;
    QPointer<InputModel> input_;
};

} // namespace Tavrin
