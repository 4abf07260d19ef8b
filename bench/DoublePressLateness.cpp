// How late the single-press output of a double-press rule reaches the front window after its
// deadline: a lone press of Control-H, which has a single rule (⌘←) and a double rule, posted at
// the HID point of a session; the program's keyboard tap runs in another process, as the program
// does, and its decision thread posts ⌘← once the double-press interval has passed. The figure is
// the arrival of that ⌘← at the destination window minus the deadline (the press's own timestamp
// plus the interval), on the monotonic clock every process shares. Reports the median and the
// 99th percentile in µs.
//
// Its floor, in the same run: a bare client in another process (no Qt, no tap, no rules) that
// sleeps until the same deadline, told when a press would have been, and then posts one ⌘←. Its
// lateness is what this machine's wake-up after an idle interval and one delivery cost; the
// single press reports its 99th percentile against it ("p99_vs_floor", "p99_above_floor_us").
#include "Platform/SimDesktop/DesktopClient.h"
#include "Tavrin/Keyboard/KeyboardTap.h"

#include <QCoreApplication>

#include "DeliveryLatency.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <unistd.h>

namespace {

namespace KeyCode = SystemValues::KeyCode;
namespace Flag = SystemValues::EventFlag;
namespace Field = SystemValues::EventField;

// The session's double-click interval, at the keyboard tap's own lower bound.
constexpr double interval = Tavrin::KeyboardTap::minimumDoublePressInterval;

// The keyboard tap with a double and a single rule on Control-H, in a Qt main loop of its own.
// It runs until it is killed.
pid_t startTapProcess(const std::string &socket) {
    const pid_t pid = ::fork();
    if (pid != 0)
        return pid;
    int argc = 1;
    char name[] = "tap";
    char *argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    Platform::Simulated::DesktopClient desktop(
        {"com.bench.tap", "Tap", Platform::ActivationPolicy::accessory, socket, {}});
    const LunketCore::Shortcut source(KeyCode::H, Flag::Control, "H");
    LunketCore::MappingRule single(Base::Uuid::random(), "", std::nullopt, source,
                                   LunketCore::Shortcut(KeyCode::LeftArrow, Flag::Command, "←"), true,
                                   std::nullopt);
    auto doublePress = single;
    doublePress.id = Base::Uuid::random();
    doublePress.target = LunketCore::Shortcut(KeyCode::RightArrow, Flag::Command, "→");
    doublePress.trigger = LunketCore::KeyboardTrigger::doublePress;
    auto tap = Tavrin::KeyboardTap::create(desktop);
    tap->setRules({doublePress, single}, true);
    tap->start();
    application.exec();
    ::_exit(0);
}

SimDesktop::Event commandLeftArrow() {
    auto event = SimDesktop::Event::keyboard(KeyCode::LeftArrow, true);
    event.flags |= Flag::Command;
    return event;
}

bool isCommandLeftArrow(const SimDesktop::DeliveredEvent &delivery) {
    return delivery.event.integerField(Field::KeyboardKeycode) == KeyCode::LeftArrow &&
           (delivery.event.flags & Flag::Command) != 0;
}

// The floor's process: a bare client that reads a deadline (monotonic nanoseconds) from `deadlines`,
// sleeps until then and posts one ⌘← at the HID point, until it is killed. It writes one byte to
// `ready` once connected.
pid_t startSleeperProcess(const std::string &socket, int deadlines, int ready) {
    const pid_t pid = ::fork();
    if (pid != 0)
        return pid;
    SimDesktop::Client::Options options;
    options.socketPath = socket;
    options.autoStart = false;
    SimDesktop::Client client(options);
    const char byte = 1;
    if (::write(ready, &byte, 1) != 1)
        ::_exit(1);
    for (std::int64_t at = 0; ::read(deadlines, &at, sizeof at) == static_cast<ssize_t>(sizeof at);) {
        std::this_thread::sleep_until(DeliveryLatency::Clock::time_point(std::chrono::nanoseconds(at)));
        client.post(SimDesktop::PostTarget::HID, commandLeftArrow());
    }
    ::_exit(0);
}

DeliveryLatency::Figures floorRun;

void BM_BareClientLateness(benchmark::State &state) {
    SimDesktop::ServerProcess server(DeliveryLatency::serverOptions());
    int deadlines[2], ready[2];
    if (::pipe(deadlines) != 0 || ::pipe(ready) != 0) {
        state.SkipWithError("no pipe");
        return;
    }
    const std::vector<pid_t> children{startSleeperProcess(server.socketPath(), deadlines[0], ready[1])};
    char byte = 0;
    const bool connected = ::read(ready[0], &byte, 1) == 1;
    DeliveryLatency::Destination destination(server.socketPath(), 0, "com.bench.destination",
                                             isCommandLeftArrow);

    std::vector<double> us;
    std::uint64_t expected = 0;
    for (auto _ : state) {
        if (!connected) {
            state.SkipWithError("the bare client did not connect");
            break;
        }
        const auto deadline =
            DeliveryLatency::Clock::now() + std::chrono::duration_cast<DeliveryLatency::Clock::duration>(
                                                std::chrono::duration<double>(interval));
        const std::int64_t at = std::chrono::nanoseconds(deadline.time_since_epoch()).count();
        if (::write(deadlines[1], &at, sizeof at) != static_cast<ssize_t>(sizeof at) ||
            !destination.waitFor(++expected)) {
            state.SkipWithError("something other than the bare client's key reached the window");
            break;
        }
        us.push_back(
            std::chrono::duration<double, std::micro>(destination.arrival(expected) - deadline).count());
    }
    DeliveryLatency::killAll(children);
    for (int fd : {deadlines[0], deadlines[1], ready[0], ready[1]})
        ::close(fd);
    floorRun = DeliveryLatency::report(state, us);
}

void BM_SinglePressLateness(benchmark::State &state) {
    auto options = DeliveryLatency::serverOptions();
    options.config["doubleClickInterval"] = interval;
    SimDesktop::ServerProcess server(options);
    const std::vector<pid_t> children{startTapProcess(server.socketPath())};
    // Only the single rule's ⌘←, down then up: the press itself, or the double rule's output,
    // arriving instead means the decision went wrong and the run measures nothing.
    DeliveryLatency::Destination destination(server.socketPath(), 1, "com.bench.destination",
                                             isCommandLeftArrow);
    SimDesktop::Client poster(destination.options());

    std::vector<double> us;
    std::uint64_t expected = 0;
    for (auto _ : state) {
        auto down = SimDesktop::Event::keyboard(KeyCode::H, true);
        down.flags |= Flag::Control;
        auto up = SimDesktop::Event::keyboard(KeyCode::H, false);
        up.flags |= Flag::Control;
        const auto deadline = DeliveryLatency::Clock::time_point(std::chrono::nanoseconds(down.timestamp)) +
                              std::chrono::duration_cast<DeliveryLatency::Clock::duration>(
                                  std::chrono::duration<double>(interval));
        poster.post(SimDesktop::PostTarget::HID, down);
        poster.post(SimDesktop::PostTarget::HID, up);
        expected += 2;
        if (!destination.waitFor(expected)) {
            state.SkipWithError("something other than the single rule's output reached the window");
            break;
        }
        us.push_back(
            std::chrono::duration<double, std::micro>(destination.arrival(expected - 1) - deadline).count());
    }
    DeliveryLatency::killAll(children);
    const auto figures = DeliveryLatency::report(state, us);
    if (figures.p99 == 0 || floorRun.p99 == 0)
        return;
    state.counters["floor_p99_us"] = floorRun.p99;
    state.counters["p99_vs_floor"] = figures.p99 / floorRun.p99;
    state.counters["p99_above_floor_us"] = figures.p99 - floorRun.p99;
}

BENCHMARK(BM_BareClientLateness)->Iterations(200)->UseRealTime();
BENCHMARK(BM_SinglePressLateness)->Iterations(200)->UseRealTime();

} // namespace
