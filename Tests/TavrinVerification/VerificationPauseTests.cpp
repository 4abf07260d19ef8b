#include "Tavrin/Verification/VerificationHarness.h"

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include <chrono>

// A check's pause is a measured period (the performance measurement's idle time) and the time a
// window gets to render: it never ends before its time, whatever phase the timers are in.
TEST(VerificationPause, NeverEndsBeforeItsTime) {
    using namespace std::chrono;
    for (int i = 0; i < 8; ++i) {
        const auto start = steady_clock::now();
        QCoro::waitFor(Tavrin::VerificationHarness::pause(0.25));
        EXPECT_GE(steady_clock::now() - start, milliseconds(250)) << "pause " << i;
    }
}
