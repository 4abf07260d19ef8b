// The pointer through the program, in one run:
// - Latency: a mouse-moved or right-drag event posted at the HID point to its delivery at a
//   destination window, (a) with no tap, (b) with a tap that passes every event of the gesture
//   tap's mask, and (c) with the program's mouse-gesture and wheel taps, (b) and (c) in another
//   process with a Qt main loop, as the program is, and 200 gesture rules. The events are ones the
//   program passes, so (c) − (b) is the taps' own cost and (c) − (a) what the program adds. Each
//   reports the median and the 99th percentile in µs.
// - Resolution: the gesture tap's work on the release of a 1024-point stroke with 200 rules (the
//   tap over the in-process fakes: lookup, resolution, feedback).
// - Smoothing: CPU time of this process per smoothed wheel notch, from the notch to the end of its
//   train, and the main thread's wake-ups in the second after the train came to rest.
#include "Platform/Fakes/FakeDesktop.h"
#include "Platform/RunLoop.h"
#include "Platform/SimDesktop/DesktopClient.h"
#include "Tavrin/Pointer/MouseGestureTap.h"
#include "Tavrin/Pointer/MouseTap.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QTimer>

#include "DeliveryLatency.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <ctime>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using DeliveryLatency::Clock;
using Sorvik::MouseGestureConfiguration;
using Sorvik::MouseGestureRule;
using Sorvik::MousePattern;
namespace EventType = SystemValues::EventType;

constexpr int ruleCount = 200;
constexpr auto destinationID = "com.bench.destination";

// 200 enabled rules: 16 patterns and recordings for the destination, the rest for other
// applications, so every press over the destination would qualify.
MouseGestureConfiguration configuration() {
    MouseGestureConfiguration c;
    c.enabled = true;
    c.apps.push_back({destinationID, "Destination", ""});
    for (int i = 0; i < ruleCount; ++i) {
        const bool here = i < 40;
        const std::string scope = here ? destinationID : "com.bench.app" + std::to_string(i);
        if (!here)
            c.apps.push_back({scope, scope, ""});
        MouseGestureRule rule("规则" + std::to_string(i), MousePattern::allCases()[i % 16],
                              Domvel::Action::minimize);
        rule.bundleID = scope;
        rule.enabled = true;
        if (here && i >= 16) {
            std::vector<Sorvik::MousePoint> points;
            for (int k = 0; k < 64; ++k)
                points.push_back({double(k) * 4, double((k * (i + 3)) % 97)});
            rule.recordedStroke = Sorvik::MouseStroke::make(points, 28);
            rule.modifiers = SystemValues::EventFlag::Command;
        }
        c.rules.push_back(std::move(rule));
    }
    return c;
}

enum class Taps { none, passThrough, program };

// Another process, as the program is one: a Qt main loop holding either a tap that passes what the
// gesture tap would see, or the gesture tap and the wheel tap. It runs until it is killed.
pid_t startProgram(const std::string &socket, Taps taps) {
    const pid_t pid = ::fork();
    if (pid != 0)
        return pid;
    int argc = 1;
    char name[] = "program";
    char *argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    Platform::Simulated::DesktopClient desktop(
        {"com.bench.program", "Program", Platform::ActivationPolicy::accessory, socket, {}});
    std::shared_ptr<Platform::EventTap> plain;
    std::shared_ptr<Tavrin::MouseGestureTap> gestures;
    std::shared_ptr<Tavrin::MouseTap> wheel;
    if (taps == Taps::program) {
        gestures = Tavrin::MouseGestureTap::create(desktop);
        gestures->setConfiguration(configuration());
        gestures->setEnabled(true);
        gestures->start();
        wheel = Tavrin::MouseTap::create(desktop);
        wheel->start();
    } else {
        plain = desktop.events().createTap(SystemValues::TapPoint::Session, SystemValues::TapPlacement::Head,
                                           SystemValues::TapOptions::Default,
                                           SystemValues::eventMaskBit(EventType::RightMouseDragged) |
                                               SystemValues::eventMaskBit(EventType::ScrollWheel),
                                           [](SystemValues::Event &) { return Platform::TapVerdict::pass; });
        plain->attach(Platform::RunLoop::main());
    }
    application.exec();
    ::_exit(0);
}

void pointerLatency(benchmark::State &state, std::uint32_t type, Taps taps) {
    SimDesktop::ServerProcess server(DeliveryLatency::serverOptions());
    std::vector<pid_t> children;
    if (taps != Taps::none)
        children.push_back(startProgram(server.socketPath(), taps));

    const std::size_t tapCount = taps == Taps::program ? 2 : taps == Taps::passThrough ? 1 : 0;
    DeliveryLatency::Destination destination(server.socketPath(), tapCount, destinationID);
    SimDesktop::Client poster(destination.options());

    std::vector<double> us;
    std::uint64_t expected = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        poster.post(SimDesktop::PostTarget::HID,
                    SimDesktop::Event::mouse(type, {400.0 + double(expected % 50), 300}, 1));
        ++expected;
        destination.waitFor(expected);
        us.push_back(DeliveryLatency::microsecondsSince(start));
    }
    DeliveryLatency::report(state, us);
    DeliveryLatency::killAll(children);
}

void BM_MouseMovedNoTap(benchmark::State &state) {
    pointerLatency(state, EventType::MouseMoved, Taps::none);
}
void BM_MouseMovedProgramTaps(benchmark::State &state) {
    pointerLatency(state, EventType::MouseMoved, Taps::program);
}
void BM_RightDragNoTap(benchmark::State &state) {
    pointerLatency(state, EventType::RightMouseDragged, Taps::none);
}
void BM_RightDragPassThroughTap(benchmark::State &state) {
    pointerLatency(state, EventType::RightMouseDragged, Taps::passThrough);
}
void BM_RightDragProgramTaps(benchmark::State &state) {
    pointerLatency(state, EventType::RightMouseDragged, Taps::program);
}

// ---- in-process: the fakes ----

QCoreApplication &application() {
    static int argc = 1;
    static char name[] = "bench";
    static char *argv[] = {name, nullptr};
    static auto *app = new QCoreApplication(argc, argv);
    return *app;
}

PlatformFakes::FakeDesktop &fakeDesktop() {
    application();
    static auto *desktop = [] {
        auto *d = new PlatformFakes::FakeDesktop;
        auto front =
            d->workspace().addApplication(PlatformFakes::FakeApplication::Setup::of(501, destinationID));
        d->workspace().setFrontmost(front);
        Platform::WindowInfo window;
        window.ownerPid = 501;
        window.bounds = SystemValues::TopLeftRect{0, 0, 3000, 3000};
        window.onScreen = true;
        d->windowList()->setWindows({window});
        return d;
    }();
    return *desktop;
}

void inject(PlatformFakes::FakeDesktop &desktop, std::uint32_t type, double x, double y) {
    desktop.events().inject(SystemValues::Event::mouse(type, {x, y}, 1));
    desktop.settle();
}

void BM_ReleaseResolves1024PointsWith200Rules(benchmark::State &state) {
    auto &desktop = fakeDesktop();
    std::string feedback;
    Tavrin::MouseGestureTap::Outputs outputs;
    outputs.onFeedback = [&](const std::string &text) { feedback = text; };
    auto tap = Tavrin::MouseGestureTap::create(desktop, std::move(outputs));
    tap->setConfiguration(configuration());
    tap->setEnabled(true);
    tap->start();
    desktop.settle();
    for (auto _ : state) {
        state.PauseTiming();
        inject(desktop, EventType::RightMouseDown, 100, 100);
        for (int i = 1; i < 1023; ++i)
            inject(desktop, EventType::RightMouseDragged, 100 + 2.0 * i, 100 + 0.5 * i);
        state.ResumeTiming();
        inject(desktop, EventType::RightMouseUp, 2146, 611.5);
    }
    state.SetLabel(feedback);
    tap->stop();
}

double processCpuSeconds() {
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Runs the loop for `duration`, counting the dispatcher's wake-ups (the timer ending the run is one).
int wakeUpsDuring(std::chrono::milliseconds duration) {
    int awake = 0;
    auto *dispatcher = QAbstractEventDispatcher::instance();
    const auto connection = QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, [&] { ++awake; });
    bool done = false;
    QTimer::singleShot(duration, [&] { done = true; });
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QObject::disconnect(connection);
    return awake - 1;
}

void BM_SmoothedNotch(benchmark::State &state) {
    auto &desktop = fakeDesktop();
    desktop.setAutoSettle(true);
    auto tap = Tavrin::MouseTap::create(desktop);
    tap->start();
    desktop.settle();
    double cpu = 0;
    for (auto _ : state) {
        const double before = processCpuSeconds();
        auto notch = SystemValues::Event::scroll(SystemValues::ScrollUnit::Line, 1, 0);
        notch.location = {400, 300};
        desktop.events().inject(notch);
        do
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        while (tap->isSmoothing() || desktop.hasPendingWork());
        cpu += processCpuSeconds() - before;
        desktop.events().clearRecords();
    }
    state.counters["cpu_us_per_notch"] = cpu / double(state.iterations()) * 1e6;
    state.counters["idle_wakeups_per_s"] = wakeUpsDuring(std::chrono::seconds(1));
    tap->stop();
    desktop.setAutoSettle(false);
}

BENCHMARK(BM_MouseMovedNoTap)->Iterations(2000)->UseRealTime();
BENCHMARK(BM_MouseMovedProgramTaps)->Iterations(2000)->UseRealTime();
BENCHMARK(BM_RightDragNoTap)->Iterations(2000)->UseRealTime();
BENCHMARK(BM_RightDragPassThroughTap)->Iterations(2000)->UseRealTime();
BENCHMARK(BM_RightDragProgramTaps)->Iterations(2000)->UseRealTime();
BENCHMARK(BM_ReleaseResolves1024PointsWith200Rules)->Iterations(30)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SmoothedNotch)->Iterations(30)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
