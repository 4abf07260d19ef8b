#include "Tavrin/Settings/Kit/BoundTextEdit.h"

#include "Tavrin/Settings/Kit/ContextMenus.h"
#include "Tavrin/Settings/Kit/EditingMenus.h"
#include "Tavrin/Settings/Kit/KeptText.h"
#include "Tavrin/Settings/Kit/NoteParagraphs.h"
#include "Tavrin/Settings/Kit/PasteboardRefusals.h"
#include "Tavrin/Settings/Kit/PastedText.h"

#include <QAbstractTextDocumentLayout>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMimeData>
#include <QPointer>
#include <QScopedValueRollback>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <array>
#include <vector>

namespace Tavrin {

using namespace NoteParagraphs;

// The plain-text layout lays out a paragraph changed in place at once, inside the change, before
// the field can cut it into pieces. One that grew past two pieces is only marked for layout, as
// when the paragraphs change; the field cuts it before it is drawn.
class BoundTextEdit::PieceLayout : public QPlainTextDocumentLayout {
public:
    using QPlainTextDocumentLayout::QPlainTextDocumentLayout;

protected:
    void documentChanged(int from, int charsRemoved, int charsAdded) override {
        const bool large = document()->findBlock(from).length() > 2 * longestPiece;
        QPlainTextDocumentLayout::documentChanged(
            from, large ? document()->characterCount() - from + charsRemoved : charsRemoved, charsAdded);
    }
};

BoundTextEdit::BoundTextEdit(const QString &placeholder, int fewestLines, int mostLines,
                             Binding<std::string> binding, QWidget *parent)
    : QPlainTextEdit(parent), binding_(std::move(binding)), fewestLines_(fewestLines), mostLines_(mostLines) {
    auto *held = new QTextDocument(this);
    held->setDocumentLayout(new PieceLayout(held));
    held->setDefaultFont(document()->defaultFont());
    held->setDocumentMargin(document()->documentMargin());
    held->setDefaultTextOption(document()->defaultTextOption());
    setDocument(held);
    setPlaceholderText(placeholder);
    setAccessibleName(placeholder);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // A field of a form, not a document: Tab and Shift-Tab go on to the next and the previous
    // control instead of typing a tab.
    setTabChangesFocus(true);
    // The plain-text layout measures the document in lines, wrapped lines included.
    connect(held->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            [this] { updateGeometry(); });
    connect(held, &QTextDocument::contentsChange, this, [this](int from, int, int added) {
        touchedFrom_ = touchedFrom_ < 0 ? from : std::min(touchedFrom_, from);
        touchedTo_ = std::max(touchedTo_, from + added);
    });
    connect(this, &QPlainTextEdit::textChanged, this, &BoundTextEdit::edited);
    refresh();
}

void BoundTextEdit::refresh() {
    std::string now = binding_.read();
    if (now == held_)
        return;
    held_ = std::move(now);
    stale_ = false;
    fill(keptText(held_));
}

void BoundTextEdit::commit() {
    if (!stale_)
        return;
    stale_ = false;
    held_ = text().toStdString();
    const std::string written = held_;
    binding_.write(written);
    // A text the model refuses or changes snaps back.
    refresh();
}

void BoundTextEdit::edited() {
    stale_ = true;
    text_.reset();
    if (cutting_ || touchedFrom_ < 0)
        return;
    const QScopedValueRollback cutting(cutting_, true);
    mendBreaks();
    dropEmptyPieces();
    cutTouched();
    touchedFrom_ = touchedTo_ = -1;
}

void BoundTextEdit::mendBreaks() {
    const QTextBlock first = document()->findBlock(touchedFrom_);
    const QTextBlock last = document()->findBlock(std::min(touchedTo_, document()->characterCount() - 1));
    if (!first.isValid() || !last.isValid())
        return;
    // The paragraphs beside the change were not touched: theirs are the breaks the changed ones
    // must end in. Within the change, the field wrote each break on both sides. The text's ends
    // have no break to mend, and mending one would part the typing that follows from this edit in
    // the undo history.
    const QString before =
        first.previous().isValid() ? breakAfterOf(first.previous()) : breakOf(first, breakBefore);
    const QString after = last.next().isValid() ? breakOf(last.next(), breakBefore) : breakAfterOf(last);
    if (breakOf(first, breakBefore) == before && breakAfterOf(last) == after)
        return;
    // Part of the edit that took the break out, so that one undo brings both back.
    QTextCursor edit(document());
    edit.joinPreviousEditBlock();
    mendBreak(first, breakBefore, before);
    mendBreak(last, breakAfter, after);
    edit.endEditBlock();
}

void BoundTextEdit::dropEmptyPieces() {
    // An edit that took all of a piece leaves it an empty paragraph at a join: the arrows, the
    // deletions and the moves by words would take its join for a character of the text.
    const auto joined = [](const QTextBlock &first) {
        return first.isValid() && first.next().isValid() && breakAfterOf(first).isEmpty();
    };
    QTextCursor edit(document());
    bool editing = false;
    for (auto block = document()->findBlock(touchedFrom_);
         block.isValid() && block.position() <= touchedTo_;) {
        const bool before = joined(block.previous());
        if (block.length() > 1 || (!before && !joined(block))) {
            block = block.next();
            continue;
        }
        if (!editing)
            edit.joinPreviousEditBlock();
        editing = true;
        // Joined with the piece it is a join of; the two keep their outer breaks.
        const QTextBlock first = before ? block.previous() : block;
        const QString outerBefore = breakOf(first, breakBefore), outerAfter = breakAfterOf(first.next());
        edit.setPosition(first.position() + first.length() - 1);
        edit.deleteChar();
        block = edit.block();
        mendBreak(block, breakBefore, outerBefore);
        mendBreak(block, breakAfter, outerAfter);
    }
    if (editing)
        edit.endEditBlock();
}

void BoundTextEdit::cutTouched() {
    const int from = touchedFrom_, to = std::min(touchedTo_, document()->characterCount() - 1);
    // Text that came in whole (typed over a long paragraph's join, a mark typed after many) is
    // cut in the paragraphs it touched, the later first so that the earlier keep their places.
    std::vector<std::pair<int, std::vector<Cut>>> wanted;
    for (auto block = document()->findBlock(from); block.isValid() && block.position() <= to;
         block = block.next())
        if (const QString text = block.text(); needsCutting(text))
            wanted.emplace_back(block.position(), cutsOf(text, 0));
    if (!wanted.empty()) {
        QTextCursor cursor(document());
        cursor.joinPreviousEditBlock();
        for (auto block = wanted.rbegin(); block != wanted.rend(); ++block)
            for (auto cut = block->second.rbegin(); cut != block->second.rend(); ++cut) {
                cursor.setPosition(block->first + int(cut->at));
                breakHere(cursor, u"");
            }
        cursor.endEditBlock();
    }
}

void BoundTextEdit::fill(const QString &text) {
    const QSignalBlocker quiet(this);
    setPlainText(QString());
    document()->setUndoRedoEnabled(false);
    QTextCursor cursor(document());
    // One edit, so that the layout learns of the whole text at once and lays out only what is seen.
    cursor.beginEditBlock();
    insertPieces(cursor, text);
    cursor.endEditBlock();
    document()->setUndoRedoEnabled(true);
    setTextCursor(QTextCursor(document()));
    text_ = text;
    touchedFrom_ = touchedTo_ = -1;
    updateGeometry();
}

void BoundTextEdit::typeIn(const QString &typed) {
    QTextCursor cursor = textCursor();
    cursor.beginEditBlock();
    cursor.removeSelectedText();
    insertPieces(cursor, typed);
    cursor.endEditBlock();
    setTextCursor(cursor);
    ensureCursorVisible();
}

QString BoundTextEdit::text() const {
    if (!text_)
        text_ = textBetween(0, document()->characterCount() - 1);
    return *text_;
}

std::pair<qsizetype, qsizetype> BoundTextEdit::selectionInText() const {
    const QTextCursor cursor = textCursor();
    const qsizetype start = textBetween(0, cursor.selectionStart()).size();
    return {start, start + textBetween(cursor.selectionStart(), cursor.selectionEnd()).size()};
}

QString BoundTextEdit::heldText() const {
    return text();
}

bool BoundTextEdit::typeOverAll(const QString &typed) {
    selectAll();
    typeIn(typed);
    return text() == typed;
}

QString BoundTextEdit::textBetween(int from, int to) const {
    QString made;
    made.reserve(to - from);
    for (auto block = document()->findBlock(from); block.isValid() && block.position() <= to;
         block = block.next()) {
        const int begin = block.position();
        const int end = begin + block.length() - 1;
        const int first = std::max(from, begin);
        made += QStringView(block.text()).mid(first - begin, std::min(to, end) - first);
        if (to > end)
            made += breakAfterOf(block);
    }
    return made;
}

bool BoundTextEdit::moveOverJoins(QKeyEvent *event) {
    struct Move {
        QKeySequence::StandardKey key;
        bool forward, byWord, selects;
    };
    static constexpr std::array moves{
        Move{QKeySequence::MoveToNextChar, true, false, false},
        Move{QKeySequence::SelectNextChar, true, false, true},
        Move{QKeySequence::MoveToPreviousChar, false, false, false},
        Move{QKeySequence::SelectPreviousChar, false, false, true},
        Move{QKeySequence::MoveToNextWord, true, true, false},
        Move{QKeySequence::SelectNextWord, true, true, true},
        Move{QKeySequence::MoveToPreviousWord, false, true, false},
        Move{QKeySequence::SelectPreviousWord, false, true, true},
    };
    const auto move =
        std::find_if(moves.begin(), moves.end(), [&](const Move &m) { return event->matches(m.key); });
    // An arrow without Shift first drops a selection where it stands.
    if (move == moves.end() || (textCursor().hasSelection() && !move->selects))
        return false;
    const auto atJoin = [&] { return move->forward ? joinAfter(textCursor()) : joinBefore(textCursor()); };
    // The ends of two pieces at a join are one place of the text: the move starts beyond it.
    const auto overJoin = [&] {
        QTextCursor cursor = textCursor();
        cursor.movePosition(move->forward ? QTextCursor::NextCharacter : QTextCursor::PreviousCharacter,
                            move->selects ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor);
        setTextCursor(cursor);
    };
    if (atJoin())
        overJoin();
    QPlainTextEdit::keyPressEvent(event);
    // A move by words stops at a join only where the whole paragraph has a stop.
    while (move->byWord && atJoin() &&
           !wordStopsAtJoinAfter(move->forward ? textCursor().block() : textCursor().block().previous())) {
        overJoin();
        QPlainTextEdit::keyPressEvent(event);
    }
    // A selection taken back to where it began may still hold the join it began at, which is none
    // of the text: a deletion would take the join and leave the character.
    QTextCursor now = textCursor();
    QTextCursor start(document());
    start.setPosition(now.selectionStart());
    if (now.selectionEnd() - now.selectionStart() == 1 && joinAfter(start)) {
        now.clearSelection();
        setTextCursor(now);
    }
    return true;
}

void BoundTextEdit::keyPressEvent(QKeyEvent *event) {
    if (askForContextMenu(*this, *event))
        return;
    for (const auto &[key, slot] : {std::pair{QKeySequence::Copy, &BoundTextEdit::copy},
                                    std::pair{QKeySequence::Cut, &BoundTextEdit::cut}})
        if (event->matches(key)) {
            (this->*slot)();
            event->accept();
            return;
        }
    if (isReadOnly()) {
        QPlainTextEdit::keyPressEvent(event);
        return;
    }
    // A new line typed is a line feed, also in a piece of a long paragraph (where the toolkit would
    // copy the piece's join to the new paragraph) and with Shift (a separator the text never held).
    const auto modifiers = event->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
    const bool command = event->modifiers().testAnyFlags(Qt::ControlModifier | Qt::MetaModifier);
    const bool returnKey = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const bool newLine = event->matches(QKeySequence::InsertParagraphSeparator) ||
                         event->matches(QKeySequence::InsertLineSeparator) || (returnKey && !command);
    // A key that types a line break types it as written.
    const bool typesBreak = !newLine && !returnKey && !command && holdsBreak(event->text());
    if (newLine || typesBreak) {
        typeIn(newLine ? QStringLiteral("\n") : event->text());
        event->accept();
        return;
    }
    if (moveOverJoins(event)) {
        event->accept();
        return;
    }
    // ⌘⌫ deletes to the start of the line, as the platform's own fields do, where the toolkit would
    // delete a word.
    if (event->key() == Qt::Key_Backspace && event->modifiers() == Qt::ControlModifier) {
        QTextCursor cursor = textCursor();
        if (!cursor.hasSelection())
            cursor.movePosition(QTextCursor::StartOfLine, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        setTextCursor(cursor);
        event->accept();
        return;
    }
    // Backspace at the start of a piece, or Delete at the end of the one before, takes the
    // character beyond the join, as it would were the paragraph whole.
    const bool back = event->key() == Qt::Key_Backspace;
    const bool deletes = (back || event->key() == Qt::Key_Delete) && !textCursor().hasSelection();
    if (deletes && modifiers == Qt::NoModifier) {
        QTextCursor cursor = textCursor();
        if (back ? joinBefore(cursor) : joinAfter(cursor)) {
            cursor.movePosition(back ? QTextCursor::PreviousCharacter : QTextCursor::NextCharacter);
            if (back)
                cursor.deletePreviousChar();
            else
                cursor.deleteChar();
            setTextCursor(cursor);
            event->accept();
            return;
        }
    }
    // A paragraph break taken out is mended within the same edit, so that one undo brings it back
    // (the toolkit removes a lone character outside any edit, which the mending could not join).
    if (deletes && (back ? textCursor().atBlockStart() : textCursor().atBlockEnd())) {
        QTextCursor edit = textCursor();
        edit.beginEditBlock();
        QPlainTextEdit::keyPressEvent(event);
        edit.endEditBlock();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void BoundTextEdit::inputMethodEvent(QInputMethodEvent *event) {
    const QString committed = event->commitString();
    if (isReadOnly() || !holdsBreak(committed)) {
        QPlainTextEdit::inputMethodEvent(event);
        return;
    }
    // The toolkit would give each committed line the break of the paragraph it lands in: the
    // composition is ended (and what it replaces taken out) by the toolkit, the committed text put
    // in by the field, and the next composition begun by the toolkit again, as one edit.
    QTextCursor edit = textCursor();
    edit.beginEditBlock();
    QInputMethodEvent ending;
    ending.setCommitString(QString(), event->replacementStart(), event->replacementLength());
    QPlainTextEdit::inputMethodEvent(&ending);
    typeIn(committed);
    QInputMethodEvent next(event->preeditString(), event->attributes());
    QPlainTextEdit::inputMethodEvent(&next);
    edit.endEditBlock();
    event->accept();
}

void BoundTextEdit::contextMenuEvent(QContextMenuEvent *event) {
    popUpEditingMenu(*this, *event);
}

void BoundTextEdit::copy() {
    const QTextCursor cursor = textCursor();
    if (cursor.hasSelection())
        PasteboardRefusals::shared().copy(textBetween(cursor.selectionStart(), cursor.selectionEnd()));
}

void BoundTextEdit::cut() {
    const QTextCursor cursor = textCursor();
    if (isReadOnly() || !cursor.hasSelection())
        return;
    const int from = cursor.selectionStart(), to = cursor.selectionEnd(), revision = document()->revision();
    // Taken away once the pasteboard holds it, and only from the text it was cut from: a refused
    // cut leaves the text where it was.
    PasteboardRefusals::shared().copy(textBetween(from, to), [field = QPointer(this), from, to, revision] {
        if (!field || field->document()->revision() != revision)
            return;
        QTextCursor now = field->textCursor();
        if (now.selectionStart() == from && now.selectionEnd() == to)
            now.removeSelectedText();
    });
}

QMimeData *BoundTextEdit::createMimeDataFromSelection() const {
    const QTextCursor cursor = textCursor();
    auto *data = new QMimeData;
    data->setText(textBetween(cursor.selectionStart(), cursor.selectionEnd()));
    return data;
}

void BoundTextEdit::dropEvent(QDropEvent *event) {
    // The toolkit's own drop inserts within an edit block of its own, where placing the field's
    // cursor asks for a layout not yet made (the program crashed): a text from elsewhere is typed in
    // where it is dropped, as a paste is. A drag within the field stays the toolkit's move.
    if (event->source() == this)
        return QPlainTextEdit::dropEvent(event);
    const std::optional<QString> dropped = pastedText(event->mimeData());
    if (isReadOnly() || !dropped)
        return event->ignore();
    setTextCursor(cursorForPosition(event->position().toPoint()));
    typeIn(*dropped);
    event->acceptProposedAction();
}

void BoundTextEdit::insertFromMimeData(const QMimeData *source) {
    const std::optional<QString> pasted = pastedText(source);
    if (isReadOnly() || !pasted)
        return;
    typeIn(*pasted);
}

int BoundTextEdit::shownLines() const {
    return std::clamp(document()->lineCount(), fewestLines_, mostLines_);
}

int BoundTextEdit::heightFor(int lines) const {
    const auto margins = contentsMargins();
    const auto inner = viewportMargins();
    const int documentMargin = static_cast<int>(2 * document()->documentMargin());
    return lines * fontMetrics().lineSpacing() + documentMargin + margins.top() + margins.bottom() +
           inner.top() + inner.bottom();
}

QSize BoundTextEdit::sizeHint() const {
    return {QPlainTextEdit::sizeHint().width(), heightFor(shownLines())};
}

QSize BoundTextEdit::minimumSizeHint() const {
    return {QPlainTextEdit::minimumSizeHint().width(), heightFor(shownLines())};
}

} // namespace Tavrin
