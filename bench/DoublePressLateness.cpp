// How late the single-press output of a double-press rule leaves after its deadline: a lone press
// of a key with a single and a double rule, and the time from the deadline to the decision
// thread's flush, on the real monotonic clock. Reports the median and the 99th percentile in µs.
// The fake desktop stands in for the system, on the real monotonic clock.
#include "Tavrin/Keyboard/KeyboardTap.h"

#include "Base/Clock.h"
#include "Platform/Fakes/FakeDesktop.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>

namespace {

namespace KeyCode = SystemValues::KeyCode;
namespace Flag = SystemValues::EventFlag;

class RealClock : public PlatformFakes::FakeClock {
public:
    std::uint64_t uptimeNanoseconds() override { return Base::Clock::uptimeNanoseconds(); }
};

class RealTimeDesktop : public PlatformFakes::FakeDesktop {
public:
    RealClock &clock() override { return clock_; }

private:
    RealClock clock_;
};

void BM_SinglePressLateness(benchmark::State &state) {
    int argc = 1;
    char name[] = "bench";
    char *argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    RealTimeDesktop desktop;
    desktop.settings().doubleClick = 0.3;
    std::mutex mutex;
    std::condition_variable flushed;
    std::uint64_t flushedAt = 0;
    auto tap = Tavrin::KeyboardTap::create(desktop);
    tap->onFunctionState = [&](const std::string &text) {
        if (text.rfind("超时回调执行", 0) != 0)
            return;
        std::lock_guard lock(mutex);
        flushedAt = Base::Clock::uptimeNanoseconds();
        flushed.notify_one();
    };
    const LunketCore::Shortcut source(KeyCode::H, Flag::Control, "H");
    auto single = LunketCore::MappingRule(Base::Uuid::random(), "", std::nullopt, source,
                                          LunketCore::Shortcut(KeyCode::LeftArrow, Flag::Command, "←"), true,
                                          std::nullopt);
    auto doublePress = single;
    doublePress.id = Base::Uuid::random();
    doublePress.trigger = LunketCore::KeyboardTrigger::doublePress;
    tap->setRules({doublePress, single}, true);
    tap->start();

    std::vector<double> us;
    for (auto _ : state) {
        {
            std::lock_guard lock(mutex);
            flushedAt = 0;
        }
        auto down = Platform::Event::keyboard(KeyCode::H, true);
        down.flags |= Flag::Control;
        desktop.events().inject(down);
        desktop.settle();
        const double deadline =
            1e9 * tap->inspectEngine([](const auto &engine) { return *engine.pendingDeadline(); });
        std::unique_lock lock(mutex);
        flushed.wait(lock, [&] { return flushedAt != 0; });
        us.push_back((static_cast<double>(flushedAt) - deadline) / 1e3);
    }
    tap->stop();
    std::sort(us.begin(), us.end());
    state.counters["p50_us"] = us[us.size() / 2];
    state.counters["p99_us"] = us[std::min(us.size() - 1, us.size() * 99 / 100)];
}

BENCHMARK(BM_SinglePressLateness)->Iterations(200)->UseRealTime();

} // namespace
