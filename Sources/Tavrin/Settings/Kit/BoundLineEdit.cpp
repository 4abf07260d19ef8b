#include "Tavrin/Settings/Kit/BoundLineEdit.h"

#include "Platform/AccessibilityProperties.h"
#include "Tavrin/Settings/Kit/ContextMenus.h"
#include "Tavrin/Settings/Kit/EditingMenus.h"
#include "Tavrin/Settings/Kit/KeptText.h"
#include "Tavrin/Settings/Kit/PasteboardRefusals.h"
#include "Tavrin/Settings/Kit/PastedText.h"
#include "Tavrin/Settings/Kit/WordStops.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QPointer>
#include <QSignalBlocker>

#include <algorithm>
#include <limits>
#include <utility>

namespace Tavrin {

namespace {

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
    const LinePiece piece = LinePiece::around(whole_, at, after);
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
    // A selection past the piece (or over the marks it does not draw) went where the part of it in
    // view did.
    const bool wide = (wide_ || caret_.selectionEnd > shownEnd_) &&
                      edit.how == LineEditHistory::Removal::selection &&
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
            if (LinePiece::overBounds(text()))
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
    // The line edit's own select-all (a menu's, the program's, the field entered by Tab), whatever
    // was selected before. One that merely comes to cover the piece within a key or the pointer's
    // handling is no select-all.
    if (!inInput_ && inPieces() && coversPiece())
        return selectWhole();
    // A selection past the piece lasts while the piece shows its part of it; where the line edit
    // moved the cursor and kept the end it shows of it, it goes on from the selection's own end.
    if (wide_ && inPiece(*wide_) != pieceCaret())
        wide_ = widened(*wide_);
    // Moved by itself, not by an edit (which sees its own caret at once): the next edit is a step
    // of its own.
    if (const auto now = caret(); now != caret_) {
        history_.separate();
        caret_ = now;
    }
}

bool BoundLineEdit::coversPiece() const {
    return hasSelectedText() && selectionStart() == 0 && selectionLength() == text().size();
}

void BoundLineEdit::selectWhole() {
    if (!coversPiece() || cursorPosition() < text().size())
        QLineEdit::selectAll();
    if (hasSelectedText() && inPieces())
        wide_ = {whole_.size(), 0, whole_.size()};
    // A select-all is a move of its own, also where the caret stood at the end already.
    history_.separate();
    caret_ = caret();
}

std::optional<LineEditHistory::Caret> BoundLineEdit::widened(const LineEditHistory::Caret &wide) const {
    const qsizetype anchor = wide.cursor == wide.selectionStart ? wide.selectionEnd : wide.selectionStart;
    const LineEditHistory::Caret shown = pieceCaret();
    if (anchor >= from_ && anchor <= shownEnd_)
        return std::nullopt;
    const qsizetype shownAnchor =
        shown.cursor == shown.selectionStart ? shown.selectionEnd : shown.selectionStart;
    if (shown.selectionStart == shown.selectionEnd ||
        shownAnchor != std::clamp(anchor, from_, shownEnd_) - from_)
        return std::nullopt;
    const qsizetype cursor = shown.cursor == text().size() ? to_ : from_ + shown.cursor;
    return LineEditHistory::Caret{cursor, std::min(anchor, cursor), std::max(anchor, cursor)};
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
    // The end of the piece is after the marks it does not draw: a selection to it takes them.
    const auto place = [this](qsizetype at) { return at == text().size() ? to_ : from_ + at; };
    const qsizetype cursor = place(shown.cursor);
    if (shown.selectionStart == shown.selectionEnd)
        return {cursor, cursor, cursor};
    return {cursor, from_ + shown.selectionStart, place(shown.selectionEnd)};
}

std::pair<qsizetype, qsizetype> BoundLineEdit::wholeSelection() const {
    const LineEditHistory::Caret now = caret();
    return {now.selectionStart, now.selectionEnd};
}

bool BoundLineEdit::selectHeld(qsizetype from, qsizetype to) {
    if (from < 0 || to > whole_.size() || from > to)
        return false;
    if (from == 0 && to == whole_.size() && to > 0) {
        selectWhole();
        return true;
    }
    // As a drag from `from` to `to` would leave it, however far apart they lie.
    showSelection({to, from, to});
    history_.separate();
    return true;
}

void BoundLineEdit::keyPressEvent(QKeyEvent *event) {
    if (askForContextMenu(*this, *event))
        return;
    const InInput input(inInput_);
    if (event->matches(QKeySequence::SelectAll)) {
        selectWhole();
        event->accept();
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
    // ⌘⌫ deletes to the start of the line, as the platform's own fields do, where the line edit
    // would delete a word.
    if (event->key() == Qt::Key_Backspace && event->modifiers() == Qt::ControlModifier) {
        if (!isReadOnly())
            deleteToLineStart();
        event->accept();
        return;
    }
    if (!inPieces())
        return QLineEdit::keyPressEvent(event);
    keepRoomAroundCursor();
    if (!reachedPastPiece(*event))
        QLineEdit::keyPressEvent(event);
    else
        event->accept();
}

void BoundLineEdit::keepRoomAroundCursor() {
    const qsizetype cursor = caret().cursor, room = longestPiece / 4;
    if ((from_ > 0 && cursor - from_ < room) || (to_ < whole_.size() && to_ - cursor < room))
        showSelection(caret());
}

bool BoundLineEdit::reachedPastPiece(const QKeyEvent &event) {
    const QString piece = text();
    const LineEditHistory::Caret before = pieceCaret();
    const LineKeyTrial::Outcome tried = trial_.run(piece, before, event);
    const LineEditHistory::Caret now = caret();
    const bool wide = wide_.has_value();
    const bool selected = before.selectionStart < before.selectionEnd;
    qsizetype stop = tried.caret.cursor;
    if (tried.text != piece) {
        // What takes a selection takes all of it (in `edited`); a deletion from the caret goes as
        // far as the key takes it.
        if (selected)
            return false;
        const PieceEdit edit = editBetween(piece, tried.text, before);
        if (!edit.inserted.isEmpty())
            return false;
        // Its direction is where the caret went: in a run of one letter the texts alone read the
        // same for a deletion either way.
        stop = tried.caret.cursor < before.cursor ? tried.caret.cursor : before.cursor + edit.removed;
    } else if (tried.caret == before && ((before.cursor == 0 && from_ > 0) ||
                                         (before.cursor == piece.size() && to_ < whole_.size()))) {
        // Nothing done at an end of the piece (the caret at a character's marks the piece cut): the
        // key is given the piece on the other side.
        if (!selected)
            showAround(now.cursor, before.cursor > 0);
        return false;
    } else if (wide && tried.caret.selectionStart == tried.caret.selectionEnd && selected &&
               (stop == before.selectionStart || stop == before.selectionEnd) && !trial_.byWords(event)) {
        // A selection wider than the piece given up for the caret at one of its ends (a move by
        // words goes from the cursor, wherever it stops).
        const qsizetype end = stop == before.selectionStart ? now.selectionStart : now.selectionEnd;
        showSelection({end, end, end});
        history_.separate();
        return true;
    }
    const bool back = stop == 0 && from_ > 0 && before.cursor > 0;
    const bool forward = stop == piece.size() && to_ < whole_.size() && before.cursor < piece.size();
    if (!back && !forward)
        return false;
    // A key that goes by characters stops at the piece's end, which lies between two, and does
    // there what it does in the piece; one that goes by words goes on from the caret over the whole
    // text.
    const std::optional<bool> toEnd = trial_.toAnEnd(event);
    const qsizetype edge = back ? from_ : to_;
    const qsizetype target = toEnd                    ? (*toEnd ? whole_.size() : 0)
                             : !trial_.byWords(event) ? edge
                             : forward                ? WordStops::after(whole_, now.cursor)
                                                      : WordStops::before(whole_, now.cursor);
    if (target == edge)
        return false;
    if (tried.text != piece) {
        // The line edit selects what it deletes, so an undo selects it again.
        const qsizetype start = std::min(now.cursor, target), end = std::max(now.cursor, target);
        caret_ = {target, start, end};
        replaceWhole(start, end, {});
        return true;
    }
    // Asked of the key, not of the piece: a selection anchored at the piece's start reads as none
    // there once the key took the caret to it.
    const bool selects = trial_.selects(event);
    const qsizetype anchor = now.cursor == now.selectionStart ? now.selectionEnd : now.selectionStart;
    showSelection(selects ? LineEditHistory::Caret{target, std::min(anchor, target), std::max(anchor, target)}
                          : LineEditHistory::Caret{target, target, target});
    history_.separate();
    return true;
}

void BoundLineEdit::deleteToLineStart() {
    const LineEditHistory::Caret now = caret();
    if (now.selectionStart < now.selectionEnd)
        return replaceWhole(now.selectionStart, now.selectionEnd, {});
    if (now.cursor == 0)
        return;
    // Selected and taken away, as the line edit takes a word: an undo selects it again.
    caret_ = {0, 0, now.cursor};
    replaceWhole(0, now.cursor, {});
}

void BoundLineEdit::copy() {
    const auto [from, to] = wholeSelection();
    if (from < to)
        PasteboardRefusals::shared().copy(whole_.mid(from, to - from));
}

void BoundLineEdit::cut() {
    const auto [from, to] = wholeSelection();
    if (isReadOnly() || from == to)
        return;
    // Taken away once the pasteboard holds it, and only from the text it was cut from: a refused
    // cut leaves the text where it was.
    PasteboardRefusals::shared().copy(
        whole_.mid(from, to - from), [field = QPointer(this), from, to, before = whole_] {
            if (field && field->whole_ == before && field->wholeSelection() == std::pair{from, to})
                field->replaceWhole(from, to, QString());
        });
}

void BoundLineEdit::paste() {
    if (isReadOnly())
        return;
    // A paste of nothing (an empty pasteboard) changes nothing, a selection included.
    const std::optional<QString> pasted = pastedText();
    if (!pasted)
        return;
    const auto [from, to] = wholeSelection();
    // A paste is a step of its own.
    history_.separate();
    replaceWhole(from, to, *pasted);
    history_.separate();
}

void BoundLineEdit::contextMenuEvent(QContextMenuEvent *event) {
    popUpEditingMenu(*this, *event);
}

Ombrisk::NativeEditingMenu::EditingState BoundLineEdit::editingState() const {
    return {canUndo(), canRedo(), hasSelectedText(), !isReadOnly(), !whole_.isEmpty()};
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
    // A drag that reached an end of the piece brings the next piece in, the selection kept, so the
    // line edit's scrolling goes on over the whole text.
    const int cursor = cursorPosition();
    if ((event->buttons() & Qt::LeftButton) && hasSelectedText() &&
        ((cursor == 0 && from_ > 0) || (cursor == text().size() && to_ < whole_.size())))
        showSelection(caret());
}

void BoundLineEdit::mouseDoubleClickEvent(QMouseEvent *event) {
    const InInput input(inInput_);
    QLineEdit::mouseDoubleClickEvent(event);
    if (!inPieces() || !hasSelectedText())
        return;
    // The word is found over the whole text, by the rule the moves by words stop by: a word that
    // runs on past the piece is selected whole.
    const auto [start, end] =
        WordStops::around(whole_, from_ + cursorPositionAt(event->position().toPoint()));
    showSelection({end, start, end});
    history_.separate();
}

} // namespace Tavrin
