#include "Platform/SimDesktop/Qt/SimDesktopPlatform.h"

#include <QApplication>

#include <gtest/gtest.h>

namespace {

// In-process checks render with the stock `offscreen` platform under our theme; the
// end-to-end checks run the simdesktop platform in fixture processes.
class QtApplication : public ::testing::Environment {
public:
    void SetUp() override {
        static int argc = 1;
        static char name[] = "SimDesktopQtTests";
        static char *argv[] = {name, nullptr};
        if (QCoreApplication::instance())
            return;
        qputenv("QT_QPA_PLATFORM", "offscreen");
        Platform::Simulated::useTheme();
        new QApplication(argc, argv);
    }
};

const auto *const registered = ::testing::AddGlobalTestEnvironment(new QtApplication);

} // namespace
