// Entering a folder of 100, 5 000, 20 000 and 100 000 files in the stand-in open and save panels,
// as 打开 and 存储 on its selected row enter it, until its rows are drawn. What counts is the main
// thread's longest hold meanwhile (where the keyboard tap's callback waits): the longest another
// thread waited for a call it queued there. "againstFloor" is each case's longest hold over the
// 100-file folder's, measured in the same run; "longest_ms" the hold itself.

#include "WidgetsApplication.h"

#include "Platform/FilePanels.h"
#include "Platform/SimDesktop/Qt/FilePanelDialog.h"
#include "Support/TemporaryFolder.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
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

// Another thread queueing a call on the main thread one after the other: the longest it waited
// for one to run.
class HoldWatch {
public:
    HoldWatch()
        : thread_([this] {
              while (!stop_) {
                  const auto asked = Clock::now();
                  auto ran = std::make_shared<std::atomic<bool>>(false);
                  QMetaObject::invokeMethod(
                      qApp,
                      [this, ran] {
                          std::lock_guard lock(mutex_);
                          *ran = true;
                          answered_.notify_all();
                      },
                      Qt::QueuedConnection);
                  std::unique_lock lock(mutex_);
                  answered_.wait(lock, [&] { return ran->load() || stop_; });
                  longest_ = std::max(longest_, Clock::now() - asked);
              }
          }) {}
    ~HoldWatch() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
            answered_.notify_all();
        }
        thread_.join();
    }
    Clock::duration longest() {
        std::lock_guard lock(mutex_);
        return longest_;
    }

private:
    std::mutex mutex_;
    std::condition_variable answered_;
    std::atomic<bool> stop_ = false;
    Clock::duration longest_{};
    std::thread thread_;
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
template <class Done> void serveUntil(Done done) {
    while (!done())
        QApplication::processEvents(QEventLoop::AllEvents, 5);
}

int rows(FilePanelDialog &panel) {
    return panel.findChild<QAbstractItemView *>()->model()->rowCount();
}

// One entry into the folder of `size` files, from the root where the panel opens: the main
// thread's longest hold from the press until the folder's rows are drawn.
Clock::duration enterOnce(bool save, int size) {
    FilePanelDialog panel(panelOptions(save), save, root(), root(), root());
    panel.show();
    const std::string folder = "/" + std::to_string(size);
    serveUntil([&] { return panel.select(folder); });
    QApplication::processEvents();
    Clock::duration longest;
    {
        HoldWatch watch;
        panel.accept();
        serveUntil([&] { return panel.folder() == folder && rows(panel) == size; });
        panel.findChild<QAbstractItemView *>()->viewport()->repaint();
        QApplication::processEvents();
        longest = watch.longest();
    }
    return longest;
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

} // namespace

BENCHMARK_CAPTURE(enter, OpenPanel, false)->Apply(sizesOf);
BENCHMARK_CAPTURE(enter, SavePanel, true)->Apply(sizesOf);

BENCHMARK_MAIN();
