#include "Platform/SimDesktop/Qt/TextFields.h"

#include "Platform/AccessibilityProperties.h"
#include "Platform/HeldTextArea.h"
#include "Platform/HeldTextField.h"
#include "Platform/ReadSelection.h"
#include "Platform/SimDesktop/Qt/AccessibilityReadings.h"
#include "SimDesktop/Qt/Utf8Text.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QTextLayout>

#include <algorithm>
#include <array>
#include <utility>

namespace Platform::Simulated::TextFields {

using Platform::AXError;
using Platform::AXValue;
using Platform::TextRange;

namespace {

using Places = std::pair<qsizetype, qsizetype>;

bool isReadOnly(const QWidget &w) {
    if (const auto *line = qobject_cast<const QLineEdit *>(&w))
        return line->isReadOnly();
    if (const auto *rich = qobject_cast<const QTextEdit *>(&w))
        return rich->isReadOnly();
    return qobject_cast<const QPlainTextEdit *>(&w)->isReadOnly();
}

// Whether a text document given `text` holds it as given: it keeps every line break as a paragraph
// break, read back as LF.
bool documentKeeps(const QString &text) {
    QTextDocument scratch;
    QTextCursor(&scratch).insertText(text);
    QString taken;
    for (auto block = scratch.firstBlock(); block.isValid(); block = block.next())
        taken += (block == scratch.firstBlock() ? QString() : QStringLiteral("\n")) + block.text();
    return taken == text;
}

// ---- a one-line field: the piece it shows and the text it holds ----

QString lineText(const QLineEdit &line) {
    if (const auto *held = dynamic_cast<const Platform::HeldTextField *>(&line))
        return held->heldText();
    return line.text();
}

Places lineSelection(const QLineEdit &line) {
    if (const auto *held = dynamic_cast<const Platform::HeldTextField *>(&line))
        return held->heldSelection();
    if (!line.hasSelectedText())
        return {line.cursorPosition(), line.cursorPosition()};
    return {line.selectionStart(), line.selectionStart() + line.selectionLength()};
}

// The characters between the field's left and right edges.
Places lineVisible(QLineEdit &line) {
    const auto *held = dynamic_cast<const Platform::HeldTextField *>(&line);
    const qsizetype start = held ? held->heldPieceStart() : 0;
    const QRect inside = line.contentsRect();
    const int y = inside.center().y();
    return {start + line.cursorPositionAt(QPoint(inside.left(), y)),
            start + line.cursorPositionAt(QPoint(inside.right(), y))};
}

bool selectInLine(QLineEdit &line, qsizetype from, qsizetype to) {
    if (auto *held = dynamic_cast<Platform::HeldTextField *>(&line))
        return held->selectHeld(from, to);
    if (from == to)
        line.setCursorPosition(int(from));
    else
        line.setSelection(int(from), int(to - from));
    return true;
}

// ---- a text area: places of its document and of the text it holds ----

QTextDocument *documentOf(const QWidget &area) {
    if (const auto *rich = qobject_cast<const QTextEdit *>(&area))
        return rich->document();
    return qobject_cast<const QPlainTextEdit *>(&area)->document();
}

QTextCursor cursorOf(const QWidget &area) {
    if (const auto *rich = qobject_cast<const QTextEdit *>(&area))
        return rich->textCursor();
    return qobject_cast<const QPlainTextEdit *>(&area)->textCursor();
}

// The units of the held text that a block of the document gives: its own and the break after it
// (none at a join of two pieces, two for CR LF).
qsizetype heldLength(const Platform::HeldTextArea &held, const QTextBlock &block) {
    const int end = block.position() + block.length() - 1;
    return block.length() - 1 + held.heldBetween(end, end + 1).size();
}

// A place of the document as a place of the text the area holds.
qsizetype heldPlace(const QWidget &area, int position) {
    const auto *held = dynamic_cast<const Platform::HeldTextArea *>(&area);
    if (!held)
        return position;
    const QTextDocument &document = *documentOf(area);
    const QTextBlock at = document.findBlock(position);
    qsizetype place = 0;
    for (QTextBlock block = document.firstBlock(); block.isValid() && block != at; block = block.next())
        place += heldLength(*held, block);
    return place + (position - at.position());
}

// A place of the held text as a place of the document; one inside a break of two units (CR LF) is
// the end of the line it ends.
int documentPlace(const QWidget &area, qsizetype place) {
    const auto *held = dynamic_cast<const Platform::HeldTextArea *>(&area);
    if (!held)
        return int(place);
    qsizetype before = 0;
    for (QTextBlock block = documentOf(area)->firstBlock(); block.isValid(); block = block.next()) {
        const qsizetype own = block.length() - 1;
        if (place <= before + own || !block.next().isValid())
            return block.position() + int(std::min(place - before, own));
        const qsizetype whole = heldLength(*held, block);
        if (place < before + whole)
            return block.position() + int(own);
        before += whole;
    }
    return 0;
}

QString areaText(const QWidget &area) {
    if (const auto *held = dynamic_cast<const Platform::HeldTextArea *>(&area))
        return held->heldText();
    return documentOf(area)->toPlainText();
}

Places areaSelection(const QWidget &area) {
    const QTextCursor cursor = cursorOf(area);
    return {heldPlace(area, cursor.selectionStart()), heldPlace(area, cursor.selectionEnd())};
}

QString selectedIn(const QWidget &area) {
    const QTextCursor cursor = cursorOf(area);
    if (const auto *held = dynamic_cast<const Platform::HeldTextArea *>(&area))
        return held->heldBetween(cursor.selectionStart(), cursor.selectionEnd());
    return cursor.selection().toPlainText();
}

// The characters from the top left to the bottom right of what the area shows.
Places areaVisible(const QWidget &area) {
    const auto *rich = qobject_cast<const QTextEdit *>(&area);
    const auto *plain = qobject_cast<const QPlainTextEdit *>(&area);
    const QRect shown = rich ? rich->viewport()->rect() : plain->viewport()->rect();
    auto at = [&](QPoint p) {
        return heldPlace(area, (rich ? rich->cursorForPosition(p) : plain->cursorForPosition(p)).position());
    };
    return {at(shown.topLeft()), at(shown.bottomRight())};
}

// The caret's line as drawn (a long line wraps onto several), counted from 0.
qsizetype caretLine(const QWidget &area) {
    const QTextCursor cursor = cursorOf(area);
    const QTextBlock at = cursor.block();
    qsizetype line = 0;
    for (QTextBlock block = documentOf(area)->firstBlock(); block.isValid() && block != at;
         block = block.next())
        if (block.isVisible())
            line += std::max(1, block.layout() ? block.layout()->lineCount() : 0);
    const QTextLine within =
        at.layout() ? at.layout()->lineForTextPosition(cursor.positionInBlock()) : QTextLine();
    return line + (within.isValid() ? within.lineNumber() : 0);
}

void selectInArea(QWidget &area, qsizetype from, qsizetype to) {
    QTextCursor cursor = cursorOf(area);
    cursor.setPosition(documentPlace(area, from));
    cursor.setPosition(documentPlace(area, to), QTextCursor::KeepAnchor);
    if (auto *rich = qobject_cast<QTextEdit *>(&area)) {
        rich->setTextCursor(cursor);
        rich->ensureCursorVisible();
    } else {
        auto *plain = qobject_cast<QPlainTextEdit *>(&area);
        plain->setTextCursor(cursor);
        plain->ensureCursorVisible();
    }
}

// ---- either ----

AXValue rangeOf(Places places) {
    return TextRange{places.first, places.second - places.first};
}

// A range given through Accessibility in whole characters (grapheme clusters: a surrogate pair, a
// base with its combining marks, an emoji sequence, CR LF): an end inside one moves out to its
// edge, the start back and the end on, so the range covers every character it touches. An empty
// range (a caret) inside one stands before it, as a caret the keys place does. Neither a reading of
// the selection nor a text typed over it then holds half a character.
Places wholeCharacters(const QString &text, Places range) {
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, text);
    const auto edge = [&](qsizetype at, bool forward) {
        // The ends are between characters, an empty text's too (where the finder sees no boundary).
        if (at == 0 || at == text.size())
            return at;
        characters.setPosition(at);
        if (characters.isAtBoundary())
            return at;
        return forward ? characters.toNextBoundary() : characters.toPreviousBoundary();
    };
    const qsizetype from = edge(range.first, false);
    return {from, range.second == range.first ? from : edge(range.second, true)};
}

// ---- a selectable label ----

QString readText(const QLabel &label) {
    if (const auto *read = dynamic_cast<const Platform::ReadSelection *>(&label))
        return read->readText();
    return label.text();
}

Places readSelection(const QLabel &label) {
    if (const auto *read = dynamic_cast<const Platform::ReadSelection *>(&label))
        return read->readSelection();
    if (!label.hasSelectedText())
        return {0, 0};
    return {label.selectionStart(), label.selectionStart() + label.selectedText().size()};
}

QString placeholderOf(const QWidget &w) {
    if (const auto *line = qobject_cast<const QLineEdit *>(&w))
        return line->placeholderText();
    if (const auto *rich = qobject_cast<const QTextEdit *>(&w))
        return rich->placeholderText();
    return qobject_cast<const QPlainTextEdit *>(&w)->placeholderText();
}

} // namespace

bool isTextField(const QWidget *w) {
    return qobject_cast<const QLineEdit *>(w) || qobject_cast<const QTextEdit *>(w) ||
           qobject_cast<const QPlainTextEdit *>(w);
}

QString wholeText(const QWidget &field) {
    if (const auto *line = qobject_cast<const QLineEdit *>(&field))
        return lineText(*line);
    return areaText(field);
}

bool isSelectableText(const QWidget *w) {
    const auto *label = qobject_cast<const QLabel *>(w);
    return label && label->textInteractionFlags().testFlag(Qt::TextSelectableByMouse);
}

AXError copySelected(const QWidget &text, const std::string &name, AXValue &value) {
    const auto &label = static_cast<const QLabel &>(text);
    const auto [from, to] = readSelection(label);
    if (name == "AXSelectedTextRange")
        value = rangeOf({from, to});
    else if (name == "AXSelectedText")
        value = readText(label).mid(from, to - from).toStdString();
    else if (name == "AXNumberOfCharacters")
        value = double(readText(label).size());
    else
        return AXError::attributeUnsupported;
    return AXError::success;
}

// A text field takes its new text as typed over all it held: through its own editing, so its edit
// signals fire (a line edit's `textEdited`), its validator and length apply, and one undo brings
// the old text back. A text that does not fit a line edit answers an illegal argument and the
// field keeps what it took, as typing would leave it; a text area refuses, unchanged, a text its
// document would not keep.
AXError type(QWidget &field, const AXValue &value) {
    const auto *wanted = std::get_if<std::string>(&value);
    if (!wanted)
        return AXError::illegalArgument;
    if (isReadOnly(field))
        return AXError::attributeUnsupported;
    if (!field.isVisible() || !field.isEnabled())
        return AXError::cannotComplete;
    const QString text = SimDesktopQt::utf8Text(*wanted);
    if (auto *line = qobject_cast<QLineEdit *>(&field)) {
        // Over the whole text, as a range written over all of it selects it.
        selectInLine(*line, 0, lineText(*line).size());
        line->insert(text);
        return lineText(*line) == text ? AXError::success : AXError::illegalArgument;
    }
    if (auto *held = dynamic_cast<Platform::HeldTextArea *>(&field))
        return held->typeOverAll(text) ? AXError::success : AXError::illegalArgument;
    if (!documentKeeps(text))
        return AXError::illegalArgument;
    QTextCursor cursor = cursorOf(field);
    cursor.select(QTextCursor::Document);
    cursor.insertText(text);
    return AXError::success;
}

bool answers(const std::string &name) {
    static const std::array<const char *, 6> names = {"AXSelectedText",          "AXSelectedTextRange",
                                                      "AXNumberOfCharacters",    "AXInsertionPointLineNumber",
                                                      "AXVisibleCharacterRange", "AXPlaceholderValue"};
    return std::any_of(names.begin(), names.end(), [&](const char *n) { return name == n; });
}

AXError copy(QWidget &field, const std::string &name, AXValue &value) {
    auto *line = qobject_cast<QLineEdit *>(&field);
    if (name == "AXPlaceholderValue")
        return AccessibilityReadings::text(placeholderOf(field), value);
    if (name == "AXNumberOfCharacters")
        value = double(line ? lineText(*line).size() : areaText(field).size());
    else if (name == "AXSelectedTextRange")
        value = rangeOf(line ? lineSelection(*line) : areaSelection(field));
    else if (name == "AXVisibleCharacterRange")
        value = rangeOf(line ? lineVisible(*line) : areaVisible(field));
    else if (name == "AXInsertionPointLineNumber")
        value = double(line ? 0 : caretLine(field));
    else if (name == "AXSelectedText") {
        if (!line) {
            value = selectedIn(field).toStdString();
            return AXError::success;
        }
        const auto [from, to] = lineSelection(*line);
        value = lineText(*line).mid(from, to - from).toStdString();
    } else
        return AXError::attributeUnsupported;
    return AXError::success;
}

// A range within the text is selected in whole characters, as a drag over it would (−25201 for one
// outside the text).
AXError select(QWidget &field, const AXValue &value) {
    const auto *range = std::get_if<TextRange>(&value);
    auto *line = qobject_cast<QLineEdit *>(&field);
    const qsizetype size = line ? lineText(*line).size() : areaText(field).size();
    if (!range || range->location < 0 || range->length < 0 || range->location > size ||
        range->length > size - range->location)
        return AXError::illegalArgument;
    if (!field.isVisible() || !field.isEnabled())
        return AXError::cannotComplete;
    const auto [from, to] = wholeCharacters(line ? lineText(*line) : areaText(field),
                                            {range->location, range->location + range->length});
    if (!line) {
        selectInArea(field, from, to);
        return AXError::success;
    }
    return selectInLine(*line, from, to) ? AXError::success : AXError::illegalArgument;
}

} // namespace Platform::Simulated::TextFields
