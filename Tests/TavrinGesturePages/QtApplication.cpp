#include <QApplication>

#include <gtest/gtest.h>

namespace {

// The pages are checked in-process on Qt's `offscreen` platform; gtest owns `main`.
class QtApplication : public ::testing::Environment {
public:
    void SetUp() override {
        static int argc = 1;
        static char name[] = "TavrinGesturePagesTests";
        static char *argv[] = {name, nullptr};
        if (QCoreApplication::instance())
            return;
        qputenv("QT_QPA_PLATFORM", "offscreen");
        new QApplication(argc, argv);
    }
};

const auto *const registered = ::testing::AddGlobalTestEnvironment(new QtApplication);

} // namespace
