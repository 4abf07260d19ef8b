// A key posted at the HID point to its delivery at a destination window, in one run: (a) no tap,
// (b) a pass-through tap in another process, (c) the program's keyboard tap, in another process,
// with 1 000 rules, one of which remaps that key. (b) and (c) run the same process shape (the
// platform's client and a Qt main loop). Each reports the median and the 99th percentile in µs,
// and every delivery must be the key that path should deliver (A, or B once remapped), so a tap
// that failed to install is never measured as a fast one.
//
// The remapped key crosses the taps twice: the tap swallows A and posts B at the HID point, which
// passes the taps again. So (c) reports what it adds to a key, (c) − (a), beside the floor of two
// pass-through crossings, 2 × ((b) − (a)), and the ratio of its 99th percentile to (b)'s, all from
// the medians of (a) and (b) measured earlier in the same process (over their repetitions).
#include "Platform/RunLoop.h"
#include "Platform/SimDesktop/DesktopClient.h"
#include "Tavrin/Keyboard/KeyboardTap.h"

#include <QCoreApplication>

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

constexpr int ruleCount = 1000;

// The keyboard tap's rules: 999 that never match the measured key, then A → B.
std::vector<LunketCore::MappingRule> rules() {
    std::vector<LunketCore::MappingRule> out;
    for (int i = 0; i < ruleCount - 1; ++i)
        out.emplace_back(Base::Uuid::random(), "", "com.bench.app" + std::to_string(i),
                         LunketCore::Shortcut(KeyCode::A, SystemValues::EventFlag::Control, ""),
                         LunketCore::Shortcut(static_cast<std::uint16_t>(i % 50), 0, ""), true, std::nullopt);
    out.emplace_back(Base::Uuid::random(), "", std::nullopt, LunketCore::Shortcut(KeyCode::A, 0, ""),
                     LunketCore::Shortcut(KeyCode::B, 0, ""), true, std::nullopt);
    return out;
}

// Another process, as the program is one: a Qt main loop holding either a tap that passes every key
// or the keyboard tap with its rules. It runs until it is killed.
pid_t startTapProcess(const std::string &socket, bool keyboardTap) {
    const pid_t pid = ::fork();
    if (pid != 0)
        return pid;
    int argc = 1;
    char name[] = "tap";
    char *argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    Platform::Simulated::DesktopClient desktop(
        {"com.bench.tap", "Tap", Platform::ActivationPolicy::accessory, socket, {}});
    std::shared_ptr<Platform::EventTap> plain;
    std::shared_ptr<Tavrin::KeyboardTap> keyboard;
    if (keyboardTap) {
        keyboard = Tavrin::KeyboardTap::create(desktop);
        keyboard->setRules(rules(), true);
        keyboard->start();
    } else {
        plain = desktop.events().createTap(SystemValues::TapPoint::HID, SystemValues::TapPlacement::Head,
                                           SystemValues::TapOptions::Default,
                                           Tavrin::KeyboardTap::keyboardEventMask,
                                           [](SystemValues::Event &) { return Platform::TapVerdict::pass; });
        plain->attach(Platform::RunLoop::main());
    }
    application.exec();
    ::_exit(0);
}

DeliveryLatency::Figures keyLatency(benchmark::State &state, int taps, bool keyboardTap) {
    SimDesktop::ServerProcess server(DeliveryLatency::serverOptions());
    std::vector<pid_t> children;
    if (taps > 0)
        children.push_back(startTapProcess(server.socketPath(), keyboardTap));

    const std::uint16_t delivers = keyboardTap ? KeyCode::B : KeyCode::A;
    DeliveryLatency::Destination destination(
        server.socketPath(), static_cast<std::size_t>(taps), "com.bench.destination",
        [delivers](const SimDesktop::DeliveredEvent &delivery) {
            return delivery.event.integerField(SystemValues::EventField::KeyboardKeycode) == delivers;
        });
    SimDesktop::Client poster(destination.options());

    std::vector<double> us;
    std::uint64_t expected = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        poster.post(SimDesktop::PostTarget::HID,
                    SimDesktop::Event::keyboard(KeyCode::A, (expected & 1) == 0));
        ++expected;
        if (!destination.waitFor(expected)) {
            state.SkipWithError("a key other than the one this path delivers reached the window");
            break;
        }
        us.push_back(DeliveryLatency::microsecondsSince(start));
    }
    DeliveryLatency::killAll(children);
    return DeliveryLatency::report(state, us);
}

// The medians and 99th percentiles of (a) and (b) so far, one per repetition.
std::vector<DeliveryLatency::Figures> noTapRuns, passThroughRuns;

DeliveryLatency::Figures medianOf(std::vector<DeliveryLatency::Figures> runs) {
    const auto middle = [&](double DeliveryLatency::Figures::*field) {
        std::vector<double> values;
        for (const auto &run : runs)
            values.push_back(run.*field);
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    };
    return {middle(&DeliveryLatency::Figures::median), middle(&DeliveryLatency::Figures::p99)};
}

void BM_NoTap(benchmark::State &state) {
    noTapRuns.push_back(keyLatency(state, 0, false));
}
void BM_PassThroughTap(benchmark::State &state) {
    passThroughRuns.push_back(keyLatency(state, 1, false));
}
void BM_KeyboardTap1000Rules(benchmark::State &state) {
    const auto tap = keyLatency(state, 1, true);
    if (noTapRuns.empty() || passThroughRuns.empty() || tap.median == 0)
        return;
    const auto none = medianOf(noTapRuns);
    const auto passThrough = medianOf(passThroughRuns);
    state.counters["added_us"] = tap.median - none.median;
    state.counters["twoCrossings_us"] = 2 * (passThrough.median - none.median);
    state.counters["p99_vs_passThrough"] = tap.p99 / passThrough.p99; // goal: at most 1.2
}

BENCHMARK(BM_NoTap)->Iterations(2000)->UseRealTime();
BENCHMARK(BM_PassThroughTap)->Iterations(2000)->UseRealTime();
BENCHMARK(BM_KeyboardTap1000Rules)->Iterations(2000)->UseRealTime();

} // namespace
