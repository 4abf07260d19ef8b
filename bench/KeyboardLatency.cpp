// A key posted at the HID point to its delivery at a destination window, in one run: (a) no tap,
// (b) a pass-through tap in another process, (c) the program's keyboard tap, in another process,
// with 1 000 rules, one of which remaps that key. (b) and (c) run the same process shape (the
// platform's client and a Qt main loop), so (c) − (b) is the keyboard tap's own cost and (c) − (a)
// what the program adds to a key. Each reports the median and the 99th percentile in µs.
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
        plain =
            desktop.events().createTap(Platform::TapPoint::HID, Platform::TapPlacement::Head,
                                       Platform::TapOptions::Default, Tavrin::KeyboardTap::keyboardEventMask,
                                       [](Platform::Event &) { return Platform::TapVerdict::pass; });
        plain->attach(Platform::RunLoop::main());
    }
    application.exec();
    ::_exit(0);
}

void keyLatency(benchmark::State &state, int taps, bool keyboardTap) {
    SimDesktop::ServerProcess server(DeliveryLatency::serverOptions());
    std::vector<pid_t> children;
    if (taps > 0)
        children.push_back(startTapProcess(server.socketPath(), keyboardTap));

    DeliveryLatency::Destination destination(server.socketPath(), static_cast<std::size_t>(taps), "com.bench.destination");
    SimDesktop::Client poster(destination.options());

    std::vector<double> us;
    std::uint64_t expected = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        poster.post(SimDesktop::PostTarget::HID,
                    SimDesktop::Event::keyboard(KeyCode::A, (expected & 1) == 0));
        ++expected;
        destination.waitFor(expected);
        us.push_back(DeliveryLatency::microsecondsSince(start));
    }
    DeliveryLatency::report(state, us);
    DeliveryLatency::killAll(children);
}

void BM_NoTap(benchmark::State &state) {
    keyLatency(state, 0, false);
}
void BM_PassThroughTap(benchmark::State &state) {
    keyLatency(state, 1, false);
}
void BM_KeyboardTap1000Rules(benchmark::State &state) {
    keyLatency(state, 1, true);
}

BENCHMARK(BM_NoTap)->Iterations(2000)->UseRealTime();
BENCHMARK(BM_PassThroughTap)->Iterations(2000)->UseRealTime();
BENCHMARK(BM_KeyboardTap1000Rules)->Iterations(2000)->UseRealTime();

} // namespace
