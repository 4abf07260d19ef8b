#include "WindowsSession.h"

#include "SimDesktop/AppKit/KitApplication.h"
#include "Support/WaitFor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace std::chrono_literals;

// A change on its way through the handlers while the application is destroyed (the desktop's
// last notices cross the fixture's exit) still finds the application whole: the reader ends
// before the connection goes, not after.
TEST(KitApplication, AChangeReportedDuringDestructionSeesTheWholeApplication) {
    WindowsSession s;
    SimDesktopAppKit::Application::Options options;
    options.bundleId = "com.test.kit-exit";
    options.socketPath = s.server().socketPath();
    auto app = std::make_unique<SimDesktopAppKit::Application>(options);
    const auto window = app->createWindow({.frame = {100, 100, 400, 300}, .title = "Doc"});

    std::atomic<bool> reporting = false;
    std::atomic<bool> armed = true;
    nlohmann::json seen;
    auto *raw = app.get();
    app->onChange([&] {
        if (!armed.exchange(false))
            return;
        reporting = true;
        std::this_thread::sleep_for(200ms); // long enough for the destructor to be under way
        seen = raw->state();
    });
    s.run({"window", "minimise", std::to_string(window)});
    ASSERT_TRUE(TestSupport::waitFor([&] { return reporting.load(); }));
    app.reset();
    EXPECT_EQ(seen.value("bundleId", ""), "com.test.kit-exit");
}
