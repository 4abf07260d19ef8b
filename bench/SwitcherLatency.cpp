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
//
// FirstPaintManyScripts: the first Command-Tab of a freshly started process over 26 applications
// named in 26 scripts, from the Tab action to the end of the panel's first paint, against the same over 24
// Latin names (the floor), in turns, each in a process of its own: fonts once loaded stay loaded for
// the process, so only a new one meets a first paint. Each process waits until the switcher has
// its initials and its panel its names, as a person's Command-Tab a moment after start finds them.
// Counters: the main thread's run time of each side (medians, ms), their "ratio", and the same by
// the clock ("wall_ratio"), as many Latin names as there are scripts.
#include "Platform/Fakes/FakeDesktop.h"
#include "Platform/SimDesktop/DesktopClient.h"
#include "Tavrin/Switcher/ApplicationSwitcherTap.h"
#include "VontrelCore/Panel/SwitcherPanel.h"
#include "VontrelCore/Runtime/ApplicationSwitcherController.h"

#include <QApplication>

#include "DeliveryLatency.h"
#include "VontrelPanel/Paints.h"
#include "VontrelRuntime/NamesInManyScripts.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <optional>
#include <sys/wait.h>
#include <thread>
#include <time.h>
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

// An offscreen display for the process, made before anything of Qt's is.
struct OffscreenApplication {
    OffscreenApplication() { qputenv("QT_QPA_PLATFORM", "offscreen"); }
    int argc = 1;
    char name[6] = "bench";
    char *argv[2] = {name, nullptr};
};

// A started switcher over fake applications of these names, as the program makes one.
struct BenchSwitcher : OffscreenApplication {
    explicit BenchSwitcher(const std::vector<std::string> &names) {
        for (std::size_t i = 0; i < names.size(); ++i)
            desktop.workspace().addApplication(PlatformFakes::FakeApplication::Setup::of(
                static_cast<std::int32_t>(100 + i), "com.bench.app" + std::to_string(i), names[i]));
        controller.emplace(desktop, panel);
        controller->start(); // the initials are worked out off the main thread
    }
    QApplication application{argc, argv};
    PlatformFakes::FakeDesktop desktop;
    VontrelCore::SwitcherPanel panel{"bench", [] { return QColor(0, 122, 255); }, true};
    std::optional<VontrelCore::ApplicationSwitcherController> controller;
};

void BM_OpenPanel30Apps(benchmark::State &state) {
    std::vector<std::string> names;
    for (int i = 0; i < 30; ++i)
        names.push_back("应用 " + std::to_string(i));
    BenchSwitcher switcher(names);
    auto &controller = *switcher.controller;
    controller.route(VontrelCore::KeyboardGesture::Action::tab(false));
    QCoreApplication::processEvents(); // the icons are loaded and cached
    controller.dismiss();
    for (const auto &name : names)
        while (!controller.initials().knows(name))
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

struct FirstPaint {
    double ranMs = 0;
    double wallMs = 0;
};

double threadMilliseconds() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// In a child process of its own: the first Command-Tab over applications with these names.
FirstPaint firstPaintInNewProcess(const std::vector<std::string> &names) {
    int fds[2];
    if (::pipe(fds) != 0)
        return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        BenchSwitcher switcher(names);
        auto &controller = *switcher.controller;
        auto &panel = switcher.panel;
        const auto ready = [&] {
            return std::all_of(names.begin(), names.end(), [&](const std::string &name) {
                return controller.initials().knows(name) && panel.view().hasDrawn(name);
            });
        };
        while (!ready())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        SwitcherTesting::Paints paints;
        panel.view().installEventFilter(&paints);
        const double ran = threadMilliseconds();
        const auto start = Clock::now();
        controller.route(VontrelCore::KeyboardGesture::Action::tab(false));
        const bool painted = paints.waitPast(0);
        const FirstPaint paint{threadMilliseconds() - ran, DeliveryLatency::microsecondsSince(start) / 1e3};
        const bool written = painted && ::write(fds[1], &paint, sizeof paint) == sizeof paint;
        ::_exit(written ? 0 : 1);
    }
    ::close(fds[1]);
    FirstPaint paint;
    const bool read = ::read(fds[0], &paint, sizeof paint) == sizeof paint;
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return read ? paint : FirstPaint{-1, -1};
}

double median(std::vector<double> values) {
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

void BM_FirstPaintManyScripts(benchmark::State &state) {
    std::vector<std::string> scripts, latin;
    for (const auto &named : SwitcherTesting::namesInManyScripts())
        scripts.push_back(named.name);
    for (std::size_t i = 0; i < scripts.size(); ++i)
        latin.push_back("Application " + std::string(1, static_cast<char>('A' + i)));
    std::vector<double> scriptsRan, latinRan, scriptsWall, latinWall;
    for (auto _ : state) {
        const auto floor = firstPaintInNewProcess(latin);
        const auto measured = firstPaintInNewProcess(scripts);
        if (floor.ranMs < 0 || measured.ranMs < 0) {
            state.SkipWithError("a process did not answer");
            return;
        }
        latinRan.push_back(floor.ranMs);
        scriptsRan.push_back(measured.ranMs);
        latinWall.push_back(floor.wallMs);
        scriptsWall.push_back(measured.wallMs);
        state.SetIterationTime(measured.wallMs / 1e3);
    }
    state.counters["scripts_ms"] = median(scriptsRan);
    state.counters["latin_ms"] = median(latinRan);
    state.counters["ratio"] = median(scriptsRan) / median(latinRan);
    state.counters["wall_ratio"] = median(scriptsWall) / median(latinWall);
}

// First: a process forked after Qt drew text in this one would inherit its loaded fonts.
BENCHMARK(BM_FirstPaintManyScripts)->Iterations(8)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CommandTabWhileMainBlocked)->Iterations(2000)->UseRealTime();
BENCHMARK(BM_OpenPanel30Apps)->Iterations(300)->UseRealTime();

} // namespace
