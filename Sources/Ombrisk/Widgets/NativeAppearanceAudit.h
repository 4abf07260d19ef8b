#pragma once

#include <QCoro/QCoroTask>
#include <QImage>
#include <QStringList>

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

class QWidget;

namespace Ombrisk {

// A command-line audit of the program's own windows: each scene its caller lists is shown in the
// light, the dark and again the light appearance, checked to have taken it, and captured; the
// status menu is opened once per appearance and must draw its rows and close on Escape; a summary
// goes to "summary.json" beside the captures.
class NativeAppearanceAudit {
public:
    static constexpr const char *option = "--verify-dark-theme";
    static constexpr const char *folderOption = "--evidence-dir";
    static constexpr const char *freshFolderPrefix = "native-appearance-audit";
    static constexpr const char *errorDomain = "NativeAppearanceAudit";

    struct Scene {
        std::string name;
        // Brings the scene on screen and answers the window to capture; throws when it cannot.
        std::function<QCoro::Task<QWidget *>()> show;
    };

    // What the audit asks of the window system, which the caller binds.
    struct Desktop {
        // The application's own appearance: dark, light, or none to follow the system.
        std::function<void(std::optional<bool> dark)> setAppearance;
        std::function<std::optional<bool>()> appearance;
        // Whether a window's content shows the dark appearance.
        std::function<bool(const QWidget &window)> showsDark;
        // The desktop's capture of a window; throws its failure.
        std::function<QImage(QWidget &window)> capture;
        // Opens the status menu under `anchor`; false when the program has none.
        std::function<bool(QWidget &anchor)> presentStatusMenu;
    };

    static bool requested(const QStringList &arguments);
    // The value after the first `folderOption`; empty (a fresh private folder) without one.
    static std::string evidenceFolder(const QStringList &arguments);
    // With `option` among `arguments`, starts the audit on the main thread and answers true: it
    // then ends the event loop with 0 (every check passed) or 1, so the process ends the same
    // orderly way on both paths.
    static bool runIfRequested(const QStringList &arguments, std::vector<Scene> scenes, Desktop desktop);

    // An alert with the audit's own message, shown without running it.
    static Scene errorScene();
    // Scrolls the first scroll area of the window's content to its top or its bottom.
    static void scroll(QWidget &window, bool toBottom);

    // The audit itself; its answer is the exit status. Two scenes of one name are refused before
    // anything is shown, since their captures would share a file.
    static QCoro::Task<int> run(std::vector<Scene> scenes, std::string output, Desktop desktop,
                                std::ostream &out, std::ostream &err);
};

} // namespace Ombrisk
