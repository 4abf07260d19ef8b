/*
 * Drives the main menu through timed steps: after the first, each one checks what the previous key
 * did before going on, and the gaps let the event loop carry out the close and the reopening. A
 * failed check ends in fail, which does not return, so the steps need no early exits. Between
 * steps the object is owned by nothing but the shared pointer held in the pending timer.
 */
#include "Tavrin/Verification/Input/ApplicationShortcutVerification.h"

#include "Tavrin/Shell/InputModel.h"
#include "Tavrin/Verification/VerificationEnding.h"

#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QTimer>

#include <memory>

namespace Tavrin {

ApplicationShortcutVerification::ApplicationShortcutVerification(QWidget &mainWindow, InputModel &input)
    : window_(&mainWindow), input_(&input) {}

void ApplicationShortcutVerification::run(QWidget &mainWindow, InputModel &input) {
    std::shared_ptr<ApplicationShortcutVerification> check(
        new ApplicationShortcutVerification(mainWindow, input));
    after(firstStepMilliseconds, check, &ApplicationShortcutVerification::closeStep);
}

void ApplicationShortcutVerification::after(int milliseconds,
                                            std::shared_ptr<ApplicationShortcutVerification> check,
                                            void (ApplicationShortcutVerification::*step)()) {
    // The copied shared pointer keeps the check alive until the timer has fired. The application
    // object as context makes the step run on its thread and cancels it if the application is
    // destroyed first.
    QTimer::singleShot(milliseconds, QCoreApplication::instance(), [check, step] { ((*check).*step)(); });
}

int ApplicationShortcutVerification::visibleWindows() {
    int count = 0;
    for (const auto *widget : QApplication::topLevelWidgets()) {
        const auto type = widget->windowType();
        // windowType returns the masked type bits, so popups, tool windows and splash screens
        // equal neither value.
        const bool titled = (type == Qt::Window || type == Qt::Dialog) &&
                            !widget->windowFlags().testFlag(Qt::FramelessWindowHint);
        count += titled && widget->isVisible();
    }
    return count;
}

bool ApplicationShortcutVerification::send(QWidget &mainWindow, const std::string &key) {
    // Qt maps Ctrl in a key sequence to the Command key on macOS, so "w" matches an action whose
    // shortcut is Command-W.
    const QKeySequence equivalent(QStringLiteral("Ctrl+") + QString::fromStdString(key));
    for (auto *item : mainWindow.actions())
        if (item->isEnabled() && item->shortcut() == equivalent) {
            item->trigger();
            return true;
        }
    return false;
}

void ApplicationShortcutVerification::closeStep() {
    // Without a visible window at the start, the count of zero demanded by the next step would
    // prove nothing.
    if (visibleWindows() < 1)
        fail("main window was not visible before Command-W");
    if (!window_ || !send(*window_, "w"))
        fail("Command-W was not handled by the application menu");
    after(stepMilliseconds, shared_from_this(), &ApplicationShortcutVerification::settingsStep);
}

void ApplicationShortcutVerification::settingsStep() {
    if (visibleWindows() != 0)
        fail("Command-W did not close the main window");
    if (!window_ || !send(*window_, ","))
        fail("Command-, was not handled by the application menu");
    after(stepMilliseconds, shared_from_this(), &ApplicationShortcutVerification::verdictStep);
}

void ApplicationShortcutVerification::verdictStep() {
    if (visibleWindows() == 0 || !settingsSelected())
        fail("Command-, did not open the settings page");
    VerificationEnding::succeed(passLine);
}

bool ApplicationShortcutVerification::settingsSelected() const {
    return input_ && input_->module() == InputModel::settingsModule;
}

void ApplicationShortcutVerification::fail(const std::string &message) {
    if (input_)
        input_->stop();
    VerificationEnding::fail(failurePrefix + message);
}

} // namespace Tavrin
