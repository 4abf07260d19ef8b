// Opening an editor's note field (shown, then resized as a sheet settles). A note with no place
// to break (one run of letters, one character under many combining marks, Chinese without a
// space) must open about as quickly as prose of the same length, opened in turns with it in the
// same run (PairedTimes, "ratio"): such a paragraph used to be laid out in about quadratic time, at
// the opening and again at every resize, holding the main thread for seconds. Goal: within 5×.
//
// A keystroke in a note of 4 900 000 characters (a letter typed and taken back with Backspace, each
// drawn) against the same in a short note, in turns (PairedTimes): a keystroke costs what it
// touches, the piece of at most `longestPiece` characters it lands in, not the whole note. Against
// a note of one piece "ratio" is about 1; against a 40-character note it is the piece's layout.

#include "WidgetsApplication.h"

#include "Tavrin/Settings/Kit/BoundTextEdit.h"

#include "PairedTimes.h"

#include <QApplication>
#include <QKeyEvent>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <string>

namespace {

void openOnce(const std::string &held) {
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

QString prose(qsizetype length) {
    QString made;
    while (made.size() < length)
        made += QStringLiteral("a note that says what the rule is for ");
    made.truncate(length);
    return made;
}

void open(benchmark::State &state, const QString &note) {
    ensureWidgets();
    const std::string held = note.toStdString(), floor = prose(note.size()).toStdString();
    PairedTimes times;
    for (auto _ : state) {
        times.turn([&] { openOnce(held); }, [&] { openOnce(floor); });
        state.SetIterationTime(times.lastMeasured());
    }
    times.report(state);
}

// A note field shown with `note`, the cursor at its start.
struct ShownNote {
    explicit ShownNote(const QString &note) : held(note.toStdString()) {
        auto *layout = new QVBoxLayout(&window);
        field = new Tavrin::BoundTextEdit(
            "备注", 3, 6, {[this] { return held; }, [this](const std::string &v) { held = v; }});
        layout->addWidget(field);
        window.resize(570, 400);
        window.show();
        QApplication::processEvents();
    }
    void press(int key, const QString &text) {
        QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(field, &down);
        QApplication::processEvents();
    }
    void keystroke() {
        press(Qt::Key_A, QStringLiteral("a"));
        press(Qt::Key_Backspace, QString());
    }

    std::string held;
    QWidget window;
    Tavrin::BoundTextEdit *field = nullptr;
};

void keystroke(benchmark::State &state, qsizetype floorLength) {
    ensureWidgets();
    ShownNote longNote(prose(4'900'000));
    ShownNote shortNote(prose(floorLength));
    PairedTimes times;
    for (auto _ : state) {
        times.turn([&] { longNote.keystroke(); }, [&] { shortNote.keystroke(); });
        state.SetIterationTime(times.lastMeasured());
    }
    times.report(state);
}

} // namespace

BENCHMARK_CAPTURE(keystroke, InANoteOf4900000CharactersAgainstAShortNote, 40)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);
BENCHMARK_CAPTURE(keystroke, InANoteOf4900000CharactersAgainstOnePiece, Tavrin::BoundTextEdit::longestPiece)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);
BENCHMARK_CAPTURE(open, OneRunOfLettersAgainstProse, QString(300'000, QChar(u'a')))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(open, CombiningMarksAgainstProse, QStringLiteral("e") + QString(100'000, QChar(0x0301)))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(open, ChineseWithoutSpacesAgainstProse, QString(400'000, QChar(0x957f)))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
