// A word key or a double-click in a one-line field that holds one word of 1 000 000 letters, against
// the same in a word of 900 letters (one piece, a plain line edit), in turns (PairedTimes), each
// act drawn: ⌥← from the end, ⌥⌫ from the end and a double-click in the field. The field finds the
// word's ends by a walk over the text, no layout, so "ratio" stays within 3.

#include "WidgetsApplication.h"

#include "Tavrin/Settings/Kit/BoundLineEdit.h"

#include "PairedTimes.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <string>

namespace {

// A name field of the editors' width shown with `name`, the caret at its end.
struct ShownLine {
    explicit ShownLine(qsizetype letters) : held(std::string(std::size_t(letters), 'w')) {
        auto *layout = new QVBoxLayout(&window);
        field = new Tavrin::BoundLineEdit(
            "规则名称", {[this] { return held; }, [this](const std::string &v) { held = v; }});
        layout->addWidget(field);
        window.resize(570, 80);
        window.show();
        field->setFocus();
        QApplication::processEvents();
    }
    // The key the toolkit binds to `key` (⌥← is the program's move to the word before).
    void press(QKeySequence::StandardKey key) {
        const QKeyCombination keys = QKeySequence::keyBindings(key).value(0)[0];
        QKeyEvent down(QEvent::KeyPress, keys.key(), keys.keyboardModifiers());
        QApplication::sendEvent(field, &down);
        QApplication::processEvents();
    }
    void doubleClick() {
        const QPointF at(field->width() / 2.0, field->height() / 2.0);
        for (const auto type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                                QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease}) {
            const bool down = type != QEvent::MouseButtonRelease;
            QMouseEvent event(type, at, field->mapToGlobal(at), Qt::LeftButton,
                              down ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(field, &event);
        }
        QApplication::processEvents();
    }
    // Back to the whole name, the caret at its end.
    void settle() {
        if (held.size() < letters)
            press(QKeySequence::Undo);
        press(QKeySequence::MoveToEndOfLine);
    }

    std::string held;
    const std::size_t letters = held.size();
    QWidget window;
    Tavrin::BoundLineEdit *field = nullptr;
};

enum class Act { wordLeft, deleteWordBack, doubleClick };

void act(benchmark::State &state, Act which) {
    ensureWidgets();
    ShownLine longWord(1'000'000), shortWord(900);
    const auto run = [which](ShownLine &line) {
        switch (which) {
        case Act::wordLeft:
            return line.press(QKeySequence::MoveToPreviousWord);
        case Act::deleteWordBack:
            return line.press(QKeySequence::DeleteStartOfWord);
        case Act::doubleClick:
            return line.doubleClick();
        }
    };
    PairedTimes times;
    for (auto _ : state) {
        times.turn([&] { run(longWord); }, [&] { run(shortWord); });
        state.SetIterationTime(times.lastMeasured());
        longWord.settle();
        shortWord.settle();
    }
    times.report(state);
}

} // namespace

BENCHMARK_CAPTURE(act, WordLeftInAMillionLettersAgainst900, Act::wordLeft)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);
BENCHMARK_CAPTURE(act, DeleteWordBackInAMillionLettersAgainst900, Act::deleteWordBack)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);
BENCHMARK_CAPTURE(act, DoubleClickInAMillionLettersAgainst900, Act::doubleClick)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);

BENCHMARK_MAIN();
