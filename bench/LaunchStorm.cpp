// Many applications launched at once (`tavrin-app-storm`: each a process of the session, with the
// standalone switcher among them halfway through) while this process runs the switcher's model
// and controller on its main thread, as the program runs them. A second thread asks the main
// thread for a turn every millisecond; each answer's time is the main thread's lateness.
//
// Counters: "measured_ms", the longest answer from the first launch until the main thread has
// taken in the last one (the standalone switcher found, every application known); "floor_ms", the
// longest over as long again at rest, right after; "ratio" of the two; "main_cpu_ms" and
// "floor_cpu_ms", the main thread's processor time over each span. A launch that costs the main
// thread only its own work keeps the ratio near 1 at every size.
#include "Platform/SimDesktop/DesktopClient.h"
#include "SimDesktop/Client/ServerProcess.h"
#include "Tavrin/Switcher/ApplicationSwitcherModel.h"

#include "CoreApplication.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <mutex>
#include <thread>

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

// Asks the main thread for a turn every millisecond while it runs and keeps the longest wait.
class Lateness {
public:
    Lateness() : thread_([this] { ask(); }) {}
    ~Lateness() {
        stopping_ = true;
        thread_.join();
    }
    // The longest wait since the last call.
    double takeLongest() {
        std::lock_guard lock(mutex_);
        const double longest = longest_;
        longest_ = 0;
        return longest;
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
                        longest_ = std::max(longest_, waited);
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
    double longest_ = 0;
    std::thread thread_;
};

// Runs the main thread's loop until `done` holds; false after a minute.
template <typename Done> bool runUntil(Done &&done) {
    const auto deadline = Clock::now() + std::chrono::minutes(1);
    while (!done()) {
        if (Clock::now() > deadline)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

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
    model.start();
    model.setDesiredEnabled(true);
    model.setTrusted(true);
    model.refreshConflictStatus();
    model.refreshRuntimeState();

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
    const auto known = [&] { return desktop.workspace().runningApplications().size(); };
    const std::size_t atRest = known();

    Lateness lateness;
    double measured = 0, floor = 0, mainCpu = 0, floorCpu = 0;
    int round = 0;
    for (auto _ : state) {
        runUntil([&] { return known() == atRest; });
        lateness.takeLongest();
        const double cpuStart = threadMilliseconds();
        const auto start = Clock::now();
        ask("launch " + std::to_string(count) + " storm" + std::to_string(round++) +
            " com.orvane.vontrel Vontrel");
        const bool taken = runUntil([&] {
            return model.conflictName().has_value() && known() == atRest + std::size_t(count) + 1 &&
                   storm.canReadLine();
        });
        const auto span = Clock::now() - start;
        state.SetIterationTime(std::chrono::duration<double>(span).count());
        measured = std::max(measured, lateness.takeLongest());
        mainCpu += threadMilliseconds() - cpuStart;
        storm.readLine();
        if (!taken) {
            state.SkipWithError("the burst was not taken in within a minute");
            break;
        }
        const double floorStart = threadMilliseconds();
        const auto rest = Clock::now() + span;
        runUntil([&] { return Clock::now() >= rest; });
        floor = std::max(floor, lateness.takeLongest());
        floorCpu += threadMilliseconds() - floorStart;
        ask("end");
        storm.waitForReadyRead(60000);
        storm.readLine();
    }
    state.counters["measured_ms"] = measured;
    state.counters["floor_ms"] = floor;
    state.counters["ratio"] = floor > 0 ? measured / floor : 0;
    state.counters["main_cpu_ms"] = mainCpu / static_cast<double>(std::max(round, 1));
    state.counters["floor_cpu_ms"] = floorCpu / static_cast<double>(std::max(round, 1));
    storm.closeWriteChannel();
    storm.waitForFinished();
    model.stop();
}

} // namespace

BENCHMARK(BM_LaunchStorm)
    ->Arg(100)
    ->Arg(200)
    ->Arg(500)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
