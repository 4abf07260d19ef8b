// Cost of the trackpad gesture engine per contact frame (recogniser included), and of choosing the
// mapping for a recognised gesture.
//
// Frames are fed one per iteration at 120 Hz of the caller's clock, the scripted sequence starting
// over after its lift, so "Time" is the cost of one frame. "allocs" is the number of heap
// allocations per frame: a warmed-up engine allocates only for the rare frame that reports a gesture.

#include "Trelkit/GestureEngine.h"
#include "Trelkit/Resolver.h"

#include "CountingAllocator.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

using namespace Trelkit;

namespace {

using Frames = std::vector<std::vector<Touch>>;
constexpr double frameInterval = 1.0 / 120;

// Three contacts at x 0.35, 0.5 and 0.65 swaying by 0.02·sin(2πi/120) for 600 frames, then a lift:
// resting fingers that never make a gesture, the most common load.
Frames sway() {
    Frames frames;
    for (int i = 0; i < 600; ++i) {
        const double dx = 0.02 * std::sin(2 * std::numbers::pi * i / 120);
        frames.push_back({{1, 0.35 + dx, 0.5}, {2, 0.5 + dx, 0.5}, {3, 0.65 + dx, 0.5}});
    }
    frames.push_back({});
    return frames;
}

// Three fingers land, move 0.3 to the left over 30 frames (a swipe fires on the way), then lift.
Frames threeFingerSwipe() {
    Frames frames;
    for (int i = 0; i <= 30; ++i) {
        const double dx = -0.3 * i / 30;
        frames.push_back({{1, 0.55 + dx, 0.5}, {2, 0.7 + dx, 0.52}, {3, 0.85 + dx, 0.48}});
    }
    frames.push_back({});
    return frames;
}

// n contacts around the centre drawing together from radius 0.3 to 0.1 over 30 frames, then a lift.
Frames contraction(int n) {
    Frames frames;
    for (int i = 0; i <= 30; ++i) {
        const double r = 0.3 - 0.2 * i / 30;
        std::vector<Touch> touches;
        for (int k = 0; k < n; ++k) {
            const double angle = 2 * std::numbers::pi * k / n;
            touches.push_back({k + 1, 0.5 + r * std::cos(angle), 0.5 + r * std::sin(angle)});
        }
        frames.push_back(std::move(touches));
    }
    frames.push_back({});
    return frames;
}

void feedFrames(benchmark::State &state, const Frames &frames) {
    GestureEngine engine;
    double time = 1;
    std::size_t index = 0;
    long gestures = 0;
    // One pass to warm the engine's working lists.
    for (const auto &frame : frames)
        engine.feed(frame, time += frameInterval);
    const long before = CountingAllocator::count();
    for (auto _ : state) {
        engine.setThreshold(0.13);
        engine.setDoubleTapEnabled(true);
        const auto output = engine.feed(frames[index], time += frameInterval);
        gestures += static_cast<long>(output.size());
        benchmark::DoNotOptimize(output.data());
        if (++index == frames.size())
            index = 0;
    }
    state.counters["allocs"] = benchmark::Counter(static_cast<double>(CountingAllocator::count() - before),
                                                  benchmark::Counter::kAvgIterations);
    state.counters["gestures"] =
        benchmark::Counter(static_cast<double>(gestures), benchmark::Counter::kAvgIterations);
}

void ThreeFingerSway(benchmark::State &state) {
    feedFrames(state, sway());
}
void ThreeFingerSwipe(benchmark::State &state) {
    feedFrames(state, threeFingerSwipe());
}
void FiveFingerPinch(benchmark::State &state) {
    feedFrames(state, contraction(5));
}
// The most contacts the multitouch bridge passes in one frame: outside the gesture range, but every
// frame still walks all of them.
void ThirtyTwoContacts(benchmark::State &state) {
    feedFrames(state, contraction(32));
}

// The store resolves once per recognised gesture; 200 mappings over 20 scopes, the match near the end.
void Resolve200Mappings(benchmark::State &state) {
    std::vector<Mapping> mappings;
    const Motion motions[] = {Motion::left, Motion::right, Motion::up, Motion::down, Motion::tap};
    for (int i = 0; i < 200; ++i) {
        const std::string scope = i % 10 == 0 ? "*" : "com.example.app" + std::to_string(i % 20);
        mappings.emplace_back(scope, Gesture{3 + i % 3, motions[i % 5]}, Domvel::Action::back);
    }
    const Gesture wanted{5, Motion::spread};
    mappings.emplace_back("*", wanted, Domvel::Action::newTab);
    for (auto _ : state) {
        auto found = Resolver::resolve(mappings, "com.example.app7", wanted, 0);
        benchmark::DoNotOptimize(found);
    }
}

} // namespace

BENCHMARK(ThreeFingerSway);
BENCHMARK(ThreeFingerSwipe);
BENCHMARK(FiveFingerPinch);
BENCHMARK(ThirtyTwoContacts);
BENCHMARK(Resolve200Mappings);
