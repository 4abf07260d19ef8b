#include "Platform/SimDesktop/Qt/SimDesktopPlatform.h"

#include <QApplication>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// The views are checked in-process on Qt's `offscreen` platform under the desktop's theme, so keys
// are bound by the scheme the program runs under (⌘ is Control, ↑ and ↓ go to a line's ends) and the
// fonts and palettes are the session's; gtest owns `main`. Its screen is the session's default
// display (1440 × 900), not the platform's 800 × 600, so a window is placed on the screen a
// person's session has.
class QtApplication : public ::testing::Environment {
public:
    void SetUp() override {
        static int argc = 1;
        static char name[] = "TavrinShellTests";
        static char *argv[] = {name, nullptr};
        if (QCoreApplication::instance())
            return;
        const QString configuration =
            QDir::temp().filePath(QStringLiteral("tavrin-offscreen-%1.json").arg(::getpid()));
        QFile file(configuration);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(R"({"screens": [{"name": "1", "x": 0, "y": 0, "width": 1440, "height": 900}]})");
        file.close();
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + configuration.toLocal8Bit());
        Platform::Simulated::useTheme();
        new QApplication(argc, argv);
        QFile::remove(configuration);
    }
};

const auto *const registered = ::testing::AddGlobalTestEnvironment(new QtApplication);

} // namespace
