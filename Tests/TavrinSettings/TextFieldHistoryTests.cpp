#include "FieldEvents.h"
#include "Support/LongTexts.h"
#include "Tavrin/Settings/Kit/BoundLineEdit.h"
#include "Tavrin/Settings/Kit/BoundTextEdit.h"

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

// Test programs are compiled a folder at a time: this file's helpers keep to its own namespace.
namespace TextFieldHistoryTests {

namespace {

using Tavrin::BoundLineEdit;
using Tavrin::BoundTextEdit;

// What a user does to a text field: each act one or more times, some with a text.
enum class Act {
    type,
    backspace,
    forwardDelete,
    selectAll,
    toStart,
    toEnd,
    homeKey,
    endKey,
    left,
    right,
    selectToStart,
    selectToEnd,
    selectLeft,
    selectRight,
    up,
    down,
    selectUp,
    selectDown,
    wordLeft,
    wordRight,
    deleteWordBack,
    deleteWordForward,
    deleteToLineStart,
    drag,
    doubleClick,
    drop,
    cut,
    copy,
    paste,
    pasteNothing,
    commitFromInputMethod,
    setByAccessibility,
    undo,
    redo,
};

struct Op {
    Act act;
    QString text = {};
    int times = 1;
};

// The caret as a person sees it: the selection (empty: none) and the end of it the cursor is at.
struct Caret {
    qsizetype start = 0, end = 0;
    bool atStart = false;
    bool operator==(const Caret &) const = default;
};

std::ostream &operator<<(std::ostream &out, const Caret &caret) {
    return out << "[" << caret.start << ", " << caret.end << ")" << (caret.atStart ? " from its end" : "");
}

// One of the four fields, driven by the events a user's keys, pointer and input method send, under
// the key scheme the program runs under (⌘ is Control, ⌥ is Alt).
class Field : protected FieldEvents {
public:
    explicit Field(bool multiLine) : multiLine_(multiLine) {}
    virtual ~Field() = default;
    Field(const Field &) = delete;
    Field &operator=(const Field &) = delete;

    // The whole text the field holds, and where the model holds one, that too (as a save stores).
    virtual QString whole() = 0;
    virtual std::pair<qsizetype, qsizetype> selection() const = 0;
    virtual Caret caret() const = 0;

    void apply(const Op &op) {
        for (int i = 0; i < op.times; ++i)
            once(op);
    }

protected:
    void place(QWidget *field) { FieldEvents::place(field, surface(field), multiLine_); }
    virtual void setByAccessibility(const QString &text) = 0;
    // ⌘⌫: to the start of the line, as the platform's fields delete.
    virtual void deleteToLineStart() { press(Qt::Key_Backspace, Qt::ControlModifier); }
    // Whether the field itself keeps a selection when nothing is pasted (the toolkit's line edit
    // takes it away).
    virtual bool pastesNothing() const { return true; }
    // Where the pointer's events go.
    virtual QWidget *surface(QWidget *field) const { return field; }

private:
    void once(const Op &op) {
        switch (op.act) {
        case Act::type:
            return type(op.text);
        case Act::backspace:
            return press(Qt::Key_Backspace);
        case Act::forwardDelete:
            return press(Qt::Key_Delete);
        case Act::selectAll:
            return press(QKeySequence::SelectAll);
        case Act::toStart:
            return toStart();
        case Act::toEnd:
            return toEnd();
        case Act::homeKey:
            return press(Qt::Key_Home);
        case Act::endKey:
            return press(Qt::Key_End);
        case Act::left:
            return press(QKeySequence::MoveToPreviousChar);
        case Act::right:
            return press(QKeySequence::MoveToNextChar);
        case Act::selectToStart:
            return press(QKeySequence::SelectStartOfLine);
        case Act::selectToEnd:
            return press(QKeySequence::SelectEndOfLine);
        case Act::selectLeft:
            return press(QKeySequence::SelectPreviousChar);
        case Act::selectRight:
            return press(QKeySequence::SelectNextChar);
        case Act::up:
            return press(Qt::Key_Up);
        case Act::down:
            return press(Qt::Key_Down);
        case Act::selectUp:
            return press(Qt::Key_Up, Qt::ShiftModifier);
        case Act::selectDown:
            return press(Qt::Key_Down, Qt::ShiftModifier);
        case Act::wordLeft:
            return press(Qt::Key_Left, Qt::AltModifier);
        case Act::wordRight:
            return press(Qt::Key_Right, Qt::AltModifier);
        case Act::deleteWordBack:
            return press(Qt::Key_Backspace, Qt::AltModifier);
        case Act::deleteWordForward:
            return press(Qt::Key_Delete, Qt::AltModifier);
        case Act::deleteToLineStart:
            return deleteToLineStart();
        case Act::drag:
            return drag();
        case Act::doubleClick:
            return doubleClick();
        case Act::drop:
            return drop(op.text);
        case Act::cut:
            return press(QKeySequence::Cut);
        case Act::copy:
            return press(QKeySequence::Copy);
        case Act::paste:
            if (!op.text.isEmpty())
                QApplication::clipboard()->setText(op.text);
            return press(QKeySequence::Paste);
        case Act::pasteNothing:
            QApplication::clipboard()->clear();
            // The platform's fields paste nothing from an empty pasteboard, a selection kept.
            if (pastesNothing())
                return press(QKeySequence::Paste);
            return;
        case Act::commitFromInputMethod: {
            QInputMethodEvent commit;
            commit.setCommitString(op.text);
            QApplication::sendEvent(field(), &commit);
            return;
        }
        case Act::setByAccessibility:
            return setByAccessibility(op.text);
        case Act::undo:
            return press(QKeySequence::Undo);
        case Act::redo:
            return press(QKeySequence::Redo);
        }
    }
    void doubleClick() { FieldEvents::doubleClick(point(1.0 / 3)); }
    void drop(const QString &text) { FieldEvents::drop(point(0.5), text); }
    // A drag from a third of the first line to two thirds of it. (A sequence drags at the text's
    // start: where the toolkit scrolls a long note to at its end varies with how much of it it has
    // laid out.)
    void drag() { FieldEvents::drag(point(1.0 / 3), point(2.0 / 3)); }

    bool multiLine_;
};

class PlainLine : public Field {
public:
    explicit PlainLine(const QString &text) : Field(false) {
        line_ = new QLineEdit(text);
        place(line_);
    }
    QString whole() override { return line_->text(); }
    std::pair<qsizetype, qsizetype> selection() const override {
        if (!line_->hasSelectedText())
            return {line_->cursorPosition(), line_->cursorPosition()};
        return {line_->selectionStart(), line_->selectionEnd()};
    }
    Caret caret() const override {
        const auto [start, end] = selection();
        return {start, end, start < end && line_->cursorPosition() == start};
    }

protected:
    // As the desktop's Accessibility bridge sets a line edit's value.
    void setByAccessibility(const QString &text) override {
        line_->selectAll();
        line_->insert(text);
    }
    // The line edit deletes a word; the platform's field what lies before the caret on its line,
    // selected and taken away as the line edit takes a word.
    void deleteToLineStart() override {
        if (!line_->hasSelectedText())
            line_->home(true);
        line_->del();
    }
    bool pastesNothing() const override { return false; }

private:
    QLineEdit *line_;
};

class BoundLine : public Field {
public:
    explicit BoundLine(const QString &text) : Field(false), held_(text.toStdString()) {
        line_ = new BoundLineEdit(
            "规则名称", {[this] { return held_; }, [this](const std::string &next) { held_ = next; }});
        place(line_);
    }
    QString whole() override {
        EXPECT_EQ(QString::fromStdString(held_), line_->wholeText()) << "the model holds what the field does";
        return line_->wholeText();
    }
    std::pair<qsizetype, qsizetype> selection() const override { return line_->wholeSelection(); }
    Caret caret() const override {
        const auto whole = line_->wholeCaret();
        return {whole.selectionStart, whole.selectionEnd,
                whole.selectionStart < whole.selectionEnd && whole.cursor == whole.selectionStart};
    }

    // The model's text changed elsewhere (a save, another window), and the field shown again.
    void setFromModel(const QString &text) {
        held_ = text.toStdString();
        line_->refresh();
    }

protected:
    void setByAccessibility(const QString &text) override {
        line_->selectAll();
        line_->insert(text);
    }

private:
    std::string held_;
    BoundLineEdit *line_;
};

class PlainNote : public Field {
public:
    explicit PlainNote(const QString &text) : Field(true) {
        note_ = new QPlainTextEdit(text);
        note_->moveCursor(QTextCursor::End);
        place(note_);
    }
    QString whole() override { return note_->toPlainText(); }
    std::pair<qsizetype, qsizetype> selection() const override {
        return {note_->textCursor().selectionStart(), note_->textCursor().selectionEnd()};
    }
    Caret caret() const override {
        const QTextCursor cursor = note_->textCursor();
        return {cursor.selectionStart(), cursor.selectionEnd(), cursor.position() < cursor.anchor()};
    }

protected:
    void setByAccessibility(const QString &text) override {
        QTextCursor cursor = note_->textCursor();
        cursor.select(QTextCursor::Document);
        cursor.insertText(text);
    }
    QWidget *surface(QWidget *) const override { return note_->viewport(); }
    void deleteToLineStart() override {
        QTextCursor cursor = note_->textCursor();
        if (!cursor.hasSelection())
            cursor.movePosition(QTextCursor::StartOfLine, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        note_->setTextCursor(cursor);
    }

private:
    QPlainTextEdit *note_;
};

class BoundNote : public Field {
public:
    explicit BoundNote(const QString &text) : Field(true), held_(text.toStdString()) {
        note_ = new BoundTextEdit(
            "备注", 3, 6, {[this] { return held_; }, [this](const std::string &next) { held_ = next; }});
        note_->moveCursor(QTextCursor::End);
        place(note_);
    }
    QString whole() override {
        note_->commit();
        EXPECT_EQ(QString::fromStdString(held_), note_->text()) << "a save stores what the field holds";
        return note_->text();
    }
    std::pair<qsizetype, qsizetype> selection() const override { return note_->selectionInText(); }
    Caret caret() const override {
        const auto [start, end] = note_->selectionInText();
        return {start, end, note_->textCursor().position() < note_->textCursor().anchor()};
    }

protected:
    void setByAccessibility(const QString &text) override { note_->typeOverAll(text); }
    QWidget *surface(QWidget *) const override { return note_->viewport(); }

private:
    std::string held_;
    BoundTextEdit *note_;
};

// The same acts on a string: each act that changes the text one step of the history. Where a
// selection's extent depends on the layout (to the start or end of the line in view, a drag), and
// where an undo leaves the caret, it is the one the field shows.
class TextModel {
public:
    explicit TextModel(QString text) : text_(std::move(text)), cursor_(text_.size()), anchor_(cursor_) {}

    const QString &text() const { return text_; }
    Caret caret() const {
        return {std::min(cursor_, anchor_), std::max(cursor_, anchor_), cursor_ < anchor_};
    }

    void apply(const Op &op, const Field &field) {
        switch (op.act) {
        case Act::type:
        case Act::commitFromInputMethod:
            return replaceSelection(op.text);
        case Act::backspace:
        case Act::forwardDelete:
            if (cursor_ == anchor_) {
                const bool back = op.act == Act::backspace;
                anchor_ = back ? std::max<qsizetype>(0, cursor_ - op.times)
                               : std::min(text_.size(), cursor_ + op.times);
            }
            return replaceSelection({});
        case Act::selectAll:
            anchor_ = 0;
            cursor_ = text_.size();
            return;
        case Act::toStart:
        case Act::toEnd:
            anchor_ = cursor_ = op.act == Act::toStart ? 0 : text_.size();
            return;
        case Act::up:
        case Act::down:
            anchor_ = cursor_ = op.act == Act::up ? 0 : text_.size();
            return;
        case Act::selectUp:
        case Act::selectDown:
            cursor_ = op.act == Act::selectUp ? 0 : text_.size();
            return;
        case Act::wordLeft:
        case Act::wordRight:
            for (int i = 0; i < op.times; ++i)
                anchor_ = cursor_ = op.act == Act::wordLeft ? wordBefore(cursor_) : wordAfter(cursor_);
            return;
        case Act::deleteWordBack:
        case Act::deleteWordForward:
        case Act::deleteToLineStart:
            if (cursor_ == anchor_)
                anchor_ = op.act == Act::deleteWordBack      ? wordBefore(cursor_)
                          : op.act == Act::deleteWordForward ? wordAfter(cursor_)
                                                             : 0;
            return replaceSelection({});
        case Act::doubleClick:
            return takeCaret(field);
        case Act::drop: {
            // Where it lands is the field's: the caret follows what was dropped.
            anchor_ = cursor_ = field.selection().second - op.text.size();
            return replaceSelection(op.text);
        }
        case Act::pasteNothing:
            return;
        case Act::selectToStart:
        case Act::selectToEnd:
        case Act::drag: {
            const auto [start, end] = field.selection();
            anchor_ = op.act == Act::selectToStart ? end : start;
            cursor_ = op.act == Act::selectToStart ? start : end;
            return;
        }
        case Act::homeKey:
        case Act::endKey:
            return takeCaret(field);
        case Act::left:
        case Act::right:
            anchor_ = cursor_ = std::clamp<qsizetype>(cursor_ + (op.act == Act::left ? -op.times : op.times),
                                                      0, text_.size());
            return;
        case Act::selectLeft:
        case Act::selectRight:
            cursor_ = std::clamp<qsizetype>(cursor_ + (op.act == Act::selectLeft ? -op.times : op.times), 0,
                                            text_.size());
            return;
        case Act::cut:
            clipboard_ = selected();
            return replaceSelection({});
        case Act::copy:
            clipboard_ = selected();
            return;
        case Act::paste:
            if (!op.text.isEmpty())
                clipboard_ = op.text;
            return replaceSelection(clipboard_);
        case Act::setByAccessibility:
            anchor_ = 0;
            cursor_ = text_.size();
            return replaceSelection(op.text);
        case Act::undo:
        case Act::redo: {
            auto &from = op.act == Act::undo ? undone_ : redone_;
            auto &to = op.act == Act::undo ? redone_ : undone_;
            if (from.empty())
                return;
            to.push_back(text_);
            text_ = from.back();
            from.pop_back();
            // Where the caret lands (and what it selects again) is the field's.
            return takeCaret(field);
        }
        }
    }

private:
    void takeCaret(const Field &field) {
        const Caret caret = field.caret();
        anchor_ = caret.atStart ? caret.end : caret.start;
        cursor_ = caret.atStart ? caret.start : caret.end;
    }
    // The toolkit's moves by words over letters and spaces: back past spaces to the start of the
    // word before, on past the word and the spaces after it.
    qsizetype wordBefore(qsizetype at) const {
        while (at > 0 && text_[at - 1].isSpace())
            --at;
        while (at > 0 && !text_[at - 1].isSpace())
            --at;
        return at;
    }
    qsizetype wordAfter(qsizetype at) const {
        while (at < text_.size() && !text_[at].isSpace())
            ++at;
        while (at < text_.size() && text_[at].isSpace())
            ++at;
        return at;
    }
    QString selected() const { return text_.mid(std::min(cursor_, anchor_), std::abs(cursor_ - anchor_)); }
    void replaceSelection(const QString &with) {
        if (cursor_ == anchor_ && with.isEmpty())
            return;
        const qsizetype start = std::min(cursor_, anchor_);
        undone_.push_back(text_);
        redone_.clear();
        text_.replace(start, std::abs(cursor_ - anchor_), with);
        cursor_ = anchor_ = start + with.size();
    }

    QString text_;
    qsizetype cursor_, anchor_;
    QString clipboard_;
    std::vector<QString> undone_, redone_;
};

struct Sequence {
    const char *name;
    std::vector<Op> ops;
};

// Every act of editing, with undo and redo after it; each run of edits is its own step (a move of
// the caret or a selection stands between two), so the string model knows the steps.
const std::vector<Sequence> &sequences() {
    static const std::vector<Sequence> table = {
        {"select all, a letter, undo, redo",
         {{Act::selectAll}, {Act::type, "x"}, {Act::undo}, {Act::redo}, {Act::undo}, {Act::type, "y"}}},
        {"select to the start, a letter, undo, redo",
         {{Act::toEnd}, {Act::selectToStart}, {Act::type, "y"}, {Act::undo}, {Act::redo}}},
        {"select to the start from within, a letter, undo, redo",
         {{Act::toEnd},
          {Act::left, {}, 5},
          {Act::selectToStart},
          {Act::type, "y"},
          {Act::undo},
          {Act::redo}}},
        {"select to the end from within, a letter, undo",
         {{Act::toStart}, {Act::right, {}, 5}, {Act::selectToEnd}, {Act::type, "u"}, {Act::undo}}},
        {"select to the end from the start, a letter, undo",
         {{Act::toStart}, {Act::selectToEnd}, {Act::type, "w"}, {Act::undo}, {Act::toEnd}, {Act::type, "v"}}},
        {"select by arrows, paste over it, undo, redo",
         {{Act::toEnd},
          {Act::selectLeft, {}, 2},
          {Act::paste, "前进"},
          {Act::undo},
          {Act::redo},
          {Act::toStart},
          {Act::selectRight, {}, 3},
          {Act::paste, "后退"},
          {Act::undo},
          {Act::undo},
          {Act::redo}}},
        {"drag, a letter, undo",
         {{Act::toStart}, {Act::drag}, {Act::type, "z"}, {Act::undo}, {Act::redo}, {Act::undo}}},
        {"drag, cut, paste at the start, undo twice, redo",
         {{Act::toStart},
          {Act::drag},
          {Act::cut},
          {Act::toStart},
          {Act::paste},
          {Act::undo},
          {Act::undo},
          {Act::redo}}},
        {"type, backspace, undo, undo, redo",
         {{Act::toEnd},
          {Act::type, "ab"},
          {Act::backspace},
          {Act::undo},
          {Act::undo},
          {Act::redo},
          {Act::redo}}},
        {"delete forward, copy over a selection, undo",
         {{Act::toStart},
          {Act::forwardDelete, {}, 2},
          {Act::undo},
          {Act::toStart},
          {Act::selectRight, {}, 4},
          {Act::copy},
          {Act::toEnd},
          {Act::paste},
          {Act::undo},
          {Act::redo}}},
        {"backspace over a selection, undo",
         {{Act::toEnd}, {Act::selectLeft, {}, 3}, {Act::backspace}, {Act::undo}, {Act::redo}}},
        {"an input method's commit, undo, redo",
         {{Act::toEnd},
          {Act::commitFromInputMethod, "输入法"},
          {Act::undo},
          {Act::redo},
          {Act::toStart},
          {Act::selectRight, {}, 2},
          {Act::commitFromInputMethod, "上屏"},
          {Act::undo}}},
        {"the Home and End keys, then typing",
         {{Act::toStart}, {Act::endKey}, {Act::type, "e"}, {Act::toEnd}, {Act::homeKey}, {Act::type, "h"}}},
        {"Accessibility sets the text, undo, redo",
         {{Act::setByAccessibility, "读屏写入"}, {Act::undo}, {Act::redo}, {Act::undo}}},
        {"select all, cut, undo, paste at the end, undo",
         {{Act::selectAll}, {Act::cut}, {Act::undo}, {Act::toEnd}, {Act::paste}, {Act::undo}, {Act::redo}}},
        {"down and up, then typing",
         {{Act::toStart},
          {Act::down},
          {Act::type, "X"},
          {Act::up},
          {Act::type, "y"},
          {Act::undo},
          {Act::undo},
          {Act::redo}}},
        {"shift with up and down from within, a letter over the selection",
         {{Act::toEnd},
          {Act::left, {}, 3},
          {Act::selectUp},
          {Act::type, "y"},
          {Act::undo},
          {Act::toStart},
          {Act::right, {}, 2},
          {Act::selectDown},
          {Act::type, "z"},
          {Act::undo},
          {Act::redo}}},
        {"shift and an arrow held past the piece, a letter over the selection",
         {{Act::toEnd},
          {Act::selectLeft, {}, 1'100},
          {Act::type, "s"},
          {Act::undo},
          {Act::selectRight, {}, 3}}},
        {"word moves and word deletions",
         {{Act::toEnd},
          {Act::wordLeft},
          {Act::type, "w"},
          {Act::wordRight},
          {Act::deleteWordBack},
          {Act::undo},
          {Act::toStart},
          {Act::wordRight, {}, 2},
          {Act::deleteWordForward},
          {Act::undo},
          {Act::redo}}},
        {"delete to the start of the line from within, undo, redo",
         {{Act::toEnd},
          {Act::left, {}, 2},
          {Act::deleteToLineStart},
          {Act::undo},
          {Act::redo},
          {Act::type, "k"}}},
        {"double-click a word, a letter over it, undo",
         {{Act::toStart}, {Act::doubleClick}, {Act::type, "d"}, {Act::undo}, {Act::redo}}},
        {"a drop, undo, redo, typing after it",
         {{Act::toStart},
          {Act::drop, "拖入"},
          {Act::undo},
          {Act::redo},
          {Act::left},
          {Act::type, "t"},
          {Act::undo}}},
        {"a paste straight after typing, typing after the paste, undo",
         {{Act::toEnd},
          {Act::type, "ab"},
          {Act::paste, "粘贴"},
          {Act::type, "c"},
          {Act::undo},
          {Act::undo},
          {Act::undo},
          {Act::redo}}},
        {"a paste with an empty clipboard",
         {{Act::selectAll},
          {Act::pasteNothing},
          {Act::type, "q"},
          {Act::undo},
          {Act::toEnd},
          {Act::selectLeft, {}, 2},
          {Act::pasteNothing},
          {Act::undo}}},
        {"typing, a move, typing, undo, redo",
         {{Act::toEnd},
          {Act::type, "ab"},
          {Act::left},
          {Act::type, "c"},
          {Act::undo},
          {Act::undo},
          {Act::redo}}},
    };
    return table;
}

QString distinct(int n) {
    return QString::fromStdString(TestSupport::distinctCharacters(n));
}

// Words of `word` characters apart, each longer than the piece a field shows.
QString spaced(int n, int word) {
    QString text = distinct(n);
    for (qsizetype at = word; at < text.size(); at += word + 1)
        text[at] = u' ';
    return text;
}

template <typename Bound, typename Plain> void expectLikeThePlainField(const QString &text) {
    for (const Sequence &sequence : sequences()) {
        SCOPED_TRACE(std::string(sequence.name) + (std::is_same_v<Bound, BoundLine> ? " (line)" : " (note)"));
        QApplication::clipboard()->clear();
        Plain plain(text);
        Bound bound(text);
        for (std::size_t i = 0; i < sequence.ops.size(); ++i) {
            plain.apply(sequence.ops[i]);
            bound.apply(sequence.ops[i]);
            ASSERT_EQ(bound.whole(), plain.whole()) << "after act " << i + 1 << " of " << text.size();
            // The line edit's own redo puts back the caret of the step after the one redone; a note
            // undoes by its document's rules.
            const Act act = sequence.ops[i].act;
            if (act != Act::redo && (act != Act::undo || std::is_same_v<Bound, BoundLine>)) {
                ASSERT_EQ(bound.caret(), plain.caret()) << "after act " << i + 1 << " of " << text.size();
            }
        }
    }
}

// Whether the sequence moves by lines or words, which in a note are its layout's (↑ goes to the line
// above, and a word ends where the note wraps), or types straight after a paste, which a note's
// document keeps as one step, as the toolkit's own text edit does.
bool linesOnly(const Sequence &sequence) {
    const auto &ops = sequence.ops;
    for (std::size_t i = 0; i < ops.size(); ++i)
        if ((ops[i].act >= Act::up && ops[i].act <= Act::deleteToLineStart) ||
            (i > 0 && ops[i].act == Act::type && ops[i - 1].act == Act::paste))
            return true;
    return false;
}

template <typename Bound> void expectLikeTheModel(const QString &text) {
    for (const Sequence &sequence : sequences()) {
        if (std::is_same_v<Bound, BoundNote> && linesOnly(sequence))
            continue;
        SCOPED_TRACE(std::string(sequence.name) + (std::is_same_v<Bound, BoundLine> ? " (line)" : " (note)"));
        QApplication::clipboard()->clear();
        Bound bound(text);
        TextModel model(text);
        for (std::size_t i = 0; i < sequence.ops.size(); ++i) {
            bound.apply(sequence.ops[i]);
            model.apply(sequence.ops[i], bound);
            const QString held = bound.whole();
            ASSERT_TRUE(held == model.text())
                << "after act " << i + 1 << " of " << text.size() << ": " << held.size() << " units against "
                << model.text().size() << " expected";
            ASSERT_EQ(bound.caret(), model.caret()) << "after act " << i + 1 << " of " << text.size();
        }
    }
}

// Short texts and texts past the piece a field shows at once: each act leaves the whole text as a
// plain field given the same events leaves its own. (A note's paragraph longer than its pieces wraps
// a piece at a time, so a selection to the start of a line stops elsewhere: its long text is of
// many paragraphs.)
TEST(TextFieldHistory, EditsAndTheirUndoMatchThePlainFields) {
    QString paragraphs = distinct(9'000);
    for (qsizetype at = 500; at < paragraphs.size(); at += 500)
        paragraphs[at] = u'\n';
    for (const QString &text :
         {QString(), QStringLiteral("浏览器返回"), QStringLiteral("abc def ghi"), distinct(1'500)}) {
        expectLikeThePlainField<BoundLine, PlainLine>(text);
        expectLikeThePlainField<BoundNote, PlainNote>(text);
    }
    expectLikeThePlainField<BoundLine, PlainLine>(distinct(9'000));
    expectLikeThePlainField<BoundLine, PlainLine>(spaced(9'000, 1'200));
    expectLikeThePlainField<BoundNote, PlainNote>(paragraphs);
}

// Up to a length no plain field holds whole, each act leaves the text as the same acts on a string.
TEST(TextFieldHistory, EditsAndTheirUndoOverLongTextsMatchAStringModel) {
    for (const QString &text : {distinct(1'500), distinct(40'000)}) {
        expectLikeTheModel<BoundLine>(text);
        expectLikeTheModel<BoundNote>(text);
    }
    expectLikeTheModel<BoundLine>(spaced(40'000, 2'500));
}

// A paste over a selection takes the selection's place.
TEST(TextFieldHistory, APasteReplacesTheSelection) {
    BoundLine field(QStringLiteral("浏览器返回"));
    field.apply({Act::toEnd});
    field.apply({Act::selectLeft, {}, 2});
    field.apply({Act::paste, "前进"});
    EXPECT_EQ(field.whole(), QStringLiteral("浏览器前进"));
}

// A redo leaves the caret where the step it redid left it, as the platform's fields do (the line
// edit's own puts back the selection of the step after it), in a short field and a long one.
TEST(TextFieldHistory, ARedoLeavesTheCaretAfterWhatItRestored) {
    for (const QString &before : {QString(), distinct(1'500)}) {
        SCOPED_TRACE(before.size());
        const qsizetype at = before.size();
        BoundLine pasted(before);
        for (const Op &op : std::vector<Op>{{Act::paste, "浏览器返回"},
                                            {Act::selectLeft, {}, 2},
                                            {Act::paste, "前进"},
                                            {Act::undo},
                                            {Act::undo},
                                            {Act::redo}})
            pasted.apply(op);
        EXPECT_EQ(pasted.whole(), before + QStringLiteral("浏览器返回"));
        EXPECT_EQ(pasted.caret(), (Caret{at + 5, at + 5, false}));

        BoundLine typed(before);
        for (const Op &op : std::vector<Op>{
                 {Act::type, "ab"}, {Act::left}, {Act::type, "c"}, {Act::undo}, {Act::undo}, {Act::redo}})
            typed.apply(op);
        EXPECT_EQ(typed.whole(), before + "ab");
        EXPECT_EQ(typed.caret(), (Caret{at + 2, at + 2, false}));
        // The next redo goes on past the caret's move to the step after it.
        typed.apply({Act::redo});
        EXPECT_EQ(typed.whole(), before + "acb");
    }
}

// Typing after an undo and a redo goes on the step the redo gave back, as in a plain field: one
// undo then takes both.
TEST(TextFieldHistory, TypingAfterARedoJoinsTheStepItGaveBack) {
    for (const QString &before : {QString(), distinct(1'500)}) {
        SCOPED_TRACE(before.size());
        PlainLine plain(before);
        BoundLine bound(before);
        for (const Op &op : std::vector<Op>{
                 {Act::toEnd}, {Act::type, "ab"}, {Act::undo}, {Act::redo}, {Act::type, "c"}, {Act::undo}}) {
            plain.apply(op);
            bound.apply(op);
        }
        EXPECT_EQ(plain.whole(), before);
        EXPECT_EQ(bound.whole(), plain.whole());
    }
}

// A text the model brings from elsewhere starts a history of its own: an undo does not bring back
// what was typed over the text before it.
TEST(TextFieldHistory, ATextFromTheModelStartsANewHistory) {
    for (const QString &text : {QStringLiteral("浏览器返回"), distinct(1'500)}) {
        BoundLine field(text);
        field.apply({Act::toStart});
        field.apply({Act::type, "x"});
        field.setFromModel(QStringLiteral("新名称"));
        field.apply({Act::undo});
        EXPECT_EQ(field.whole(), QStringLiteral("新名称"));
    }
}

} // namespace

} // namespace TextFieldHistoryTests
