// How late the single-press output of a double-press rule reaches the front window after its
// deadline: a lone press of Control-H, which has a single rule (⌘←) and a double rule, posted at
// the HID point of a session; the program's keyboard tap runs in another process, as the program
// does, and its decision thread posts ⌘← once the double-press interval has passed. The figure is
// the arrival of that ⌘← at the destination window minus the deadline (the press's own timestamp
// plus the interval), on the monotonic clock every process shares. Reports the median and the
// 99th percentile in µs.
#include "Platform/SimDesktop/DesktopClient.h"
#include "Tavrin/Keyboard/KeyboardTap.h"

#include <QCoreApplication>

#include "DeliveryLatency.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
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

void BM_SinglePressLateness(benchmark::State &state) {
    auto options = DeliveryLatency::serverOptions();
    options.config["doubleClickInterval"] = interval;
    SimDesktop::ServerProcess server(options);
    const std::vector<pid_t> children{startTapProcess(server.socketPath())};
    // Only the single rule's ⌘←, down then up: the press itself, or the double rule's output,
    // arriving instead means the decision went wrong and the run measures nothing.
    DeliveryLatency::Destination destination(
        server.socketPath(), 1, "com.bench.destination", [](const SimDesktop::DeliveredEvent &delivery) {
            return delivery.event.integerField(Field::KeyboardKeycode) == KeyCode::LeftArrow &&
                   (delivery.event.flags & Flag::Command) != 0;
        });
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
    DeliveryLatency::report(state, us);
}

BENCHMARK(BM_SinglePressLateness)->Iterations(200)->UseRealTime();

} // namespace
