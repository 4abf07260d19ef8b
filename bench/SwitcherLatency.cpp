// The switcher's two hot paths, each as the median and the 99th percentile in µs.
//
// CommandTabWhileMainBlocked: another process, as the program is one, runs the switcher's tap and
// blocks its main thread for good. A Command-Tab down and up are posted at the HID point, then a
// key-up the tap lets through; the time runs from the first post to that key-up's arrival at a
// destination window, so it bounds the tap's verdict from above (it adds one more hop).
//
// OpenPanel30Apps: from the Tab action's arrival on the main thread to the panel shown and painted,
// over 30 running applications whose icons the cache holds and whose initials are known (the fake
// desktop, offscreen Qt).
#include "Platform/Fakes/FakeDesktop.h"
#include "Platform/SimDesktop/DesktopClient.h"
#include "Tavrin/Switcher/ApplicationSwitcherTap.h"
#include "VontrelCore/Panel/SwitcherPanel.h"
#include "VontrelCore/Runtime/ApplicationSwitcherController.h"

#include <QApplication>

#include "DeliveryLatency.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using DeliveryLatency::Clock;
namespace KeyCode = SystemValues::KeyCode;

pid_t startSwitcherProcess(const std::string &socket) {
    const pid_t pid = ::fork();
    if (pid != 0)
        return pid;
    int argc = 1;
    char name[] = "switcher";
    char *argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    Platform::Simulated::DesktopClient::Options options;
    options.bundleIdentifier = "com.bench.switcher";
    options.name = "Switcher";
    options.activationPolicy = Platform::ActivationPolicy::accessory;
    options.socketPath = socket;
    Platform::Simulated::DesktopClient desktop(options);
    auto tap = Tavrin::ApplicationSwitcherTap::create(desktop);
    if (!tap->start())
        ::_exit(1);
    for (;;)
        std::this_thread::sleep_for(std::chrono::hours(1)); // the main thread never runs again
}

void BM_CommandTabWhileMainBlocked(benchmark::State &state) {
    SimDesktop::ServerProcess server(DeliveryLatency::serverOptions());
    const pid_t child = startSwitcherProcess(server.socketPath());
    DeliveryLatency::Destination destination(server.socketPath(), 1, "com.bench.destination");
    SimDesktop::Client poster(destination.options());
    auto commandKey = [](std::uint32_t code, bool down) {
        auto event = SimDesktop::Event::keyboard(code, down);
        event.flags |= SystemValues::EventFlag::Command;
        return event;
    };

    std::vector<double> us;
    std::uint64_t expected = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        poster.post(SimDesktop::PostTarget::HID, commandKey(KeyCode::Tab, true));
        poster.post(SimDesktop::PostTarget::HID, commandKey(KeyCode::Tab, false));
        poster.post(SimDesktop::PostTarget::HID, SimDesktop::Event::keyboard(KeyCode::A, false));
        ++expected;
        destination.waitFor(expected);
        us.push_back(DeliveryLatency::microsecondsSince(start));
    }
    if (destination.delivered() != expected)
        state.SkipWithError("a Tab reached the destination");
    DeliveryLatency::report(state, us);
    DeliveryLatency::killAll({child});
}

void BM_OpenPanel30Apps(benchmark::State &state) {
    static int argc = 1;
    static char name[] = "bench";
    static char *argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    PlatformFakes::FakeDesktop desktop;
    for (int i = 0; i < 30; ++i) {
        auto setup = PlatformFakes::FakeApplication::Setup::of(100 + i, "com.bench.app" + std::to_string(i),
                                                               "应用 " + std::to_string(i));
        desktop.workspace().addApplication(setup);
    }
    VontrelCore::SwitcherPanel panel(
        "bench", [] { return QColor(0, 122, 255); }, true);
    VontrelCore::ApplicationSwitcherController controller(desktop, panel);
    controller.start(); // the initials are worked out off the main thread
    controller.route(VontrelCore::KeyboardGesture::Action::tab(false));
    QCoreApplication::processEvents(); // the icons are loaded and cached
    controller.dismiss();
    for (int i = 0; i < 30; ++i)
        while (!controller.initials().knows("应用 " + std::to_string(i)))
            std::this_thread::sleep_for(std::chrono::milliseconds(5));

    std::vector<double> us;
    for (auto _ : state) {
        const auto start = Clock::now();
        controller.route(VontrelCore::KeyboardGesture::Action::tab(false));
        us.push_back(DeliveryLatency::microsecondsSince(start));
        state.PauseTiming();
        controller.dismiss();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    DeliveryLatency::report(state, us);
}

BENCHMARK(BM_CommandTabWhileMainBlocked)->Iterations(2000)->UseRealTime();
BENCHMARK(BM_OpenPanel30Apps)->Iterations(300)->UseRealTime();

} // namespace
