#pragma once

#include "Base/Error.h"
#include "Platform/Desktop.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Tavrin {

class AppDelegate;
class InputModel;

// `--verify` after a normal start in isolated mode: the real settings window walked through as one
// unit, through the production models the pages observe (never by clicks), photographed at each
// stop into the verification output folder, and ended with one verdict. Its rows run in a fixed
// order; an optional row runs when its option is present, and the two exclusive ones (scroll
// isolation, the performance measurement) replace the walkthrough and end the check themselves.
//
// Main thread only: one task whose pauses suspend, so the window re-renders between a change and
// the capture after it.
class UnifiedVerification {
public:
    static constexpr const char *errorDomain = "Tavrin.UnifiedVerify";
    static constexpr const char *passLine =
        "VERIFY PASS: unified native UI, 19 gestures, 9 enabled, keyboard app-switcher setting, five "
        "modules, independent mouse settings; isolated configuration";
    static constexpr const char *failurePrefix = "VERIFY FAILED: ";
    static constexpr const char *screenshotPrefix = "SCREENSHOT: ";
    // Below the temporary folder when TAVRIN_VERIFY_OUT is not set.
    static constexpr const char *defaultFolderName = "tavrin-verification";

    // What every row works with. `out` is the output folder as text: a file's path is the folder,
    // "/" and the name.
    struct Context {
        QPointer<AppDelegate> delegate;
        QPointer<QWidget> window;
        QPointer<InputModel> input;
        std::vector<std::string> arguments;
        std::string out;

        std::string file(std::string_view name) const { return out + "/" + std::string(name); }
        // The window, the coordinator and the delegate's desktop, or the check's failure when one
        // is gone.
        QWidget &mainWindow() const;
        InputModel &model() const;
        Platform::Desktop &desktop() const;
    };

    // Selects the check a `--verify` start asks for (an editor sub-check, else this one) and
    // starts it as one task; returns at once. The task ends the process.
    static void start(AppDelegate &delegate);

    // The check's own failure.
    static Base::Error failure(const std::string &message);

    // The output folder, created: TAVRIN_VERIFY_OUT as given (with missing parents), else a folder
    // of this user's alone in the temporary folder, never reached through a link.
    static std::filesystem::path outputFolder(Platform::Desktop &desktop);

    // Writes a PNG of the window's content (no title bar, nothing around it) after pending layout,
    // atomically, replacing a link at the path rather than writing through it; then prints
    // "SCREENSHOT: " and the path. Throws, printing nothing, when there is no window or no image.
    // A picture whose size is not one the window's layout allows (a blank strip of a sheet that has
    // not taken its size yet) is refused the same way.
    static void capture(QWidget *window, const std::string &path);
    // For a window that was just shown (a sheet, an editor window): waits, suspending the task,
    // until it is laid out at its size and the window system shows it at that size, then captures.
    // A window that does not get there within a few seconds fails the check.
    static QCoro::Task<> captureShown(QWidget *window, const std::string &path);

    // Scrolls the tallest visible scroll area of the window to its far end; the first one met in
    // a depth-first walk wins a tie. Without one nothing moves.
    static void scrollToBottom(QWidget &window);

    // The editor sheet open on the window, if any.
    static QWidget *attachedSheet(QWidget &window);

private:
    static QCoro::Task<> perform(std::shared_ptr<Context> context);
    // Ends with the failure line on standard error and status 1.
    static void fail(const std::exception &error);
};

} // namespace Tavrin
