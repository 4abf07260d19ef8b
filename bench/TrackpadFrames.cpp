// Cost of one trackpad contact frame on the main thread, from the framework stand-in through the
// bridge, the hand-off and the store's engine.
//
// A device of the in-process framework sends five fingers at 120 Hz of the store's clock. Each
// iteration sends one frame and waits (untimed) until the framework's thread has handed it over;
// the timed part is the main thread's turn: the wake, taking the frame and the store's `receive`.
// "allocs" counts heap allocations per frame in that turn.

#include "Tavrin/Trackpad/Store.h"

#include "Platform/Fakes/FakeDesktop.h"
#include "SimDesktop/Frameworks/SimMultitouchControl.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>

#include "CountingAllocator.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <numbers>

namespace {

constexpr double frameInterval = 1.0 / 120;
constexpr auto frameworkPath =
    "System/Library/PrivateFrameworks/MultitouchSupport.framework/MultitouchSupport";

QCoreApplication &application() {
    static int argc = 1;
    static char name[] = "bench";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// Five fingers resting and swaying by 0.02 (no gesture: the common load), or, with `swiping`,
// sliding left by 0.3 over 30 frames and lifting (one swipe per 32 frames).
void contacts(long i, bool swiping, SimMTContact (&out)[5], std::int32_t &count) {
    const long step = swiping ? i % 32 : i;
    count = swiping && step == 31 ? 0 : 5;
    const double dx =
        swiping ? -0.01 * step : 0.02 * std::sin(2 * std::numbers::pi * static_cast<double>(i) / 120);
    for (int f = 0; f < 5; ++f)
        out[f] = {4, f + 1, static_cast<float>(0.3 + 0.1 * f + dx), 0.5f};
}

void frames(benchmark::State &state, bool swiping) {
    application();
    PlatformFakes::FakeDesktop desktop;
    desktop.trust().setTrusted(true);
    const auto framework = desktop.systemPaths().root() / frameworkPath;
    std::filesystem::create_directories(framework.parent_path());
    std::filesystem::remove(framework);
    std::filesystem::create_symlink(SIMMT_LIBRARY, framework);
    MTDeviceRef device = SimMTAddDevice(15, 11, 0);
    Tavrin::TrackpadDispatch dispatch(desktop, {});
    Tavrin::Store store(desktop, dispatch, {});
    dispatch.start();
    if (dispatch.devices() != 1) {
        state.SkipWithError("the framework stand-in did not start the device");
        return;
    }
    auto *dispatcher = QAbstractEventDispatcher::instance();
    long i = 0;
    long counted = 0;
    for (auto _ : state) {
        SimMTContact touching[5];
        std::int32_t count = 0;
        contacts(i++, swiping, touching, count);
        desktop.clock().advance(frameInterval);
        SimMTSendFrame(device, touching, count, 0);
        SimMTFlush();
        const long before = CountingAllocator::count();
        const auto start = std::chrono::steady_clock::now();
        dispatcher->processEvents(QEventLoop::AllEvents);
        const auto elapsed = std::chrono::steady_clock::now() - start;
        if (i > 240) // warm: every map and list has reached its size
            counted += CountingAllocator::count() - before;
        state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
    }
    state.counters["allocs"] =
        benchmark::Counter(static_cast<double>(counted) / static_cast<double>(std::max(i - 240, 1L)));
    state.counters["engines"] = static_cast<double>(dispatch.engineCount());
    dispatch.stop();
    SimMTRemoveDevice(device);
    MTRelease(device);
}

void RestingFiveFingers(benchmark::State &state) {
    frames(state, false);
}
void FiveFingerSwipes(benchmark::State &state) {
    frames(state, true);
}

BENCHMARK(RestingFiveFingers)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(6000);
BENCHMARK(FiveFingerSwipes)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(6000);

} // namespace
