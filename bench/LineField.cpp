// Opening an editor's one-line field (shown, then resized as a sheet settles) on a long text: a
// name past a line edit's 32 767 units and one character under a hundred thousand or a million
// combining marks must open within a small multiple of an everyday name, the floor measured in the
// same run ("againstFloor" is each case's time over the floor's).

#include "WidgetsApplication.h"

#include "Tavrin/Settings/Kit/BoundLineEdit.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <limits>
#include <string>

namespace {

void openOnce(const std::string &held) {
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(
        new Tavrin::BoundLineEdit("规则名称", {[&] { return held; }, [](const std::string &) {}}));
    window.resize(570, 80);
    window.show();
    QApplication::processEvents();
    window.resize(600, 90);
    QApplication::processEvents();
}

// Nanoseconds one opening of an everyday name takes, the least of a few.
double floorNanoseconds() {
    static const double floor = [] {
        ensureWidgets();
        qint64 least = std::numeric_limits<qint64>::max();
        for (int i = 0; i < 20; ++i) {
            QElapsedTimer timer;
            timer.start();
            openOnce("删除前一个单词");
            least = std::min(least, timer.nsecsElapsed());
        }
        return double(least);
    }();
    return floor;
}

void open(benchmark::State &state, const QString &name) {
    const double floor = floorNanoseconds();
    const std::string held = name.toStdString();
    qint64 total = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        openOnce(held);
        total += timer.nsecsElapsed();
    }
    state.counters["againstFloor"] = double(total) / double(state.iterations()) / floor;
}

QString stacked(qsizetype marks) {
    return QStringLiteral("a") + QString(marks, QChar(0x0301));
}

} // namespace

BENCHMARK_CAPTURE(open, EverydayName, QStringLiteral("删除前一个单词"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(open, FortyThousandCharacters, QString(40'000, QChar(0x540d)))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(open, HundredThousandMarks, stacked(100'000))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(open, MillionMarks, stacked(1'000'000))->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
