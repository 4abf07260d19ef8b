#include "Tavrin/Settings/Kit/LineKeyTrial.h"

#include <QKeyEvent>
#include <QLineEdit>

#include <cstdlib>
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

bool LineKeyTrial::byWords(const QKeyEvent &key) {
    // The caret inside a word of four letters: a key that goes by characters moves or deletes one
    // unit, one that goes by words more.
    static const QString words = QStringLiteral("aaaa bbbb cccc");
    constexpr qsizetype inside = 7;
    const Outcome outcome = run(words, {inside, inside, inside}, key);
    return std::abs(outcome.caret.cursor - inside) > 1 || words.size() - outcome.text.size() > 1;
}

bool LineKeyTrial::selects(const QKeyEvent &key) {
    // Nothing selected, and words on both sides of the caret: a key that selects leaves a selection.
    static const QString words = QStringLiteral("aa bb cc dd ee");
    constexpr qsizetype middle = 7;
    const Outcome outcome = run(words, {middle, middle, middle}, key);
    return outcome.caret.selectionStart < outcome.caret.selectionEnd;
}

} // namespace Tavrin
