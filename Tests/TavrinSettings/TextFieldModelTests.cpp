#include "FieldActs.h"
#include "FieldEvents.h"
#include "Platform/SimDesktop/Qt/TextFields.h"
#include "Tavrin/Settings/Kit/BoundLineEdit.h"
#include "Tavrin/Settings/Kit/BoundTextEdit.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QTextCursor>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

// Test programs are compiled a folder at a time: this file's helpers keep to its own namespace.
namespace TextFieldModelTests {

namespace {

using Tavrin::BoundLineEdit;
using Tavrin::BoundTextEdit;
namespace TextFields = Platform::Simulated::TextFields;

// A field under test: the events a person's acts send, and what it holds.
class Field : protected FieldEvents {
public:
    Field() = default;
    virtual ~Field() = default;
    Field(const Field &) = delete;
    Field &operator=(const Field &) = delete;

    virtual QString whole() = 0;
    virtual Caret caret() const = 0;
    // The place of the whole text under a point of the field's surface.
    virtual qsizetype placeAt(QPointF at) const = 0;

    // Carries out `step`; answers the place the pointer acted at, where it did.
    qsizetype apply(const Step &step) {
        switch (step.act) {
        case Act::type:
            type(step.text);
            return 0;
        case Act::backspace:
            press(Qt::Key_Backspace);
            return 0;
        case Act::forwardDelete:
            press(Qt::Key_Delete);
            return 0;
        case Act::left:
            return key(QKeySequence::MoveToPreviousChar);
        case Act::right:
            return key(QKeySequence::MoveToNextChar);
        case Act::selectLeft:
            return key(QKeySequence::SelectPreviousChar);
        case Act::selectRight:
            return key(QKeySequence::SelectNextChar);
        case Act::toStart:
            toStart();
            return 0;
        case Act::toEnd:
            toEnd();
            return 0;
        case Act::selectAll:
            return key(QKeySequence::SelectAll);
        case Act::copy:
            return key(QKeySequence::Copy);
        case Act::cut:
            return key(QKeySequence::Cut);
        case Act::paste:
            QApplication::clipboard()->setText(step.text);
            return key(QKeySequence::Paste);
        case Act::pasteNothing:
            QApplication::clipboard()->clear();
            return key(QKeySequence::Paste);
        case Act::rangeByAccessibility:
            EXPECT_EQ(TextFields::select(*field(), Platform::TextRange{step.from, step.to - step.from}),
                      Platform::AXError::success)
                << describe(step) << " in " << TextFields::wholeText(*field()).size();
            return 0;
        case Act::valueByAccessibility:
            EXPECT_EQ(TextFields::type(*field(), step.text.toStdString()), Platform::AXError::success);
            return 0;
        case Act::undo:
            return key(QKeySequence::Undo);
        case Act::redo:
            return key(QKeySequence::Redo);
        case Act::doubleClick:
            return doubleClick();
        case Act::drop:
            return drop(step.text);
        case Act::selectToStart:
            return key(QKeySequence::SelectStartOfLine);
        case Act::selectToEnd:
            return key(QKeySequence::SelectEndOfLine);
        case Act::up:
            return key(Qt::Key_Up);
        case Act::down:
            return key(Qt::Key_Down);
        case Act::wordLeft:
            return key(Qt::Key_Left, Qt::AltModifier);
        case Act::wordRight:
            return key(Qt::Key_Right, Qt::AltModifier);
        case Act::deleteWordBack:
            return key(Qt::Key_Backspace, Qt::AltModifier);
        case Act::deleteWordForward:
            return key(Qt::Key_Delete, Qt::AltModifier);
        case Act::deleteToLineStart:
            return key(Qt::Key_Backspace, Qt::ControlModifier);
        }
        return 0;
    }

private:
    // A key, which acts at no place of the pointer's.
    template <typename... Keys> qsizetype key(Keys... keys) {
        press(keys...);
        return 0;
    }
    qsizetype doubleClick() {
        const QPointF at = point(1.0 / 3);
        const qsizetype place = placeAt(at);
        FieldEvents::doubleClick(at);
        return place;
    }
    qsizetype drop(const QString &text) {
        const QPointF at = point(0.5);
        const qsizetype place = placeAt(at);
        FieldEvents::drop(at, text);
        return place;
    }
};

class Line : public Field {
public:
    explicit Line(const QString &text) : held_(text.toStdString()) {
        line_ = new BoundLineEdit(
            "规则名称", {[this] { return held_; }, [this](const std::string &next) { held_ = next; }});
        place(line_, line_, false);
    }
    QString whole() override {
        EXPECT_TRUE(QString::fromStdString(held_) == line_->wholeText())
            << "the model holds what the field does";
        return line_->wholeText();
    }
    Caret caret() const override {
        const auto now = line_->wholeCaret();
        return {now.cursor, now.cursor == now.selectionStart ? now.selectionEnd : now.selectionStart};
    }
    qsizetype placeAt(QPointF at) const override {
        return line_->pieceStart() + line_->cursorPositionAt(at.toPoint());
    }

private:
    std::string held_;
    BoundLineEdit *line_;
};

class Note : public Field {
public:
    explicit Note(const QString &text) : held_(text.toStdString()) {
        note_ = new BoundTextEdit(
            "备注", 3, 6, {[this] { return held_; }, [this](const std::string &next) { held_ = next; }});
        note_->moveCursor(QTextCursor::End);
        place(note_, note_->viewport(), true);
    }
    QString whole() override {
        note_->commit();
        EXPECT_TRUE(QString::fromStdString(held_) == note_->text()) << "a save stores what the field holds";
        return note_->text();
    }
    Caret caret() const override {
        const auto [start, end] = note_->selectionInText();
        const QTextCursor cursor = note_->textCursor();
        return cursor.position() < cursor.anchor() ? Caret{start, end} : Caret{end, start};
    }
    qsizetype placeAt(QPointF at) const override {
        return note_->heldBetween(0, note_->cursorForPosition(at.toPoint()).position()).size();
    }

private:
    std::string held_;
    BoundTextEdit *note_;
};

// The same acts on a string. Where a double-click lands in a note (its words are its layout's) and
// where an undo or a redo leaves the caret, the field's own is taken; an undo must give back a text
// the field held before, and a redo one it held after.
class StringModel {
public:
    StringModel(QString text, bool multiLine) : text_(std::move(text)), multiLine_(multiLine) {
        caret_ = {text_.size(), text_.size()};
        states_.push_back(text_);
    }
    const QString &text() const { return text_; }
    const Caret &caret() const { return caret_; }

    // `placed`: where the field's pointer acted; `field`: the field after the act.
    void apply(const Step &step, qsizetype placed, const QString &fieldText, Caret fieldCaret) {
        const qsizetype size = text_.size();
        const bool selected = caret_.cursor != caret_.anchor;
        switch (step.act) {
        case Act::type:
            return replace(step.text);
        case Act::backspace:
        case Act::forwardDelete:
            if (!selected)
                caret_.anchor =
                    std::clamp<qsizetype>(caret_.cursor + (step.act == Act::backspace ? -1 : 1), 0, size);
            return replace({});
        case Act::left:
        case Act::right: {
            const qsizetype at =
                selected ? (step.act == Act::left ? caret_.start() : caret_.end())
                         : std::clamp<qsizetype>(caret_.cursor + (step.act == Act::left ? -1 : 1), 0, size);
            caret_ = {at, at};
            return;
        }
        case Act::selectLeft:
        case Act::selectRight:
            caret_.cursor =
                std::clamp<qsizetype>(caret_.cursor + (step.act == Act::selectLeft ? -1 : 1), 0, size);
            return;
        case Act::toStart:
        case Act::up:
            caret_ = {0, 0};
            return;
        case Act::toEnd:
        case Act::down:
            caret_ = {size, size};
            return;
        case Act::selectToStart:
            caret_.cursor = 0;
            return;
        case Act::selectToEnd:
            caret_.cursor = size;
            return;
        case Act::selectAll:
            caret_ = {size, 0};
            return;
        case Act::copy:
            if (selected)
                clipboard_ = selection();
            return;
        case Act::cut:
            if (!selected)
                return;
            clipboard_ = selection();
            return replace({});
        case Act::paste:
            clipboard_ = step.text;
            return replace(step.text);
        case Act::pasteNothing:
            clipboard_.clear();
            return;
        case Act::rangeByAccessibility:
            caret_ = {step.to, step.from};
            return;
        case Act::valueByAccessibility:
            caret_ = {size, 0};
            return replace(step.text);
        case Act::undo:
        case Act::redo:
            return travel(step.act == Act::undo, fieldText, fieldCaret);
        case Act::doubleClick:
            caret_ = multiLine_ ? fieldCaret : word(placed);
            return;
        case Act::drop:
            caret_ = {placed, placed};
            return replace(step.text);
        case Act::wordLeft:
        case Act::wordRight: {
            const qsizetype at =
                step.act == Act::wordLeft ? wordBefore(caret_.cursor) : wordAfter(caret_.cursor);
            caret_ = {at, at};
            return;
        }
        case Act::deleteWordBack:
        case Act::deleteWordForward:
        case Act::deleteToLineStart:
            if (!selected)
                caret_.anchor = step.act == Act::deleteWordBack      ? wordBefore(caret_.cursor)
                                : step.act == Act::deleteWordForward ? wordAfter(caret_.cursor)
                                                                     : 0;
            return replace({});
        }
    }

private:
    QString selection() const { return text_.mid(caret_.start(), caret_.end() - caret_.start()); }
    void replace(const QString &with) {
        if (caret_.cursor == caret_.anchor && with.isEmpty())
            return;
        const qsizetype at = caret_.start();
        text_.replace(at, caret_.end() - at, with);
        caret_ = {at + with.size(), at + with.size()};
        states_.resize(now_ + 1);
        states_.push_back(text_);
        now_ = states_.size() - 1;
    }
    void travel(bool back, const QString &fieldText, Caret fieldCaret) {
        // The field keeps its history in steps the model does not know: a run of typing is one. It
        // goes back (or on) to one of the texts held on the way, never to another.
        std::optional<std::size_t> found;
        if (back) {
            for (std::size_t i = now_; i-- > 0 && !found;)
                if (states_[i] == fieldText)
                    found = i;
        } else {
            for (std::size_t i = now_ + 1; i < states_.size() && !found; ++i)
                if (states_[i] == fieldText)
                    found = i;
        }
        if (!found) {
            EXPECT_TRUE(fieldText == text_) << (back ? "an undo" : "a redo") << " gave a text never held ("
                                            << fieldText.size() << " units)";
            return;
        }
        now_ = *found;
        text_ = states_[now_];
        caret_ = fieldCaret;
    }
    // The toolkit's moves by words over letters and spaces.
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
    // What a double-click at `at` selects: the word it is in, or the one before it at a word's end,
    // without the spaces after it.
    Caret word(qsizetype at) const {
        const qsizetype start = wordBefore(std::min(at + 1, text_.size()));
        qsizetype end = wordAfter(start);
        while (end > at && text_[end - 1].isSpace())
            --end;
        return {end, start};
    }

    QString text_;
    Caret caret_;
    bool multiLine_;
    QString clipboard_;
    std::vector<QString> states_;
    std::size_t now_ = 0;
};

// The seed a run starts from: FIELD_MODEL_SEED where set (to replay a failure), else a fresh one
// each run, so every run tries other acts.
std::uint32_t firstSeed() {
    static const std::uint32_t seed = [] {
        const char *given = std::getenv("FIELD_MODEL_SEED");
        return given ? std::uint32_t(std::strtoul(given, nullptr, 10)) : std::random_device()();
    }();
    return seed;
}

// The command that runs this test again with the same seed, and so the same texts and acts.
std::string replayCommand() {
    const auto *test = testing::UnitTest::GetInstance()->current_test_info();
    return "FIELD_MODEL_SEED=" + std::to_string(firstSeed()) + " " +
           std::filesystem::read_symlink("/proc/self/exe").string() +
           " --gtest_filter=" + test->test_suite_name() + "." + test->name();
}

template <typename F>
void runAgainstTheModel(const QString &text, std::uint32_t seed, int steps, bool multiLine) {
    SCOPED_TRACE(replayCommand() + " replays this run (seed " + std::to_string(seed) + "), a " +
                 (multiLine ? "note" : "line") + " of " + std::to_string(text.size()) + " units");
    QApplication::clipboard()->clear();
    F field(text);
    StringModel model(text, multiLine);
    Acts acts(seed, multiLine ? noteActs : lineActs);
    std::vector<std::string> done;
    for (int i = 0; i < steps; ++i) {
        const Step step = acts.next(model.text().size(), model.caret().cursor != model.caret().anchor);
        done.push_back(describe(step) + " at " + testing::PrintToString(model.caret()) +
                       (model.text().size() < 40 ? " in \"" + model.text().toStdString() + "\"" : ""));
        const qsizetype placed = field.apply(step);
        const QString held = field.whole();
        const Caret caret = field.caret();
        model.apply(step, placed, held, caret);
        const auto recent = [&] {
            std::string told;
            for (std::size_t k = done.size() > 8 ? done.size() - 8 : 0; k < done.size(); ++k)
                told += "\n  " + std::to_string(k + 1) + ": " + done[k];
            return told;
        };
        ASSERT_TRUE(held == model.text()) << "after act " << i + 1 << ": " << held.size() << " units against "
                                          << model.text().size() << recent();
        ASSERT_EQ(caret, model.caret()) << "after act " << i + 1 << recent();
    }
}

// Seeded runs of a person's acts, each compared at once with the same acts on a string: the text,
// the caret and the selection, over texts within one piece, past it, past what the toolkit's line
// edit holds, and one word far longer than any piece.
TEST(TextFieldModel, RandomActsMatchAStringModel) {
    std::cout << replayCommand() << " runs these acts again\n";
    std::mt19937 texts(firstSeed());
    const QString cases[] = {QStringLiteral("ab cd 名字"), words(texts, 1'500), words(texts, 40'000),
                             QString(200'000, QChar(u'w'))};
    std::uint32_t seed = firstSeed();
    for (const QString &text : cases) {
        runAgainstTheModel<Line>(text, ++seed, 400, false);
        runAgainstTheModel<Note>(text, ++seed, 250, true);
    }
}

} // namespace

} // namespace TextFieldModelTests
