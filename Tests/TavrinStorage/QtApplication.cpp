#include <QCoreApplication>

#include <gtest/gtest.h>

namespace {

// Loops, queued calls and coroutines need the application object; gtest owns `main`.
class QtApplication : public ::testing::Environment {
public:
    void SetUp() override {
        static int argc = 1;
        static char name[] = "tests";
        static char *argv[] = {name, nullptr};
        if (!QCoreApplication::instance())
            new QCoreApplication(argc, argv);
    }
};

const auto *const registered = ::testing::AddGlobalTestEnvironment(new QtApplication);

} // namespace
