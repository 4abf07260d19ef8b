#include "Tavrin/Settings/Kit/LineKeyTrial.h"

#include "Tavrin/Settings/Kit/TextPoints.h"

#include <QKeyEvent>
#include <QLineEdit>

#include <algorithm>
#include <limits>

namespace Tavrin {

namespace {

class TrialLine : public QLineEdit {
public:
    TrialLine() { setMaxLength(std::numeric_limits<int>::max()); }
    void press(const QKeyEvent &key) {
        QKeyEvent copy(key.type(), key.key(), key.modifiers(), key.text(), key.isAutoRepeat(), key.count());
        keyPressEvent(&copy);
    }
};

// Where a deletion from `cursor` that left `after` of `before` ends, away from the cursor.
qsizetype deletionReach(const QString &before, const QString &after, qsizetype cursor, bool forward) {
    const qsizetype removed = before.size() - after.size();
    return forward ? cursor + removed : cursor - removed;
}

} // namespace

LineKeyTrial::LineKeyTrial() : line_(std::make_unique<TrialLine>()) {}

LineKeyTrial::~LineKeyTrial() = default;

LineKeyTrial::Outcome LineKeyTrial::run(const QString &text, const LineEditHistory::Caret &caret,
                                        const QKeyEvent &key) {
    line_->setText(text);
    if (caret.selectionStart == caret.selectionEnd)
        line_->setCursorPosition(int(caret.cursor));
    else if (caret.cursor == caret.selectionStart)
        line_->setSelection(int(caret.selectionEnd), int(caret.selectionStart - caret.selectionEnd));
    else
        line_->setSelection(int(caret.selectionStart), int(caret.selectionEnd - caret.selectionStart));
    static_cast<TrialLine &>(*line_).press(key);
    const qsizetype cursor = line_->cursorPosition();
    if (!line_->hasSelectedText())
        return {line_->text(), {cursor, cursor, cursor}};
    return {line_->text(), {cursor, line_->selectionStart(), line_->selectionEnd()}};
}

std::optional<bool> LineKeyTrial::toAnEnd(const QKeyEvent &key) {
    // Words of more than one character on both sides of the caret: a key that goes by characters or
    // words stops short of both ends.
    static const QString words = QStringLiteral("aa bb cc dd ee");
    constexpr qsizetype middle = 7;
    const Outcome outcome = run(words, {middle, middle, middle}, key);
    if (outcome.text == words.sliced(middle) || (outcome.text == words && outcome.caret.cursor == 0))
        return false;
    if (outcome.text == words.first(middle) ||
        (outcome.text == words && outcome.caret.cursor == words.size()))
        return true;
    return std::nullopt;
}

qsizetype LineKeyTrial::reach(const QString &text, qsizetype edge, bool forward, const QKeyEvent &key) {
    using TextPoints::continuesCharacter;
    for (qsizetype span = 1'000;; span *= 2) {
        // Cut between characters, inwards: a window never lays out more of a character's marks than
        // it spans, however many it has. Where it was cut so, the key stops at the cut, as at the
        // end of a word.
        const qsizetype wantedFrom = std::max<qsizetype>(0, edge - span);
        const qsizetype wantedTo = std::min(text.size(), edge + span);
        qsizetype from = wantedFrom, to = wantedTo;
        while (from < edge && continuesCharacter(text, from))
            ++from;
        while (to > edge && to < text.size() && continuesCharacter(text, to))
            --to;
        // One character back into what the key went over: from there it goes on to where it stops,
        // which is `edge` itself where the key stops there.
        qsizetype start = edge;
        if (forward) {
            do
                --start;
            while (start > from && continuesCharacter(text, start));
        } else {
            do
                start += TextPoints::width(text, start);
            while (start < to && continuesCharacter(text, start));
        }
        if (start < from || start > to)
            return edge;
        const QString window = text.mid(from, to - from);
        const qsizetype at = start - from;
        const Outcome outcome = run(window, {at, at, at}, key);
        const qsizetype landing =
            from + (outcome.text == window ? outcome.caret.cursor
                                           : deletionReach(window, outcome.text, at, forward));
        const bool stopped = forward ? landing < to || to == text.size() || to != wantedTo
                                     : landing > from || from == 0 || from != wantedFrom;
        if (stopped)
            return landing;
        edge = landing;
    }
}

} // namespace Tavrin
