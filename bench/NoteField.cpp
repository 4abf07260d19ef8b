// Opening an editor's note field (shown, then resized as a sheet settles). A note with no place
// to break, one character under many combining marks and Chinese without a space must open about
// as quickly as prose of the same length, the floor of this run.

#include "WidgetsApplication.h"

#include "Tavrin/Settings/Kit/BoundTextEdit.h"

#include <QApplication>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <string>

namespace {

void open(benchmark::State &state, const QString &note) {
    ensureWidgets();
    const std::string held = note.toStdString();
    for (auto _ : state) {
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(
            new Tavrin::BoundTextEdit("备注", 3, 6, {[&] { return held; }, [](const std::string &) {}}));
        window.resize(570, 400);
        window.show();
        QApplication::processEvents();
        window.resize(600, 420);
        QApplication::processEvents();
    }
}

QString prose(qsizetype length) {
    QString made;
    while (made.size() < length)
        made += QStringLiteral("a note that says what the rule is for ");
    made.truncate(length);
    return made;
}

} // namespace

BENCHMARK_CAPTURE(open, ProseFloor, prose(300'000))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(open, OneRunOfLetters, QString(300'000, QChar(u'a')))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(open, CombiningMarks, QStringLiteral("e") + QString(100'000, QChar(0x0301)))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(open, ChineseWithoutSpaces, QString(400'000, QChar(0x957f)))->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
