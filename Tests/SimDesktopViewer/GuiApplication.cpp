#include <QGuiApplication>

#include <gtest/gtest.h>

namespace {

// The compositor paints text, which needs an application object, not a display.
class GuiApplication : public ::testing::Environment {
public:
    void SetUp() override {
        static int argc = 1;
        static char name[] = "SimDesktopViewerTests";
        static char *argv[] = {name, nullptr};
        if (QCoreApplication::instance())
            return;
        qputenv("QT_QPA_PLATFORM", "offscreen");
        new QGuiApplication(argc, argv);
    }
};

const auto *const registered = ::testing::AddGlobalTestEnvironment(new GuiApplication);

} // namespace
