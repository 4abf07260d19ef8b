// A key posted at the HID point to its delivery at a destination window, in one run: (a) no tap,
// (b) a pass-through tap in another process, (c) the program's keyboard tap, in another process,
// with 1 000 rules, one of which remaps that key. (b) and (c) run the same process shape (the
// platform's client and a Qt main loop), so (c) − (b) is the keyboard tap's own cost and (c) − (a)
// what the program adds to a key. Each reports the median and the 99th percentile in µs.
#include "Platform/RunLoop.h"
#include "Platform/SimDesktop/DesktopClient.h"
#include "SimDesktop/Client/Client.h"
#include "SimDesktop/Client/ServerProcess.h"
#include "Tavrin/Keyboard/KeyboardTap.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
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
        {"com.bench.tap", "Tap", Platform::ActivationPolicy::accessory, socket});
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
    SimDesktop::ServerProcess::Options options;
    options.config = {{"trust", {{"default", true}}}, {"standIns", {{"finder", {{"enabled", false}}}}}};
    SimDesktop::ServerProcess server(options);
    std::vector<pid_t> children;
    if (taps > 0)
        children.push_back(startTapProcess(server.socketPath(), keyboardTap));

    SimDesktop::Client::Options clientOptions;
    clientOptions.socketPath = server.socketPath();
    clientOptions.autoStart = false;
    SimDesktop::Client destination(clientOptions);
    while (destination.tapList().size() < static_cast<std::size_t>(taps))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::atomic<std::uint64_t> delivered{0};
    destination.setDeliveryHandler([&](const SimDesktop::DeliveredEvent &) {
        delivered.fetch_add(1, std::memory_order_release);
        delivered.notify_one();
    });
    destination.registerApp("com.bench.destination");
    destination.createWindow({0, 25, 800, 600});
    SimDesktop::Client poster(clientOptions);

    std::vector<double> us;
    std::uint64_t expected = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        poster.post(SimDesktop::PostTarget::HID,
                    SimDesktop::Event::keyboard(KeyCode::A, (expected & 1) == 0));
        ++expected;
        for (auto seen = delivered.load(std::memory_order_acquire); seen < expected;
             seen = delivered.load(std::memory_order_acquire))
            delivered.wait(seen, std::memory_order_acquire);
        us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    std::sort(us.begin(), us.end());
    state.counters["median_us"] = us[us.size() / 2];
    state.counters["p99_us"] = us[std::min(us.size() - 1, us.size() * 99 / 100)];
    for (pid_t pid : children) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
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
