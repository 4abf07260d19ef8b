#include "Tavrin/Settings/Kit/BoundLineEdit.h"

#include "Platform/AccessibilityProperties.h"
#include "Tavrin/Settings/Kit/ContextMenus.h"
#include "Tavrin/Settings/Kit/EditingMenus.h"
#include "Tavrin/Settings/Kit/KeptText.h"
#include "Tavrin/Settings/Kit/TextPoints.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QSignalBlocker>

#include <algorithm>
#include <limits>
#include <utility>

namespace Tavrin {

namespace {

using TextPoints::continuesCharacter;

qsizetype unitsAt(const QString &text, qsizetype at) {
    return TextPoints::width(text, at);
}

// Whether `piece` costs more to lay out than a piece may: too long, or a character under more marks
// than are drawn (typed or set whole into the piece in view).
bool overBounds(const QString &piece) {
    if (piece.size() > 2 * BoundLineEdit::longestPiece)
        return true;
    int marks = 0;
    for (qsizetype at = 0; at < piece.size(); at += unitsAt(piece, at))
        if (!continuesCharacter(piece, at))
            marks = 0;
        else if (++marks > BoundLineEdit::mostMarks)
            return true;
    return false;
}

struct Piece {
    qsizetype from = 0, shownEnd = 0, to = 0;
};

// The piece of `text` to show around the place `at`: about `longestPiece` units, cut between
// characters, and ending after a character's `mostMarks`-th mark where it has more (its other marks
// are the piece's too, up to `to`, but not drawn). Where `at` is the end of such marks, the piece
// that ends there is chosen unless `after`, which chooses the one that starts there.
Piece pieceAround(const QString &text, qsizetype at, bool after) {
    constexpr qsizetype longest = BoundLineEdit::longestPiece;
    const qsizetype size = text.size();
    const qsizetype start = std::max<qsizetype>(0, std::min(at - longest / 2, size - longest));
    qsizetype from = start;
    while (from > 0 && continuesCharacter(text, from))
        --from;
    // What lies between `from` and `start` continues one character: a character under a million
    // marks is walked once, not again to find where its marks end.
    qsizetype walked = start;
    while (true) {
        const qsizetype limit = std::min(size, std::max(from + longest, at + longest / 2));
        qsizetype end = from;
        int marks = 0;
        bool capped = false;
        while (end < limit) {
            if (!continuesCharacter(text, end))
                marks = 0;
            else if (++marks > BoundLineEdit::mostMarks) {
                capped = true;
                break;
            }
            end += unitsAt(text, end);
        }
        if (capped) {
            qsizetype marksEnd = std::max(end, walked);
            if (marksEnd < size && text.at(marksEnd).isLowSurrogate())
                --marksEnd;
            while (marksEnd < size && continuesCharacter(text, marksEnd))
                marksEnd += unitsAt(text, marksEnd);
            if (at < marksEnd || (at == marksEnd && !after))
                return {from, end, marksEnd};
            from = walked = marksEnd;
            continue;
        }
        end = std::min(end, size);
        while (end < size && end > from && continuesCharacter(text, end))
            --end;
        return {from, end, end};
    }
}

// What one edit of the line edit did to the piece in view: `inserted` in place of `removed` units at
// `at`, read from the piece before and after it and the caret before it.
struct PieceEdit {
    qsizetype at = 0;
    qsizetype removed = 0;
    QString inserted;
    LineEditHistory::Removal how = LineEditHistory::Removal::selection;
};

PieceEdit editBetween(QStringView old, QStringView now, const LineEditHistory::Caret &caret) {
    using Removal = LineEditHistory::Removal;
    const auto sameAround = [&](qsizetype before, qsizetype oldAfter, qsizetype nowAfter) {
        return now.first(before) == old.first(before) && now.sliced(nowAfter) == old.sliced(oldAfter);
    };
    const qsizetype grown = now.size() - old.size();
    const qsizetype start = caret.selectionStart, end = caret.selectionEnd, cursor = caret.cursor;
    // The selection typed over, cut or taken by a deletion.
    if (start < end && end <= old.size() && grown >= start - end && sameAround(start, end, end + grown))
        return {start, end - start, now.sliced(start, end - start + grown).toString(), Removal::selection};
    if (start == end && cursor <= old.size()) {
        if (grown > 0 && sameAround(cursor, cursor, cursor + grown))
            return {cursor, 0, now.sliced(cursor, grown).toString(), Removal::backspace};
        if (grown < 0 && cursor + grown >= 0 && sameAround(cursor + grown, cursor, cursor + grown))
            return {cursor + grown, -grown, {}, Removal::backspace};
        if (grown < 0 && cursor - grown <= old.size() && sameAround(cursor, cursor - grown, cursor))
            return {cursor, -grown, {}, Removal::forwardDelete};
    }
    // Elsewhere (an input method replacing text before the cursor, a drop): where the two differ.
    qsizetype prefix = 0;
    while (prefix < old.size() && prefix < now.size() && old[prefix] == now[prefix])
        ++prefix;
    qsizetype suffix = 0;
    while (suffix < old.size() - prefix && suffix < now.size() - prefix &&
           old[old.size() - 1 - suffix] == now[now.size() - 1 - suffix])
        ++suffix;
    return {prefix, old.size() - prefix - suffix, now.sliced(prefix, now.size() - prefix - suffix).toString(),
            Removal::selection};
}

// Runs for as long as it lives within the handling of the user's input.
class InInput {
public:
    explicit InInput(int &depth) : depth_(depth) { ++depth_; }
    InInput(const InInput &) = delete;
    InInput &operator=(const InInput &) = delete;
    ~InInput() { --depth_; }

private:
    int &depth_;
};

bool isAny(QKeyEvent *event, std::initializer_list<QKeySequence::StandardKey> keys) {
    return std::any_of(keys.begin(), keys.end(), [&](auto key) { return event->matches(key); });
}

} // namespace

BoundLineEdit::BoundLineEdit(const QString &placeholder, Binding<std::string> binding, QWidget *parent)
    : QLineEdit(parent), binding_(std::move(binding)) {
    setPlaceholderText(placeholder);
    setAccessibleName(placeholder);
    // The piece in view is bounded by the field itself; typing or pasting into it is not.
    setMaxLength(std::numeric_limits<int>::max());
    connect(this, &QLineEdit::textEdited, this, &BoundLineEdit::edited);
    connect(this, &QLineEdit::selectionChanged, this, &BoundLineEdit::selectionMoved);
    connect(this, &QLineEdit::cursorPositionChanged, this, &BoundLineEdit::selectionMoved);
    refresh();
}

void BoundLineEdit::refresh() {
    std::string held = binding_.read();
    if (held == held_)
        return;
    held_ = std::move(held);
    whole_ = keptText(held_);
    // As a line edit given a new text: the cursor at its end, and a history of its own.
    history_.clear();
    showAround(whole_.size(), false);
    caret_ = caret();
}

void BoundLineEdit::showAround(qsizetype at, bool after) {
    const Piece piece = pieceAround(whole_, at, after);
    from_ = piece.from;
    shownEnd_ = piece.shownEnd;
    to_ = piece.to;
    wide_.reset();
    const QSignalBlocker quiet(this);
    setText(whole_.mid(from_, shownEnd_ - from_));
    setCursorPosition(int(std::min(at, shownEnd_) - from_));
    tellAccessibility();
}

void BoundLineEdit::tellAccessibility() {
    // A field that shows its whole text is read as any line edit is.
    setProperty(Platform::AccessibilityProperties::value, inPieces() ? QVariant(whole_) : QVariant());
}

bool BoundLineEdit::inPieces() const {
    return from_ > 0 || shownEnd_ < whole_.size();
}

void BoundLineEdit::edited(const QString &piece) {
    const qsizetype shown = shownEnd_ - from_;
    const PieceEdit edit = editBetween(QStringView(whole_).sliced(from_, shown), piece, inPiece(caret_));
    // A selection past the piece went where the part of it in view did.
    const bool wide = wide_ && edit.how == LineEditHistory::Removal::selection &&
                      edit.at == inPiece(caret_).selectionStart &&
                      edit.removed == inPiece(caret_).selectionEnd - inPiece(caret_).selectionStart;
    // Text typed after the last mark drawn goes after the marks not drawn, as it would after the
    // character they all belong to.
    const bool afterMarks = !wide && to_ > shownEnd_ && edit.at == shown && edit.removed == 0;
    const qsizetype at = wide ? caret_.selectionStart : afterMarks ? to_ : from_ + edit.at;
    const qsizetype removed = wide ? caret_.selectionEnd - caret_.selectionStart : edit.removed;
    history_.record(at, whole_.mid(at, removed), edit.how, edit.inserted, caret_);
    whole_.replace(at, removed, edit.inserted);
    // What the edit replaced was the selection: none is left.
    wide_.reset();
    write();
    if (held_ == binding_.read()) {
        if (wide || afterMarks) {
            showAround(at + edit.inserted.size(), afterMarks);
        } else {
            shownEnd_ += piece.size() - shown;
            to_ += piece.size() - shown;
            // A piece grown past its bounds (a long text set whole) is cut back around the cursor.
            if (overBounds(text()))
                showAround(from_ + cursorPosition(), false);
        }
    }
    caret_ = caret();
}

void BoundLineEdit::replaceWhole(qsizetype from, qsizetype to, const QString &text) {
    history_.record(from, whole_.mid(from, to - from), LineEditHistory::Removal::selection, text, caret_);
    whole_.replace(from, to - from, text);
    write();
    if (held_ == binding_.read())
        showAround(from + text.size(), false);
    caret_ = caret();
}

void BoundLineEdit::undo() {
    travel(true);
}

void BoundLineEdit::redo() {
    travel(false);
}

void BoundLineEdit::travel(bool back) {
    if (isReadOnly())
        return;
    QString text = whole_;
    const auto after = back ? history_.undo(text) : history_.redo(text);
    if (!after)
        return;
    whole_ = std::move(text);
    write();
    if (held_ == binding_.read())
        showSelection(*after);
}

void BoundLineEdit::showSelection(const LineEditHistory::Caret &wanted) {
    showAround(wanted.cursor, false);
    const QSignalBlocker quiet(this);
    if (wanted.selectionStart < wanted.selectionEnd) {
        if (wanted.selectionStart < from_ || wanted.selectionEnd > shownEnd_)
            wide_ = wanted;
        const LineEditHistory::Caret shown = inPiece(wanted);
        if (shown.cursor == shown.selectionStart)
            setSelection(int(shown.selectionEnd), int(shown.selectionStart - shown.selectionEnd));
        else
            setSelection(int(shown.selectionStart), int(shown.selectionEnd - shown.selectionStart));
    }
    caret_ = caret();
}

void BoundLineEdit::write() {
    held_ = whole_.toStdString();
    tellAccessibility();
    binding_.write(held_);
    refresh();
}

void BoundLineEdit::selectionMoved() {
    // A selection past the piece lasts while the piece shows its part of it.
    if (wide_ && inPiece(*wide_) != pieceCaret())
        wide_.reset();
    const bool coversPiece = hasSelectedText() && selectionStart() == 0 && selectionLength() == text().size();
    if (!wide_ && coversPiece && !inInput_ && inPieces())
        wide_ = {whole_.size(), 0,
                 whole_.size()}; // a select-all of a menu, of Accessibility or of the program
    // Moved by itself, not by an edit (which sees its own caret at once): the next edit is a step
    // of its own.
    if (const auto now = caret(); now != caret_) {
        history_.separate();
        caret_ = now;
    }
}

LineEditHistory::Caret BoundLineEdit::pieceCaret() const {
    const qsizetype cursor = cursorPosition();
    if (!hasSelectedText())
        return {cursor, cursor, cursor};
    return {cursor, selectionStart(), selectionEnd()};
}

LineEditHistory::Caret BoundLineEdit::inPiece(const LineEditHistory::Caret &whole) const {
    const auto place = [this](qsizetype at) { return std::clamp(at, from_, shownEnd_) - from_; };
    return {place(whole.cursor), place(whole.selectionStart), place(whole.selectionEnd)};
}

LineEditHistory::Caret BoundLineEdit::caret() const {
    if (wide_)
        return *wide_;
    const LineEditHistory::Caret shown = pieceCaret();
    // The end of the piece is after the marks it does not draw.
    const qsizetype cursor = shown.cursor == text().size() ? to_ : from_ + shown.cursor;
    if (shown.selectionStart == shown.selectionEnd)
        return {cursor, cursor, cursor};
    return {cursor, from_ + shown.selectionStart, from_ + shown.selectionEnd};
}

std::pair<qsizetype, qsizetype> BoundLineEdit::wholeSelection() const {
    const LineEditHistory::Caret now = caret();
    return {now.selectionStart, now.selectionEnd};
}

bool BoundLineEdit::selectHeld(qsizetype from, qsizetype to) {
    if (from == 0 && to == whole_.size() && to > 0) {
        selectAll(); // the whole text, as a select-all of the menu
        return true;
    }
    // A piece is about `longestPiece` units around its middle.
    if (to - from > longestPiece / 2)
        return false;
    showAround(from + (to - from) / 2, false);
    if (from < from_ || to > shownEnd_)
        return false;
    setSelection(int(from - from_), int(to - from));
    return true;
}

void BoundLineEdit::keyPressEvent(QKeyEvent *event) {
    if (askForContextMenu(*this, *event))
        return;
    const InInput input(inInput_);
    if (event->matches(QKeySequence::SelectAll)) {
        QLineEdit::keyPressEvent(event);
        if (hasSelectedText() && inPieces())
            wide_ = {whole_.size(), 0, whole_.size()};
        // A select-all is a move of its own, also where the caret stood at the end already.
        history_.separate();
        caret_ = caret();
        return;
    }
    for (const auto &[key, slot] : {std::pair{QKeySequence::Copy, &BoundLineEdit::copy},
                                    std::pair{QKeySequence::Cut, &BoundLineEdit::cut},
                                    std::pair{QKeySequence::Paste, &BoundLineEdit::paste},
                                    std::pair{QKeySequence::Undo, &BoundLineEdit::undo},
                                    std::pair{QKeySequence::Redo, &BoundLineEdit::redo}})
        if (event->matches(key)) {
            (this->*slot)();
            event->accept();
            return;
        }
    // A selection to an end of the line reaches past the piece in view to the end of the text.
    const bool toStart = isAny(event, {QKeySequence::SelectStartOfLine, QKeySequence::SelectStartOfBlock,
                                       QKeySequence::SelectStartOfDocument});
    const bool toEnd = isAny(event, {QKeySequence::SelectEndOfLine, QKeySequence::SelectEndOfBlock,
                                     QKeySequence::SelectEndOfDocument});
    if ((toStart && from_ > 0) || (toEnd && to_ < whole_.size())) {
        const LineEditHistory::Caret now = caret();
        const qsizetype anchor = now.cursor == now.selectionStart ? now.selectionEnd : now.selectionStart;
        const qsizetype end = toStart ? 0 : whole_.size();
        showSelection({end, std::min(anchor, end), std::max(anchor, end)});
        history_.separate();
        event->accept();
        return;
    }
    // The keys that would stop at an end of the piece bring the next piece in first.
    const bool caret = !hasSelectedText();
    const bool backspace = event->key() == Qt::Key_Backspace && !(event->modifiers() & ~Qt::ShiftModifier);
    if (caret && cursorPosition() == 0 && from_ > 0 &&
        (backspace || isAny(event, {QKeySequence::MoveToPreviousChar, QKeySequence::MoveToPreviousWord,
                                    QKeySequence::DeleteStartOfWord})))
        showAround(from_, false);
    else if (caret && cursorPosition() == text().size() && to_ < whole_.size() &&
             isAny(event, {QKeySequence::MoveToNextChar, QKeySequence::MoveToNextWord, QKeySequence::Delete,
                           QKeySequence::DeleteEndOfWord}))
        showAround(to_, true);
    else if (from_ > 0 && isAny(event, {QKeySequence::MoveToStartOfLine, QKeySequence::MoveToStartOfBlock,
                                        QKeySequence::MoveToStartOfDocument}))
        showAround(0, false);
    else if (to_ < whole_.size() &&
             isAny(event, {QKeySequence::MoveToEndOfLine, QKeySequence::MoveToEndOfBlock,
                           QKeySequence::MoveToEndOfDocument}))
        showAround(whole_.size(), false);
    QLineEdit::keyPressEvent(event);
}

void BoundLineEdit::copy() {
    if (!wide_)
        return QLineEdit::copy();
    const auto [from, to] = wholeSelection();
    QApplication::clipboard()->setText(whole_.mid(from, to - from));
}

void BoundLineEdit::cut() {
    if (isReadOnly())
        return;
    if (!wide_)
        return QLineEdit::cut();
    copy();
    const auto [from, to] = wholeSelection();
    replaceWhole(from, to, QString());
}

void BoundLineEdit::paste() {
    if (isReadOnly())
        return;
    const QString pasted = QApplication::clipboard()->text();
    const auto [from, to] = wholeSelection();
    if (pasted.isEmpty() && from == to)
        return;
    // A paste is a step of its own.
    history_.separate();
    replaceWhole(from, to, pasted);
    history_.separate();
}

void BoundLineEdit::contextMenuEvent(QContextMenuEvent *event) {
    popUpEditingMenu(*this, {canUndo(), canRedo(), hasSelectedText(), !isReadOnly(), !whole_.isEmpty()},
                     *event);
}

void BoundLineEdit::inputMethodEvent(QInputMethodEvent *event) {
    const InInput input(inInput_);
    QLineEdit::inputMethodEvent(event);
}

void BoundLineEdit::mousePressEvent(QMouseEvent *event) {
    const InInput input(inInput_);
    QLineEdit::mousePressEvent(event);
}

void BoundLineEdit::mouseMoveEvent(QMouseEvent *event) {
    const InInput input(inInput_);
    QLineEdit::mouseMoveEvent(event);
}

void BoundLineEdit::mouseDoubleClickEvent(QMouseEvent *event) {
    const InInput input(inInput_);
    QLineEdit::mouseDoubleClickEvent(event);
}

} // namespace Tavrin
