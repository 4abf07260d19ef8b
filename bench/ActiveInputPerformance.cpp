// The active-input performance measurement of `--verify --verify-performance`, run here as a
// ratio against the bare engine work measured in the same run, so a machine's speed cancels out.
//
// Each iteration measures both sides with the process's CPU-time clock, as the measurement does:
// - touch: the measurement's 600-frame stream (same frames, same device) into the production
//   trackpad store on its mappings page, against the bare gesture engine fed the same frames. The
//   measurement's pauses between frames and the window's rendering are left out: only the
//   processing of a frame is compared.
// - keyboard: the measurement's own loop (100 000 Control-H presses and releases through the
//   direction layer, a fresh uptime read per event), against the same routes with precomputed
//   times.
// - scroll: the measurement's own loop; its floor is the bare smoother stepping the same deltas,
//   which is what the measurement does, so the ratio shows only what the clock reads add.
// Counters: "measured_us" and "floor_us" per frame, event or step; "ratio" = measured / floor.

#include "Tavrin/Verification/Input/ActiveInputPerformanceVerification.h"

#include "Base/Clock.h"
#include "LunketCore/DirectionLayer.h"
#include "LunketCore/MappingEngine.h"
#include "Platform/Fakes/FakeDesktop.h"
#include "Tavrin/Pointer/ScrollSmoother.h"
#include "Tavrin/Trackpad/Store.h"
#include "Trelkit/GestureEngine.h"

#include "CoreApplication.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using Tavrin::ActiveInputPerformanceVerification;

constexpr double frameInterval = 1.0 / 120;
constexpr std::uintptr_t device = UINTPTR_MAX;

std::vector<std::vector<Trelkit::Touch>> stream() {
    std::vector<std::vector<Trelkit::Touch>> frames;
    for (int i = 0; i < ActiveInputPerformanceVerification::touchFrames; ++i)
        frames.push_back(ActiveInputPerformanceVerification::frame(i));
    frames.emplace_back();
    return frames;
}

template <typename Work> double cpuSeconds(Work &&work) {
    const double start = Base::Clock::processCpuSeconds();
    work();
    return Base::Clock::processCpuSeconds() - start;
}

void report(benchmark::State &state, double measured, double floor, double count) {
    state.counters["measured_us"] = measured / count * 1e6;
    state.counters["floor_us"] = floor / count * 1e6;
    state.counters["ratio"] = floor > 0 ? measured / floor : 0;
}

void TouchStream(benchmark::State &state) {
    ensureApplication();
    PlatformFakes::FakeDesktop desktop;
    // Isolated, as a verification run is: nothing of the machine's own preferences is read or written.
    constexpr bool isolated = true;
    Tavrin::TrackpadDispatch dispatch(desktop, isolated);
    Tavrin::Store store(desktop, dispatch, isolated);
    store.setPage(Tavrin::Store::mappingsPage);
    const auto frames = stream();
    double measured = 0, floor = 0, time = 1;
    for (auto _ : state) {
        measured += cpuSeconds([&] {
            for (const auto &frame : frames)
                dispatch.receive(device, frame, time += frameInterval);
        });
        Trelkit::GestureEngine engine;
        floor += cpuSeconds([&] {
            for (const auto &frame : frames)
                benchmark::DoNotOptimize(engine.feed(frame, time += frameInterval));
        });
    }
    report(state, measured, floor, double(state.iterations() * frames.size()));
}

void KeyboardRoutes(benchmark::State &state) {
    constexpr long events = 2 * ActiveInputPerformanceVerification::keyPairs;
    std::vector<double> times;
    for (long i = 0; i < events; ++i)
        times.push_back(1 + double(i) * 1e-6);
    const LunketCore::Shortcut controlH(4, 0x40000, "H");
    double measured = 0, floor = 0;
    for (auto _ : state) {
        measured += ActiveInputPerformanceVerification::measureKeyboard() * double(events) / 1e6;
        LunketCore::MappingEngine engine(ActiveInputPerformanceVerification::keyDoublePressInterval);
        engine.setRules(LunketCore::DirectionLayer::rules());
        floor += cpuSeconds([&] {
            for (long i = 0; i < events; ++i)
                benchmark::DoNotOptimize(
                    engine.route(controlH, i % 2 == 0, false, "com.example.fixture", false, times[i]));
        });
    }
    report(state, measured, floor, double(state.iterations() * events));
}

void ScrollSteps(benchmark::State &state) {
    constexpr long steps = ActiveInputPerformanceVerification::scrollSteps;
    double measured = 0, floor = 0;
    for (auto _ : state) {
        measured += ActiveInputPerformanceVerification::measureScroll() * double(steps) / 1e6;
        Tavrin::ScrollSmoother smoother;
        floor += cpuSeconds([&] {
            for (long i = 0; i < steps; ++i) {
                if (i % ActiveInputPerformanceVerification::scrollDeltaEvery == 0)
                    smoother.add(3, 36);
                benchmark::DoNotOptimize(smoother.next(ActiveInputPerformanceVerification::scrollSmoothing));
            }
        });
    }
    report(state, measured, floor, double(state.iterations() * steps));
}

BENCHMARK(TouchStream)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(KeyboardRoutes)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(ScrollSteps)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace
