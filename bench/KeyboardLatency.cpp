// A key posted at the HID point to its delivery at a destination window, in one run: (a) no tap,
// (b) a pass-through tap in another process, (c) a tap without rules that swallows A and posts B
// again at the HID point, (d) the program's keyboard tap, in another process, with 1 000 rules,
// one of which remaps that key. (b), (c) and (d) run the same process shape (the platform's client
// and a Qt main loop). Each reports the median and the 99th percentile in µs, and every delivery
// must be the key that path should deliver (A, or B once reposted), so a tap that failed to
// install is never measured as a fast one.
//
// The remapped key crosses the taps twice: the tap swallows A and posts B at the HID point, which
// passes the taps again. (c) is that path with nothing decided on the way, so it is (d)'s floor:
// what this machine's wake-ups and hops cost. (d) reports what it adds to a key, (d) − (a), beside
// the floor of two pass-through crossings, 2 × ((b) − (a)), its 99th percentile over (b)'s, and its
// median and 99th percentile against (c)'s ("p99_vs_repost", "p99_above_repost_us"), all from the
// medians of the earlier figures measured in the same process (over their repetitions).
#include "Platform/RunLoop.h"
#include "Platform/SimDesktop/DesktopClient.h"
#include "Tavrin/Keyboard/KeyboardTap.h"

#include <QCoreApplication>

#include "DeliveryLatency.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <optional>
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

enum class TapKind { passThrough, repost, keyboard };

// Another process, as the program is one: a Qt main loop holding a tap that passes every key, one
// that swallows A and posts B in its place, or the keyboard tap with its rules. It runs until it
// is killed.
pid_t startTapProcess(const std::string &socket, TapKind kind) {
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
    if (kind == TapKind::keyboard) {
        keyboard = Tavrin::KeyboardTap::create(desktop);
        keyboard->setRules(rules(), true);
        keyboard->start();
    } else {
        const bool repost = kind == TapKind::repost;
        plain = desktop.events().createTap(
            SystemValues::TapPoint::HID, SystemValues::TapPlacement::Head, SystemValues::TapOptions::Default,
            Tavrin::KeyboardTap::keyboardEventMask, [&desktop, repost](SystemValues::Event &event) {
                if (!repost || event.integerField(SystemValues::EventField::KeyboardKeycode) != KeyCode::A)
                    return Platform::TapVerdict::pass;
                auto again = event;
                again.setIntegerField(SystemValues::EventField::KeyboardKeycode, KeyCode::B);
                desktop.events().post(SystemValues::TapPoint::HID, again);
                return Platform::TapVerdict::swallow;
            });
        plain->attach(Platform::RunLoop::main());
    }
    application.exec();
    ::_exit(0);
}

DeliveryLatency::Figures keyLatency(benchmark::State &state, std::optional<TapKind> tap) {
    SimDesktop::ServerProcess server(DeliveryLatency::serverOptions());
    std::vector<pid_t> children;
    if (tap)
        children.push_back(startTapProcess(server.socketPath(), *tap));

    const std::uint16_t delivers = tap && *tap != TapKind::passThrough ? KeyCode::B : KeyCode::A;
    DeliveryLatency::Destination destination(
        server.socketPath(), tap ? 1u : 0u, "com.bench.destination",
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
std::vector<DeliveryLatency::Figures> noTapRuns, passThroughRuns, repostRuns;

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
    noTapRuns.push_back(keyLatency(state, std::nullopt));
}
void BM_PassThroughTap(benchmark::State &state) {
    passThroughRuns.push_back(keyLatency(state, TapKind::passThrough));
}
void BM_RepostingTap(benchmark::State &state) {
    repostRuns.push_back(keyLatency(state, TapKind::repost));
}
void BM_KeyboardTap1000Rules(benchmark::State &state) {
    const auto tap = keyLatency(state, TapKind::keyboard);
    if (noTapRuns.empty() || passThroughRuns.empty() || repostRuns.empty() || tap.median == 0)
        return;
    const auto none = medianOf(noTapRuns);
    const auto passThrough = medianOf(passThroughRuns);
    const auto repost = medianOf(repostRuns);
    state.counters["added_us"] = tap.median - none.median;
    state.counters["twoCrossings_us"] = 2 * (passThrough.median - none.median);
    state.counters["p99_vs_passThrough"] = tap.p99 / passThrough.p99; // goal: at most 1.2
    state.counters["median_vs_repost"] = tap.median / repost.median;
    state.counters["p99_vs_repost"] = tap.p99 / repost.p99;
    state.counters["p99_above_repost_us"] = tap.p99 - repost.p99;
}

BENCHMARK(BM_NoTap)->Iterations(2000)->UseRealTime();
BENCHMARK(BM_PassThroughTap)->Iterations(2000)->UseRealTime();
BENCHMARK(BM_RepostingTap)->Iterations(2000)->UseRealTime();
BENCHMARK(BM_KeyboardTap1000Rules)->Iterations(2000)->UseRealTime();

} // namespace
