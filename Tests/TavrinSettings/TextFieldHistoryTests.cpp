#include "Support/LongTexts.h"
#include "Tavrin/Settings/Kit/BoundLineEdit.h"
#include "Tavrin/Settings/Kit/BoundTextEdit.h"

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>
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
    drag,
    cut,
    copy,
    paste,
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

// One of the four fields, driven by the events a user's keys, pointer and input method send.
class Field {
public:
    explicit Field(bool multiLine) : multiLine_(multiLine) { new QVBoxLayout(&window_); }
    virtual ~Field() = default;
    Field(const Field &) = delete;
    Field &operator=(const Field &) = delete;

    // The whole text the field holds, and where the model holds one, that too (as a save stores).
    virtual QString whole() = 0;
    virtual std::pair<qsizetype, qsizetype> selection() const = 0;

    void apply(const Op &op) {
        for (int i = 0; i < op.times; ++i)
            once(op);
    }

protected:
    void place(QWidget *field) {
        field_ = field;
        // Of one size, so that a drag lands on the same characters in each.
        field->setFixedSize(550, multiLine_ ? 110 : field->sizeHint().height());
        window_.layout()->addWidget(field);
        window_.resize(570, 160);
        window_.show();
        QApplication::processEvents();
        field->setFocus();
    }
    virtual void setByAccessibility(const QString &text) = 0;
    // Where the pointer's events go.
    virtual QWidget *surface() const { return field_; }

private:
    void once(const Op &op) {
        switch (op.act) {
        case Act::type:
            for (const QChar c : op.text)
                press(c.toUpper().unicode(), Qt::NoModifier, c);
            return;
        case Act::backspace:
            return press(Qt::Key_Backspace);
        case Act::forwardDelete:
            return press(Qt::Key_Delete);
        case Act::selectAll:
            return press(QKeySequence::SelectAll);
        case Act::toStart:
            return press(multiLine_ ? QKeySequence::MoveToStartOfDocument : QKeySequence::MoveToStartOfLine);
        case Act::toEnd:
            return press(multiLine_ ? QKeySequence::MoveToEndOfDocument : QKeySequence::MoveToEndOfLine);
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
        case Act::drag:
            return drag();
        case Act::cut:
            return press(QKeySequence::Cut);
        case Act::copy:
            return press(QKeySequence::Copy);
        case Act::paste:
            if (!op.text.isEmpty())
                QApplication::clipboard()->setText(op.text);
            return press(QKeySequence::Paste);
        case Act::commitFromInputMethod: {
            QInputMethodEvent commit;
            commit.setCommitString(op.text);
            QApplication::sendEvent(field_, &commit);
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
    void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString &typed = {}) {
        QKeyEvent down(QEvent::KeyPress, key, modifiers, typed);
        QApplication::sendEvent(field_, &down);
    }
    void press(QKeySequence::StandardKey key) {
        const QKeyCombination keys = QKeySequence::keyBindings(key).value(0)[0];
        press(keys.key(), keys.keyboardModifiers());
    }
    // A drag of the pointer from a third of the field's first line to two thirds of it. (A sequence
    // drags at the text's start: where the toolkit scrolls a long note to at its end varies with
    // how much of it it has laid out.)
    void drag() {
        QWidget *surface = this->surface();
        // Laid out as the last act left it, as a drag after a paint finds it.
        field_->repaint();
        const int y = multiLine_ ? 8 : surface->height() / 2;
        const QPointF from(surface->width() / 3, y), to(2 * surface->width() / 3, y);
        const auto send = [&](QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
            QMouseEvent event(type, at, surface->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
            QApplication::sendEvent(surface, &event);
        };
        send(QEvent::MouseButtonPress, from, Qt::LeftButton);
        send(QEvent::MouseMove, (from + to) / 2, Qt::LeftButton);
        send(QEvent::MouseMove, to, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, to, Qt::NoButton);
    }

    bool multiLine_;
    QWidget window_;
    QWidget *field_ = nullptr;
};

class PlainLine : public Field {
public:
    explicit PlainLine(const QString &text) : Field(false) {
        line_ = new QLineEdit(text);
        place(line_);
    }
    QString whole() override { return line_->text(); }
    std::pair<qsizetype, qsizetype> selection() const override {
        return {line_->selectionStart(), line_->selectionEnd()};
    }

protected:
    // As the desktop's Accessibility bridge sets a line edit's value.
    void setByAccessibility(const QString &text) override {
        line_->selectAll();
        line_->insert(text);
    }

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

protected:
    void setByAccessibility(const QString &text) override {
        QTextCursor cursor = note_->textCursor();
        cursor.select(QTextCursor::Document);
        cursor.insertText(text);
    }
    QWidget *surface() const override { return note_->viewport(); }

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

protected:
    void setByAccessibility(const QString &text) override { note_->typeOverAll(text); }
    QWidget *surface() const override { return note_->viewport(); }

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
            std::tie(anchor_, cursor_) = field.selection();
            return;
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
            std::tie(anchor_, cursor_) = field.selection();
            return;
        }
        }
    }

private:
    QString selected() const { return text_.mid(std::min(cursor_, anchor_), std::abs(cursor_ - anchor_)); }
    void replaceSelection(const QString &with) {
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
    };
    return table;
}

QString distinct(int n) {
    return QString::fromStdString(TestSupport::distinctCharacters(n));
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
        }
    }
}

template <typename Bound> void expectLikeTheModel(const QString &text) {
    for (const Sequence &sequence : sequences()) {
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
    for (const QString &text : {QString(), QStringLiteral("浏览器返回"), distinct(1'500)}) {
        expectLikeThePlainField<BoundLine, PlainLine>(text);
        expectLikeThePlainField<BoundNote, PlainNote>(text);
    }
    expectLikeThePlainField<BoundLine, PlainLine>(distinct(9'000));
    expectLikeThePlainField<BoundNote, PlainNote>(paragraphs);
}

// Up to a length no plain field holds whole, each act leaves the text as the same acts on a string.
TEST(TextFieldHistory, EditsAndTheirUndoOverLongTextsMatchAStringModel) {
    for (const QString &text : {distinct(1'500), distinct(40'000)}) {
        expectLikeTheModel<BoundLine>(text);
        expectLikeTheModel<BoundNote>(text);
    }
}

// A paste over a selection takes the selection's place.
TEST(TextFieldHistory, APasteReplacesTheSelection) {
    BoundLine field(QStringLiteral("浏览器返回"));
    field.apply({Act::toEnd});
    field.apply({Act::selectLeft, {}, 2});
    field.apply({Act::paste, "前进"});
    EXPECT_EQ(field.whole(), QStringLiteral("浏览器前进"));
}

} // namespace

} // namespace TextFieldHistoryTests
