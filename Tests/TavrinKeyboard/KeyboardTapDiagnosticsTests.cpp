/*
 * Feeds hand-picked events and times into KeyboardTapDiagnostics and reads back the log lines
 * through a fake logging backend. Event lines carry running counts of time-outs and rebuilds,
 * while slow callbacks are counted one by one but logged sparingly. Times are plain seconds passed
 * in by the test, so no real clock is involved.
 */
#include "Tavrin/Keyboard/KeyboardTapDiagnostics.h"

#include "Platform/Fakes/FakeLogging.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using Tavrin::KeyboardTapDiagnostics;
using Event = KeyboardTapDiagnostics::Event;
using ::testing::ElementsAre;

namespace {

class Diagnostics : public ::testing::Test {
protected:
    PlatformFakes::FakeLogging logging;
    KeyboardTapDiagnostics diagnostics{Platform::Logger(logging, "com.example.tavrin", "keyboard-tap")};
};

TEST_F(Diagnostics, EventsCountAndLogWithTheCurrentCounts) {
    diagnostics.record(Event::installed);
    // The line already shows timeouts=1, so the count goes up before the line is written. The
    // later installFailed changes neither count.
    diagnostics.record(Event::timeoutDisabled);
    diagnostics.record(Event::priorityRebuild);
    diagnostics.record(Event::installFailed);
    EXPECT_THAT(logging.messages("keyboard-tap"), ElementsAre("event=installed timeouts=0 rebuilds=0",
                                                              "event=timeoutDisabled timeouts=1 rebuilds=0",
                                                              "event=priorityRebuild timeouts=1 rebuilds=1",
                                                              "event=installFailed timeouts=1 rebuilds=1"));
    EXPECT_EQ(logging.entries()[0].subsystem, "com.example.tavrin");
}

TEST_F(Diagnostics, SlowCallbacksAreAllCountedAndLoggedOncePerTenSeconds) {
    diagnostics.callbackCompleted(1.0, 1.049); // not slow
    // Ten callbacks of 60 ms start between 2.0 and 6.5 s, inside one ten-second window, so just
    // the first is logged, with count=1.
    for (int i = 0; i < 10; ++i)
        diagnostics.callbackCompleted(2.0 + i * 0.5, 2.06 + i * 0.5);
    // At 20.0 s the window is over: this callback is logged with count=11, which includes the nine
    // that went unlogged.
    diagnostics.callbackCompleted(20.0, 20.0625);
    EXPECT_EQ(diagnostics.slowCount(), 11);
    EXPECT_THAT(logging.messages("keyboard-tap"),
                ElementsAre("event=slowCallback elapsedMs=60.000000 count=1",
                            "event=slowCallback elapsedMs=62.500000 count=11"));
}

} // namespace
