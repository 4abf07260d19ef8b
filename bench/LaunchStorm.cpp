// Many applications launched at once (`tavrin-app-storm`: each a process of the session, with the
// standalone switcher among them halfway through) while this process, a desktop application as the
// program is, takes in their launch notices on its main thread. A second thread asks the main
// thread for a turn every millisecond; each answer's time is the main thread's lateness.
//
// Each round launches the burst twice and ends it after each: with the switcher's model and
// controller started, as the program runs them (measured), and with them stopped (the floor: what
// the launches cost any application). The rounds alternate which of the two goes first, and one
// burst before them is not counted: the first burst of a new desktop and a new storm process (its
// first 500 forks, the desktop's tables growing) costs every thread of the machine tens of
// milliseconds of waiting, and would be charged to whichever side it fell on. Counters:
// "measured_ms" and "floor_ms", the longest answer from the first launch until the main thread has
// taken in the last one (and, with the model, the standalone switcher is found); "ratio" of the
// two; "p99_ms", "floor_p99_ms" and "p99_ratio", the answer that all but the slowest hundredth stay
// within, which one wake-up the scheduler delays does not decide; "main_cpu_ms" and "floor_cpu_ms",
// the main thread's processor time over each burst, and "cpu_ratio"; "busy_ms", "floor_busy_ms" and
// "busy_ratio", the longest stretch of the main thread's own work between two waits for events, in
// wall time, so a question to the desktop that waits for its answer inside a stretch counts whole.
// A launch that costs the main thread only its own work keeps the ratios near 1 at every size.
#include "Platform/SimDesktop/DesktopClient.h"
#include "SimDesktop/Client/ServerProcess.h"
#include "Tavrin/Switcher/ApplicationSwitcherModel.h"

#include "CoreApplication.h"

#include <QAbstractEventDispatcher>
#include <QEventLoop>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The panel is not what is measured: it takes the controller's calls and draws nothing.
class SilentPanel : public VontrelCore::ApplicationSwitcherPresenting {
public:
    VontrelCore::PanelModel &model() override { return model_; }
    void show(const VontrelCore::SwitchSession &, const VontrelCore::IconMap &) override {}
    void update(const VontrelCore::SwitchSession &) override {}
    void update(const VontrelCore::IconMap &) override {}
    void hide() override {}

private:
    VontrelCore::PanelModel model_;
};

double threadMilliseconds() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Asks the main thread for a turn every millisecond while it runs and keeps every wait.
class Lateness {
public:
    Lateness() : thread_([this] { ask(); }) {}
    ~Lateness() {
        stopping_ = true;
        thread_.join();
    }
    // The waits since the last call.
    std::vector<double> take() {
        std::lock_guard lock(mutex_);
        return std::exchange(waits_, {});
    }

private:
    void ask() {
        while (!stopping_) {
            if (!waiting_.exchange(true)) {
                const auto asked = Clock::now();
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(),
                    [this, asked] {
                        const double waited =
                            std::chrono::duration<double, std::milli>(Clock::now() - asked).count();
                        std::lock_guard lock(mutex_);
                        waits_.push_back(waited);
                        waiting_ = false;
                    },
                    Qt::QueuedConnection);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    std::atomic<bool> stopping_ = false;
    std::atomic<bool> waiting_ = false;
    std::mutex mutex_;
    std::vector<double> waits_;
    std::thread thread_;
};

// The wait that `share` of the waits do not pass (0.99: all but the slowest hundredth).
double quantile(std::vector<double> waits, double share) {
    if (waits.empty())
        return 0;
    const auto at = static_cast<std::size_t>(share * static_cast<double>(waits.size() - 1));
    std::nth_element(waits.begin(), waits.begin() + static_cast<std::ptrdiff_t>(at), waits.end());
    return waits[at];
}

// The main thread's longest stretch of work between two waits for events, in wall time: how long
// a key arriving meanwhile waits for the loop because of what the process does there, its own
// work and any answer it waits for.
class BusyStretches {
public:
    BusyStretches() {
        auto *dispatcher = QAbstractEventDispatcher::instance();
        QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, &context_,
                         [this] { awake_ = Clock::now(); });
        QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, &context_, [this] {
            if (awake_)
                longest_ = std::max(
                    longest_, std::chrono::duration<double, std::milli>(Clock::now() - *awake_).count());
            awake_.reset();
        });
    }
    // The longest since the last call; the stretch under way counts from now.
    double takeLongest() {
        if (awake_)
            awake_ = Clock::now();
        return std::exchange(longest_, 0.0);
    }

private:
    QObject context_;
    std::optional<Clock::time_point> awake_;
    double longest_ = 0;
};

// Runs the main thread's loop, waiting, until `done` holds (checked every 5 ms); false after `limit`.
template <typename Done> bool runUntil(Done &&done, Clock::duration limit = std::chrono::minutes(1)) {
    const auto deadline = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() > deadline)
            return false;
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

// One burst with the switcher's model started or stopped: the main thread's answers and its
// processor time, from the first launch until it has taken in the last one.
struct Burst {
    std::vector<double> waits;
    double cpu = 0;
    double busy = 0;
    double seconds = 0;
};

void BM_LaunchStorm(benchmark::State &state) {
    ensureApplication();
    const int count = static_cast<int>(state.range(0));
    SimDesktop::ServerProcess::Options serverOptions;
    serverOptions.config = {{"trust", {{"default", true}}}, {"standIns", {{"finder", {{"enabled", false}}}}}};
    SimDesktop::ServerProcess server(serverOptions);
    Platform::Simulated::DesktopClient::Options options;
    options.bundleIdentifier = "com.bench.program";
    options.socketPath = server.socketPath();
    Platform::Simulated::DesktopClient desktop(options);
    Tavrin::ApplicationSwitcherModel model(desktop, std::make_unique<SilentPanel>(),
                                           Tavrin::LaunchOptions({}));
    model.setDesiredEnabled(true);
    model.setTrusted(true);
    int launches = 0, ends = 0;
    const auto counting = desktop.workspace().observe(Platform::WorkspaceNotification::didLaunchApplication,
                                                      [&](const Platform::ApplicationRef &) { ++launches; });
    const auto ending = desktop.workspace().observe(Platform::WorkspaceNotification::didTerminateApplication,
                                                    [&](const Platform::ApplicationRef &) { ++ends; });

    QProcess storm;
    auto environment = QProcessEnvironment::systemEnvironment();
    for (const auto &[name, value] : server.environment())
        environment.insert(QString::fromStdString(name), QString::fromStdString(value));
    storm.setProcessEnvironment(environment);
    storm.start(TAVRIN_APP_STORM, {});
    if (!storm.waitForStarted()) {
        state.SkipWithError("the storm did not start");
        return;
    }
    const auto ask = [&](const std::string &line) {
        storm.write((line + "\n").c_str());
        storm.waitForBytesWritten();
    };

    Lateness lateness;
    BusyStretches stretches;
    int round = 0;
    // Launches a burst (the standalone switcher among it) and ends it again.
    const auto burst = [&](bool switcher) -> std::optional<Burst> {
        // Switching the switcher on is not a launch's cost: what its start sets going settles first.
        if (switcher) {
            model.start();
            runUntil([] { return false; }, std::chrono::milliseconds(50));
        }
        const int launched = launches + count + 1, ended = ends + count + 1;
        // The request is written before the counts start, while the loop does not run: the
        // bench's own wait for the pipe is not the main thread's, and no notice is taken in yet.
        ask("launch " + std::to_string(count) + " storm" + std::to_string(round++) +
            " com.orvane.vontrel Vontrel");
        lateness.take();
        stretches.takeLongest();
        const double cpuStart = threadMilliseconds();
        const auto started = Clock::now();
        const bool taken = runUntil([&] {
            return launches >= launched && storm.canReadLine() &&
                   (!switcher || model.conflictName().has_value());
        });
        const Burst measured{lateness.take(), threadMilliseconds() - cpuStart, stretches.takeLongest(),
                             std::chrono::duration<double>(Clock::now() - started).count()};
        storm.readLine();
        ask("end");
        const bool gone = runUntil([&] { return ends >= ended && storm.canReadLine(); });
        storm.readLine();
        model.stop();
        if (!taken || !gone)
            return std::nullopt;
        return measured;
    };

    if (!burst(false)) {
        state.SkipWithError("the first burst was not taken in within a minute");
        return;
    }
    Burst measured, floor;
    bool switcherFirst = true;
    for (auto _ : state) {
        const auto first = burst(switcherFirst);
        const auto second = first ? burst(!switcherFirst) : std::nullopt;
        const auto on = switcherFirst ? first : second;
        const auto off = switcherFirst ? second : first;
        switcherFirst = !switcherFirst;
        if (!on || !off) {
            state.SkipWithError("a burst was not taken in within a minute");
            break;
        }
        state.SetIterationTime(on->seconds);
        for (auto [side, run] : {std::pair{&measured, &*on}, std::pair{&floor, &*off}}) {
            side->waits.insert(side->waits.end(), run->waits.begin(), run->waits.end());
            side->cpu += run->cpu;
            side->busy = std::max(side->busy, run->busy);
        }
    }
    const auto ratio = [](double measured, double floor) { return floor > 0 ? measured / floor : 0; };
    const double longest = quantile(measured.waits, 1), floorLongest = quantile(floor.waits, 1);
    const double p99 = quantile(measured.waits, 0.99), floorP99 = quantile(floor.waits, 0.99);
    state.counters["measured_ms"] = longest;
    state.counters["floor_ms"] = floorLongest;
    state.counters["ratio"] = ratio(longest, floorLongest);
    state.counters["p99_ms"] = p99;
    state.counters["floor_p99_ms"] = floorP99;
    state.counters["p99_ratio"] = ratio(p99, floorP99);
    state.counters["main_cpu_ms"] = measured.cpu / static_cast<double>(state.iterations());
    state.counters["floor_cpu_ms"] = floor.cpu / static_cast<double>(state.iterations());
    state.counters["cpu_ratio"] = ratio(measured.cpu, floor.cpu);
    state.counters["busy_ms"] = measured.busy;
    state.counters["floor_busy_ms"] = floor.busy;
    state.counters["busy_ratio"] = ratio(measured.busy, floor.busy);
    storm.closeWriteChannel();
    storm.waitForFinished();
}

} // namespace

BENCHMARK(BM_LaunchStorm)
    ->Arg(100)
    ->Arg(200)
    ->Arg(500)
    ->Iterations(8)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
