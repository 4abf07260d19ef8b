// The configuration storage on real files: a save of a 1 MB document against a bare atomic write
// of the same bytes, timed in turns ("ratio", goal at most 2 on a quiet machine); the main thread's
// cost of a change with the folder on a share that answers after 1.5 s against a local folder
// ("ratio", goal at most 1.2); the time from an outside
// edit of the file to `onApply` on the main thread; and the long run of the kill test (a writer killed 1 000
// times).

#include "Tavrin/Storage/ConfigurationStorage.h"
#include "Base/Files.h"
#include "ConfigurationWriter/KillLoop.h"
#include "Platform/Fakes/FakeDesktop.h"
#include "Platform/Fakes/ForwardingFileCoordination.h"
#include "Platform/SimDesktop/ClientFileCoordination.h"

#include "CoreApplication.h"
#include "PairedTimes.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

using Quenlar::ConfigurationDocument;

namespace {

constexpr std::uint64_t modifierBit = 0x20000;

// Keyboard rules over 20 application scopes, each a distinct key in its scope, up to `bytes`.
ConfigurationDocument documentOfSize(std::size_t bytes) {
    ConfigurationDocument document;
    for (int i = 0; i < 20; ++i)
        document.keyboard.apps.push_back(
            {"com.example.app" + std::to_string(i), "应用", "/Applications/A.app"});
    for (std::size_t n = 0; document.encoded().size() < bytes;)
        for (int k = 0; k < 100; ++k, ++n) {
            const auto keyCode = static_cast<std::uint16_t>(n / 20 % 100);
            const auto modifiers = (1 + n / 2000 % 15) * modifierBit;
            document.keyboard.rules.emplace_back(
                Base::Uuid::random(), "规则 " + std::to_string(n), "com.example.app" + std::to_string(n % 20),
                LunketCore::Shortcut(keyCode, modifiers, "K"),
                LunketCore::Shortcut(static_cast<std::uint16_t>(keyCode + 1), modifiers, "L"), true, "");
        }
    return document;
}

// A loaded storage in a private root, with the session's file coordination.
struct Bench {
    QTemporaryDir dir;
    PlatformFakes::FakeDesktop desktop;
    Platform::Simulated::ClientFileCoordination coordination{dir.path().toStdString()};
    std::unique_ptr<Tavrin::ConfigurationStorage> storage;

    explicit Bench(const ConfigurationDocument &seed, Tavrin::ConfigurationStorage::Outputs outputs = {},
                   Platform::FileCoordination *through = nullptr) {
        ensureApplication();
        storage = std::make_unique<Tavrin::ConfigurationStorage>(
            Tavrin::ConfigurationStorage::Ports{through ? *through : coordination, desktop.alerts(),
                                                desktop.filePanels(), desktop.workspace(),
                                                desktop.preferences().standard(), desktop.paths().home(),
                                                "com.example.tavrin"},
            std::filesystem::path(dir.path().toStdString()) / "Tavrin", false, std::nullopt,
            std::move(outputs));
        storage->start(seed, std::nullopt);
        settle();
    }
    // Runs the loop until the folder's line has answered what it was given.
    void settle() const {
        while (!storage->settled())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    std::filesystem::path file() const { return storage->directory() / "tavrin.json"; }
};

// Saves of two documents in turn, each until its file work came back, against a bare atomic write of
// the same bytes in the same folder: what the storage adds to the write itself (the comparison, the checks,
// the encoding, the optimistic check of the file).
void BM_SaveOneMegabyte(benchmark::State &state) {
    auto a = documentOfSize(1'000'000);
    auto b = a;
    b.input.smooth = !a.input.smooth;
    const std::string bytes[] = {a.encoded(), b.encoded()};
    Bench bench(a);
    const auto bare = bench.storage->directory() / "bare.json";
    PairedTimes times;
    int next = 1;
    bool saved = true;
    for (auto _ : state) {
        times.turn(
            [&] {
                saved = bench.storage->save(next ? b : a) && saved;
                bench.settle();
            },
            [&] { Base::Files::writeAtomically(bare, bytes[next]); });
        next = 1 - next;
        state.SetIterationTime(times.lastMeasured());
    }
    if (!saved || !Base::Files::holds(bench.file(), bytes[1 - next]))
        state.SkipWithError("a save failed or did not write its document");
    times.report(state);
    state.counters["bytes"] = static_cast<double>(bytes[0].size());
}
BENCHMARK(BM_SaveOneMegabyte)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(3.0);

// A share whose every coordinated read and write answers after `delay`. It outlives the run: the
// folder's line may still be waiting in it when the storage is gone.
class SlowShare : public PlatformFakes::ForwardingFileCoordination {
public:
    SlowShare(Platform::FileCoordination &inner, std::chrono::milliseconds delay)
        : ForwardingFileCoordination(inner), delay_(delay) {}
    bool coordinateReading(const std::filesystem::path &file,
                           const std::function<void(const std::filesystem::path &)> &reader) override {
        std::this_thread::sleep_for(delay_);
        return inner().coordinateReading(file, reader);
    }
    bool coordinateWriting(const std::filesystem::path &file,
                           const std::function<void(const std::filesystem::path &)> &writer) override {
        std::this_thread::sleep_for(delay_);
        return inner().coordinateWriting(file, writer);
    }

private:
    std::chrono::milliseconds delay_;
};

// The main thread's part of a change (a rule's switch: one field of a 100 kB document) with the
// configuration folder on a share that answers after 1.5 s, in turns with the same change in a
// local folder: the share's wait is never the main thread's.
void BM_ChangeOnASlowShare(benchmark::State &state) {
    auto a = documentOfSize(100'000);
    auto b = a;
    b.keyboard.rules.front().enabled = !a.keyboard.rules.front().enabled;
    Bench local(a);
    QTemporaryDir shareDir;
    auto *share =
        new SlowShare(*new Platform::Simulated::ClientFileCoordination(shareDir.path().toStdString()),
                      std::chrono::milliseconds(1500));
    Bench slow(a, {}, share);
    PairedTimes times;
    int next = 1;
    bool saved = true;
    for (auto _ : state) {
        times.turn([&] { saved = slow.storage->save(next ? b : a) && saved; },
                   [&] { saved = local.storage->save(next ? b : a) && saved; });
        next = 1 - next;
        state.SetIterationTime(times.lastMeasured());
        QCoreApplication::processEvents();
    }
    if (!saved)
        state.SkipWithError("a change was refused");
    times.report(state);
}
BENCHMARK(BM_ChangeOnASlowShare)->Unit(benchmark::kMicrosecond)->UseManualTime()->MinTime(3.0);

// Outside in-place writes of the adopted file, alternating two documents; each time from the
// write's end to `onApply`.
void BM_OutsideEditToApply(benchmark::State &state) {
    const ConfigurationDocument a;
    auto b = a;
    b.input.smooth = !a.input.smooth;
    const std::string texts[] = {a.encoded(), b.encoded()};
    int appliedCount = 0;
    Bench bench(a, {.onApply = [&](const ConfigurationDocument &) { ++appliedCount; }, .onRefused = {}});
    bench.storage->startMonitoring();
    std::vector<double> latencies;
    int next = 1;
    for (auto _ : state) {
        const int before = appliedCount;
        std::ofstream(bench.file(), std::ios::binary | std::ios::trunc) << texts[next];
        next = 1 - next;
        QElapsedTimer timer;
        timer.start();
        while (appliedCount == before && timer.elapsed() < 2000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        latencies.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
        // Let the notices of this write finish before the next one.
        while (timer.elapsed() < 400)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    std::sort(latencies.begin(), latencies.end());
    state.counters["p50_ms"] = latencies[latencies.size() / 2];
    state.counters["p99_ms"] = latencies[std::min(latencies.size() - 1, latencies.size() * 99 / 100)];
    state.counters["max_ms"] = latencies.back();
}
BENCHMARK(BM_OutsideEditToApply)->Iterations(100)->Unit(benchmark::kMillisecond);

void BM_KillTheWriterAThousandTimes(benchmark::State &state) {
    for (auto _ : state) {
        QTemporaryDir dir;
        const auto report = ConfigurationWriter::killWriterRepeatedly(dir.path().toStdString(), 1000, 1214);
        state.counters["kills"] = report.kills;
        state.counters["faults"] = static_cast<double>(report.faults.size());
        state.counters["mostLeftovers"] = report.mostLeftovers;
        if (!report.faults.empty())
            state.SkipWithError(report.faults.front().c_str());
    }
}
BENCHMARK(BM_KillTheWriterAThousandTimes)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
