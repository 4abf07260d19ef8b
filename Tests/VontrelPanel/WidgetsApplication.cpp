#include <QApplication>

#include <gtest/gtest.h>

namespace {

// The panel is a widget: it needs the application object, not a display.
class WidgetsApplication : public ::testing::Environment {
public:
    void SetUp() override {
        static int argc = 1;
        static char name[] = "VontrelPanelTests";
        static char *argv[] = {name, nullptr};
        if (QCoreApplication::instance())
            return;
        qputenv("QT_QPA_PLATFORM", "offscreen");
        new QApplication(argc, argv);
    }
};

const auto *const registered = ::testing::AddGlobalTestEnvironment(new WidgetsApplication);

} // namespace
