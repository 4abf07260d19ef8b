#include "Tavrin/Settings/Kit/BoundTextEdit.h"

#include "Platform/AccessibilityProperties.h"

#include <QAbstractTextDocumentLayout>
#include <QKeyEvent>
#include <QMimeData>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

namespace Tavrin {

namespace {

// The text that stood before a paragraph of the field where it is not a plain line feed: "" where
// a long paragraph was cut into pieces, or the break as written ("\r\n", "\r", U+2029), which the
// document itself keeps only as a paragraph break.
constexpr int breakBefore = QTextFormat::UserProperty + 71;

// The length of the line break that starts at `at`, 0 where none does. These are the characters
// the document turns into a paragraph break on insertion.
qsizetype breakAt(QStringView text, qsizetype at) {
    switch (text[at].unicode()) {
    case u'\r':
        return at + 1 < text.size() && text[at + 1] == u'\n' ? 2 : 1;
    case u'\n':
    case QChar::ParagraphSeparator:
    case 0xfdd0:
    case 0xfdd1:
        return 1;
    default:
        return 0;
    }
}

// Where a piece that has reached its longest at `limit` ends: after the last space close before it,
// so that the join falls between words as a wrap would; otherwise at the limit, moved back off a
// combining mark or the second half of a surrogate pair while one is near.
qsizetype pieceEnd(QStringView text, qsizetype begin, qsizetype limit) {
    constexpr qsizetype near = 200;
    for (qsizetype at = limit; at > begin && at > limit - near; --at)
        if (text[at - 1].isSpace())
            return at;
    for (qsizetype at = limit; at > begin + 1 && at > limit - near; --at)
        if (!text[at].isLowSurrogate() && !text[at].isMark())
            return at;
    return text[limit].isLowSurrogate() && limit > begin + 1 ? limit - 1 : limit;
}

QString separatorOf(const QTextBlock &block) {
    const QVariant held = block.blockFormat().property(breakBefore);
    return held.isValid() ? held.toString() : QStringLiteral("\n");
}

// Inserts `text` at the cursor, a paragraph for each of its line breaks (remembering how it was
// written) and pieces of at most `BoundTextEdit::longestPiece` characters.
void insertPieces(QTextCursor &cursor, QStringView text) {
    qsizetype used = cursor.block().length() - 1;
    qsizetype begin = 0;
    const auto flush = [&](qsizetype end) {
        if (end > begin)
            cursor.insertText(text.mid(begin, end - begin).toString());
        used += end - begin;
        begin = end;
    };
    const auto newParagraph = [&](QStringView before) {
        QTextBlockFormat format;
        if (before != u"\n")
            format.setProperty(breakBefore, before.toString());
        cursor.insertBlock(format);
        used = 0;
    };
    qsizetype marks = 0;
    for (qsizetype at = 0; at < text.size();) {
        marks = text[at].isMark() ? marks + 1 : 0;
        if (const qsizetype length = breakAt(text, at)) {
            flush(at);
            newParagraph(text.mid(at, length));
            begin = at += length;
        } else if (marks > BoundTextEdit::mostMarks && at > begin) {
            flush(at);
            newParagraph(u"");
            marks = 0;
        } else if (used + (at - begin) >= BoundTextEdit::longestPiece && at > begin) {
            at = pieceEnd(text, begin, at);
            flush(at);
            newParagraph(u"");
            marks = 0;
        } else {
            ++at;
        }
    }
    flush(text.size());
}

} // namespace

// The plain-text layout lays out a paragraph changed in place at once, inside the change, before
// the field can cut it into pieces. One that grew past two pieces (text set whole) is only marked
// for layout, as when the paragraphs change; the field cuts it before it is drawn.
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
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            [this] { updateGeometry(); });
    connect(this, &QPlainTextEdit::textChanged, this, &BoundTextEdit::edited);
    refresh();
}

void BoundTextEdit::refresh() {
    const QString held = QString::fromStdString(binding_.read());
    if (held == text())
        return;
    fill(held, 0);
}

void BoundTextEdit::edited() {
    const QString now = text();
    binding_.write(now.toStdString());
    setProperty(Platform::AccessibilityProperties::value, now.isEmpty() ? QVariant() : QVariant(now));
    // Text that came in whole (set through Accessibility, or typed over a selection by an input
    // method) is cut into pieces before it is shown.
    for (auto block = document()->firstBlock(); block.isValid(); block = block.next()) {
        if (block.length() > 2 * longestPiece) {
            fill(now, textBetween(0, textCursor().position()).size());
            break;
        }
    }
    refresh();
}

void BoundTextEdit::fill(const QString &text, qsizetype at) {
    const QSignalBlocker quiet(this);
    setPlainText(QString());
    document()->setUndoRedoEnabled(false);
    QTextCursor cursor(document());
    // One edit, so that the layout learns of the whole text at once and lays out only what is seen.
    cursor.beginEditBlock();
    insertPieces(cursor, text);
    cursor.endEditBlock();
    document()->setUndoRedoEnabled(true);
    // The cursor where it was in the text: the pieces' joins take no place of it.
    qsizetype left = at;
    QTextCursor placed(document());
    for (auto block = document()->firstBlock(); block.isValid(); block = block.next()) {
        if (block != document()->firstBlock())
            left -= separatorOf(block).size();
        if (left <= block.length() - 1 || !block.next().isValid()) {
            placed.setPosition(block.position() + int(std::clamp<qsizetype>(left, 0, block.length() - 1)));
            break;
        }
        left -= block.length() - 1;
    }
    setTextCursor(placed);
    setProperty(Platform::AccessibilityProperties::value, text.isEmpty() ? QVariant() : QVariant(text));
    updateGeometry();
}

QString BoundTextEdit::text() const {
    return textBetween(0, document()->characterCount() - 1);
}

QString BoundTextEdit::textBetween(int from, int to) const {
    QString made;
    for (auto block = document()->findBlock(from); block.isValid() && block.position() <= to;
         block = block.next()) {
        const int begin = block.position();
        if (begin > from)
            made += separatorOf(block);
        const int first = std::max(from, begin) - begin;
        const int last = std::min(to, begin + block.length() - 1) - begin;
        made += QStringView(block.text()).mid(first, last - first);
    }
    return made;
}

void BoundTextEdit::keyPressEvent(QKeyEvent *event) {
    // A new line typed in a piece of a long paragraph is a line feed, not the piece's join that the
    // toolkit would copy to the new paragraph (nor, with Shift, a separator the text never held).
    const auto modifiers = event->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && modifiers == Qt::NoModifier &&
        !isReadOnly()) {
        QTextCursor cursor = textCursor();
        cursor.beginEditBlock();
        cursor.removeSelectedText();
        cursor.insertBlock(QTextBlockFormat());
        cursor.endEditBlock();
        setTextCursor(cursor);
        ensureCursorVisible();
        event->accept();
        return;
    }
    // Backspace at the start of a piece, or Delete at the end of the one before, takes the
    // character beyond the join, as it would were the paragraph whole.
    const bool back = event->key() == Qt::Key_Backspace;
    if ((back || event->key() == Qt::Key_Delete) && modifiers == Qt::NoModifier && !isReadOnly() &&
        !textCursor().hasSelection()) {
        QTextCursor cursor = textCursor();
        const QTextBlock joined = back ? cursor.block() : cursor.block().next();
        if ((back ? cursor.atBlockStart() : cursor.atBlockEnd()) && joined.isValid() &&
            joined != document()->firstBlock() && separatorOf(joined).isEmpty()) {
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
    QPlainTextEdit::keyPressEvent(event);
}

QMimeData *BoundTextEdit::createMimeDataFromSelection() const {
    const QTextCursor cursor = textCursor();
    auto *data = new QMimeData;
    data->setText(textBetween(cursor.selectionStart(), cursor.selectionEnd()));
    return data;
}

void BoundTextEdit::insertFromMimeData(const QMimeData *source) {
    if (isReadOnly() || !source || !source->hasText())
        return;
    QTextCursor cursor = textCursor();
    cursor.beginEditBlock();
    cursor.removeSelectedText();
    insertPieces(cursor, source->text());
    cursor.endEditBlock();
    setTextCursor(cursor);
    ensureCursorVisible();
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
