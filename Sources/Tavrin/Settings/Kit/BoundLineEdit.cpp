#include "Tavrin/Settings/Kit/BoundLineEdit.h"

#include "Ombrisk/Widgets/NativeEditingMenu.h"
#include "Platform/AccessibilityProperties.h"
#include "Tavrin/Settings/Kit/ContextMenus.h"
#include "Tavrin/Settings/Kit/SettingsStyle.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QSignalBlocker>

#include <algorithm>
#include <limits>
#include <utility>

namespace Tavrin {

namespace {

qsizetype unitsAt(const QString &text, qsizetype at) {
    return text.at(at).isHighSurrogate() && at + 1 < text.size() && text.at(at + 1).isLowSurrogate() ? 2 : 1;
}

bool isMarkAt(const QString &text, qsizetype at) {
    if (unitsAt(text, at) == 2)
        return QChar::isMark(QChar::surrogateToUcs4(text.at(at), text.at(at + 1)));
    return text.at(at).isMark();
}

// Whether the unit at `at` belongs to the character before it: the low half of a pair, or a mark.
bool continuesCharacter(const QString &text, qsizetype at) {
    return text.at(at).isLowSurrogate() || isMarkAt(text, at);
}

// Whether `piece` costs more to lay out than a piece may: too long, or a character under more marks
// than are drawn (typed or set whole into the piece in view).
bool overBounds(const QString &piece) {
    if (piece.size() > 2 * BoundLineEdit::longestPiece)
        return true;
    int marks = 0;
    for (qsizetype at = 0; at < piece.size(); at += unitsAt(piece, at))
        if (!isMarkAt(piece, at))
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
            if (!isMarkAt(text, end))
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
            while (marksEnd < size && isMarkAt(text, marksEnd))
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
    whole_ = QString::fromStdString(held_);
    // As a line edit given a new text: the cursor at its end.
    showAround(whole_.size(), false);
}

void BoundLineEdit::showAround(qsizetype at, bool after) {
    const Piece piece = pieceAround(whole_, at, after);
    from_ = piece.from;
    shownEnd_ = piece.shownEnd;
    to_ = piece.to;
    allSelected_ = false;
    const QSignalBlocker quiet(this);
    setText(whole_.mid(from_, shownEnd_ - from_));
    setCursorPosition(int(std::min(at, shownEnd_) - from_));
    tellAccessibility();
}

void BoundLineEdit::tellAccessibility() {
    // A field that shows its whole text is read as any line edit is.
    const bool whole = from_ == 0 && shownEnd_ == whole_.size();
    setProperty(Platform::AccessibilityProperties::value, whole ? QVariant() : QVariant(whole_));
}

void BoundLineEdit::edited(const QString &piece) {
    if (allSelected_) {
        whole_ = piece;
        from_ = 0;
        shownEnd_ = to_ = piece.size();
        allSelected_ = false;
    } else {
        const qsizetype shown = shownEnd_ - from_;
        // Text typed after the last mark drawn goes after the marks not drawn, as it would after
        // the character they all belong to.
        if (to_ > shownEnd_ && piece.size() > shown &&
            QStringView(piece).first(shown) == QStringView(whole_).sliced(from_, shown)) {
            const QString added = piece.sliced(shown);
            whole_.insert(to_, added);
            write();
            if (held_ == binding_.read())
                showAround(to_ + added.size(), true);
            return;
        }
        whole_.replace(from_, shown, piece);
        shownEnd_ = from_ + piece.size();
        to_ += piece.size() - shown;
    }
    write();
    // A piece grown past its bounds (a long text set whole) is cut back around the cursor.
    if (held_ == binding_.read() && overBounds(text()))
        showAround(from_ + cursorPosition(), false);
}

void BoundLineEdit::replaceWhole(qsizetype from, qsizetype to, const QString &text) {
    whole_.replace(from, to - from, text);
    write();
    if (held_ == binding_.read())
        showAround(from + text.size(), false);
}

void BoundLineEdit::write() {
    held_ = whole_.toStdString();
    tellAccessibility();
    binding_.write(held_);
    refresh();
}

void BoundLineEdit::selectionMoved() {
    const bool coversPiece = hasSelectedText() && selectionStart() == 0 && selectionLength() == text().size();
    if (!coversPiece)
        allSelected_ = false;
    else if (!inInput_)
        allSelected_ = true; // a select-all of a menu, of Accessibility or of the program
}

std::pair<qsizetype, qsizetype> BoundLineEdit::wholeSelection() const {
    if (allSelected_)
        return {0, whole_.size()};
    if (!hasSelectedText()) {
        const qsizetype cursor = cursorPosition();
        const qsizetype at = cursor == text().size() ? to_ : from_ + cursor;
        return {at, at};
    }
    const qsizetype start = from_ + selectionStart();
    return {start, start + selectionLength()};
}

void BoundLineEdit::keyPressEvent(QKeyEvent *event) {
    const InInput input(inInput_);
    if (event->matches(QKeySequence::SelectAll)) {
        QLineEdit::keyPressEvent(event);
        allSelected_ = hasSelectedText();
        return;
    }
    for (const auto &[key, slot] : {std::pair{QKeySequence::Copy, &BoundLineEdit::copy},
                                    std::pair{QKeySequence::Cut, &BoundLineEdit::cut},
                                    std::pair{QKeySequence::Paste, &BoundLineEdit::paste}})
        if (event->matches(key)) {
            (this->*slot)();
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
    if (allSelected_)
        QApplication::clipboard()->setText(whole_);
    else
        QLineEdit::copy();
}

void BoundLineEdit::cut() {
    if (isReadOnly())
        return;
    if (!allSelected_)
        return QLineEdit::cut();
    QApplication::clipboard()->setText(whole_);
    replaceWhole(0, whole_.size(), QString());
}

void BoundLineEdit::paste() {
    if (isReadOnly())
        return;
    const auto [from, to] = wholeSelection();
    replaceWhole(from, to, QApplication::clipboard()->text());
}

void BoundLineEdit::contextMenuEvent(QContextMenuEvent *event) {
    QMenu *menu = Ombrisk::NativeEditingMenu::contextMenu(
        *this, [](const QString &title) { return SettingsStyle::text(title.toStdString()); });
    popUpContextMenu(*menu, contextMenuPlace(*this, *event), event->reason() == QContextMenuEvent::Keyboard);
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
