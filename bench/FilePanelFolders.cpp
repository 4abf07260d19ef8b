// Entering a folder of 100, 5 000, 20 000 and 100 000 files in the stand-in open and save panels,
// as 打开 and 存储 on its selected row enter it, until its rows are drawn. What counts is the main
// thread's longest hold meanwhile (where the keyboard tap's callback waits): the longest it worked
// before it came back to its event loop. "againstFloor" is each case's longest hold over the
// 100-file folder's, measured in the same run; "longest_ms" the hold itself.
//
// A shown folder of 2 000 files that a writer changes every 2 ms: the CPU the panel costs the
// process (every thread but the writer's) while it shows the folder, as a share of one core
// ("core"), against the same panel on the folder left quiet in the same run ("quietCore",
// "againstQuiet"), and that extra CPU in readings of the folder a second ("readingsPerSecond", by
// what one reading of it costs, "reading_ms", in the same run). The model reads a changing folder
// again at most once per max(250 ms, 4 × its last reading): its readings take at most a fifth of a
// core, whatever the writer does; the rest is the GUI thread's share of applying each.

#include "WidgetsApplication.h"

#include "Platform/FilePanels.h"
#include "Platform/SimDesktop/Qt/FilePanelDialog.h"
#include "Platform/SimDesktop/Qt/FolderListing.h"
#include "Support/TemporaryFolder.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Platform::Simulated::FilePanelDialog;

const int sizes[] = {100, 5'000, 20'000, 100'000};

// The session root: one folder of each size, of empty JSON documents, made once.
const std::filesystem::path &root() {
    static const TestSupport::TemporaryFolder folder;
    static const bool made = [] {
        for (int size : sizes) {
            const std::filesystem::path in = folder / std::to_string(size);
            std::filesystem::create_directories(in);
            for (int i = 0; i < size; ++i) {
                const std::string name = (in / ("document " + std::to_string(i) + ".json")).string();
                ::close(::open(name.c_str(), O_CREAT | O_WRONLY, 0644));
            }
        }
        return true;
    }();
    (void)made;
    return folder.path();
}

// The main thread's own time (its CPU time, so a busy machine's other work does not count),
// taken by each step between two returns to its event loop: the longest.
class HoldWatch {
public:
    template <class Step> void step(Step &&work) {
        const auto began = now();
        work();
        longest_ = std::max(longest_, now() - began);
    }
    std::chrono::nanoseconds longest() const { return longest_; }

private:
    static std::chrono::nanoseconds now() {
        timespec t{};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
    }
    std::chrono::nanoseconds longest_{};
};

Platform::FilePanelOptions panelOptions(bool save) {
    Platform::FilePanelOptions o;
    o.title = save ? "导出 Tavrin 配置" : "导入 Tavrin 配置";
    o.allowedTypes = {Platform::FileType::json};
    o.files = true;
    o.folders = false;
    o.proposedName = save ? "tavrin.json" : "";
    return o;
}

// Waits, serving the main thread's events, until `done` holds.
template <class Done> void serveUntil(Done done, HoldWatch *watch = nullptr) {
    while (!done()) {
        if (watch)
            watch->step([] { QApplication::processEvents(); });
        else
            QApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

int rows(FilePanelDialog &panel) {
    return panel.findChild<QAbstractItemView *>()->model()->rowCount();
}

// One entry into the folder of `size` files, from the root where the panel opens: the main
// thread's longest hold from the press until the folder's rows are drawn.
std::chrono::nanoseconds enterOnce(bool save, int size) {
    FilePanelDialog panel(panelOptions(save), save, root(), root(), root());
    panel.show();
    const std::string folder = "/" + std::to_string(size);
    serveUntil([&] { return panel.select(folder); });
    QApplication::processEvents();
    HoldWatch watch;
    watch.step([&] { panel.accept(); });
    serveUntil([&] { return panel.folder() == folder && rows(panel) == size; }, &watch);
    watch.step([&] {
        panel.findChild<QAbstractItemView *>()->viewport()->repaint();
        QApplication::processEvents();
    });
    return watch.longest();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The 100-file folder's longest hold in each panel, the median of a few entries.
double floorMilliseconds(bool save) {
    static double floors[2] = {0, 0};
    double &floor = floors[save];
    if (floor == 0) {
        ensureWidgets();
        std::vector<double> holds;
        for (int i = 0; i < 9; ++i)
            holds.push_back(std::chrono::duration<double, std::milli>(enterOnce(save, 100)).count());
        floor = median(holds);
    }
    return floor;
}

void enter(benchmark::State &state, bool save) {
    const int size = int(state.range(0));
    root();
    const double floor = floorMilliseconds(save);
    std::vector<double> holds;
    for (auto _ : state)
        holds.push_back(std::chrono::duration<double, std::milli>(enterOnce(save, size)).count());
    state.counters["longest_ms"] = median(holds);
    state.counters["againstFloor"] = median(holds) / floor;
}

void sizesOf(benchmark::internal::Benchmark *b) {
    for (int size : sizes)
        b->Arg(size);
    b->Iterations(5)->Unit(benchmark::kMillisecond);
}

std::chrono::nanoseconds cpu(clockid_t clock) {
    timespec t{};
    ::clock_gettime(clock, &t);
    return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
}

const std::filesystem::path &changingFolder() {
    static const std::filesystem::path folder = [] {
        const std::filesystem::path in = root() / "changing";
        std::filesystem::create_directories(in);
        for (int i = 0; i < 2'000; ++i)
            ::close(
                ::open((in / ("document " + std::to_string(i) + ".json")).c_str(), O_CREAT | O_WRONLY, 0644));
        return in;
    }();
    return folder;
}

// The CPU of every thread of the process but the writer's, as a share of one core, over `window`
// of the panel showing the changing folder, served by its event loop; with a writer making or
// removing a file there every 2 ms when `writing`.
double panelCore(bool writing, std::chrono::milliseconds window) {
    FilePanelDialog panel(panelOptions(false), false, root(), changingFolder(), root());
    panel.show();
    serveUntil([&] { return rows(panel) >= 2'000; });
    std::atomic<bool> done = false;
    std::chrono::nanoseconds writer{};
    std::thread write;
    const auto began = cpu(CLOCK_PROCESS_CPUTIME_ID);
    if (writing)
        write = std::thread([&] {
            for (int i = 0; !done; ++i) {
                const std::string name =
                    (changingFolder() / ("new " + std::to_string(i % 50) + ".json")).string();
                if (i % 100 < 50)
                    ::close(::open(name.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
                else
                    ::unlink(name.c_str());
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            writer = cpu(CLOCK_THREAD_CPUTIME_ID);
        });
    QEventLoop loop;
    QTimer::singleShot(window, &loop, &QEventLoop::quit);
    loop.exec();
    done = true;
    if (write.joinable())
        write.join();
    const auto used = cpu(CLOCK_PROCESS_CPUTIME_ID) - began - writer;
    return std::chrono::duration<double>(used) / std::chrono::duration<double>(window);
}

// The CPU one reading of the changing folder costs, the median of a few, in seconds.
double oneReading() {
    std::vector<double> took;
    const std::atomic<bool> left = false;
    for (int i = 0; i < 5; ++i) {
        const auto began = cpu(CLOCK_THREAD_CPUTIME_ID);
        Platform::Simulated::FolderListing::read(
            QString::fromStdString(changingFolder().string()), false, [](const QString &) { return false; },
            left);
        took.push_back(std::chrono::duration<double>(cpu(CLOCK_THREAD_CPUTIME_ID) - began).count());
    }
    return median(took);
}

void changing(benchmark::State &state) {
    ensureWidgets();
    constexpr std::chrono::milliseconds window{3'000};
    const double reading = oneReading();
    std::vector<double> quiet, busy;
    for (auto _ : state) {
        quiet.push_back(panelCore(false, window));
        busy.push_back(panelCore(true, window));
    }
    state.counters["core"] = median(busy);
    state.counters["quietCore"] = median(quiet);
    state.counters["againstQuiet"] = median(busy) / std::max(median(quiet), 1e-6);
    state.counters["readingsPerSecond"] = std::max(0.0, median(busy) - median(quiet)) / reading;
    state.counters["reading_ms"] = reading * 1'000;
}

} // namespace

BENCHMARK_CAPTURE(enter, OpenPanel, false)->Apply(sizesOf);
BENCHMARK_CAPTURE(enter, SavePanel, true)->Apply(sizesOf);
BENCHMARK(changing)->Iterations(3)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
