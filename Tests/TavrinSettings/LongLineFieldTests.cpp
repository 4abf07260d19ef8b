#include "Platform/AccessibilityProperties.h"
#include "Platform/SimDesktop/Qt/TextFields.h"
#include "Support/LongTexts.h"
#include "Tavrin/Settings/Kit/BoundLineEdit.h"
#include "Tavrin/Settings/Kit/SettingsStyle.h"
#include "Tavrin/Settings/Kit/WordStops.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <utility>

// Test programs are compiled a folder at a time: this file's helpers keep to its own namespace.
namespace LongLineFieldTests {

namespace {

using Tavrin::BoundLineEdit;
namespace TextFields = Platform::Simulated::TextFields;

// Equal texts, told by their lengths when they differ (they run to a million units).
testing::AssertionResult same(const QString &held, const QString &expected) {
    if (held == expected)
        return testing::AssertionSuccess();
    return testing::AssertionFailure()
           << held.size() << " units \"" << held.first(std::min<qsizetype>(held.size(), 20)).toStdString()
           << "…\" against " << expected.size() << " expected";
}

QString marked(const QString &base, int marks, const QString &after = {}) {
    return base + QString(marks, QChar(0x0301)) + after;
}

// A one-line text held by a model, shown in a field of the editors' width.
struct LineField {
    explicit LineField(const QString &held) : line(held.toStdString()) {
        auto *layout = new QVBoxLayout(&window);
        field = new BoundLineEdit("规则名称", {[this] { return line; },
                                               [this](const std::string &next) {
                                                   ++writes;
                                                   line = next;
                                               }});
        layout->addWidget(field);
        window.resize(570, 80);
        window.show();
        QApplication::processEvents();
    }
    void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString &typed = {}) {
        QKeyEvent down(QEvent::KeyPress, key, modifiers, typed);
        QApplication::sendEvent(field, &down);
    }
    void press(QKeySequence::StandardKey key) {
        const QKeyCombination combination = QKeySequence(key)[0];
        press(combination.key(), combination.keyboardModifiers());
    }
    void type(const QString &typed) {
        for (const QChar c : typed)
            press(c.toUpper().unicode(), Qt::NoModifier, c);
    }
    QString held() const { return QString::fromStdString(line); }
    // The field's value as Accessibility reads it.
    QString accessibleValue() const {
        const QVariant told = field->property(Platform::AccessibilityProperties::value);
        return told.isValid() ? told.toString() : field->text();
    }

    std::string line;
    int writes = 0;
    QWidget window;
    BoundLineEdit *field = nullptr;
};

// Texts the toolkit's line edit could not take whole (past 32 767 units) or lay out at once (a
// character under a hundred thousand marks or a million): the field opens on them, keeps them to
// the unit and draws a bounded piece; one Backspace takes exactly one unit, as at the end of any
// line, and Accessibility reads the whole text.
TEST(LongLineField, OpensLongTextsWholeAndOneBackspaceTakesOneUnit) {
    const QString letters(40'000, QChar(u'名'));
    const QString cases[] = {letters, marked("a", 100'000), marked("a", 1'000'000),
                             marked("名", 1'000'000, "字"), QStringLiteral("左移一个单词")};
    for (const QString &text : cases) {
        SCOPED_TRACE(text.size());
        LineField shown(text);
        EXPECT_TRUE(same(shown.field->wholeText(), text));
        EXPECT_LE(shown.field->text().size(), 2 * BoundLineEdit::longestPiece + BoundLineEdit::mostMarks);
        EXPECT_TRUE(same(shown.accessibleValue(), text));
        EXPECT_EQ(shown.writes, 0) << "opening writes nothing";
        shown.field->setFocus();
        shown.press(Qt::Key_Backspace);
        EXPECT_TRUE(same(shown.held(), text.first(text.size() - 1)));
        EXPECT_TRUE(same(shown.accessibleValue(), shown.held()));
    }
}

// The keys that reach an end of the piece in view go on into the text beyond it: Home and End to
// the text's ends, arrows and deletions across the piece's edges and past marks that are not drawn.
TEST(LongLineField, KeysMoveAndEditAcrossThePieceInView) {
    const QString letters(40'000, QChar(u'名'));
    LineField shown(letters);
    shown.press(QKeySequence::MoveToStartOfLine);
    EXPECT_EQ(shown.field->pieceStart(), 0);
    shown.type("X");
    EXPECT_TRUE(same(shown.held(), "X" + letters));
    shown.press(QKeySequence::MoveToEndOfLine);
    shown.type("Y");
    EXPECT_TRUE(same(shown.held(), "X" + letters + "Y"));
    // Back to the start one character at a time, over every piece's edge.
    for (qsizetype i = 0; i < letters.size() + 2; ++i)
        shown.press(Qt::Key_Left);
    shown.press(Qt::Key_Delete);
    EXPECT_TRUE(same(shown.held(), letters + "Y"));
    EXPECT_EQ(shown.field->pieceStart(), 0);

    // Typed after a character's last mark drawn, a letter follows all its marks; an arrow moves
    // past the marks not drawn as past one character.
    const QString stacked = marked("a", 100'000);
    LineField marks(stacked + "bc");
    marks.press(QKeySequence::MoveToStartOfLine);
    marks.press(Qt::Key_Right);
    marks.press(Qt::Key_Right);
    marks.press(Qt::Key_Backspace);
    EXPECT_TRUE(same(marks.held(), stacked + "c"));
    LineField end(stacked);
    end.type("b");
    EXPECT_TRUE(same(end.held(), stacked + "b"));
}

// A deletion by words from inside a word far longer than the piece in view takes the word to its
// end or its start, beyond the piece: in a run of one letter the texts alone cannot tell a deletion
// forward from one backward, and one forward stopped at the piece's end.
TEST(LongLineField, ADeletionByWordsInsideALongWordGoesBeyondThePiece) {
    const QString word(5'000, QChar(u'w'));
    for (const Qt::Key key : {Qt::Key_Delete, Qt::Key_Backspace}) {
        SCOPED_TRACE(key == Qt::Key_Delete ? "⌥⌦" : "⌥⌫");
        LineField shown(word);
        shown.press(QKeySequence::MoveToStartOfLine);
        for (int i = 0; i < 2'500; ++i)
            shown.press(Qt::Key_Right);
        shown.press(key, Qt::AltModifier);
        EXPECT_TRUE(same(shown.held(), word.first(2'500)));
    }
}

// A selection goes past the piece in view as far as it is taken: by Shift and an arrow, by a drag
// that scrolls on over the piece's end, and by Accessibility. Only a select-all covers the whole
// text: a drag that comes to cover the whole piece does not.
TEST(LongLineField, SelectionsReachPastThePieceButNotToASelectAll) {
    const QString letters = QString::fromStdString(TestSupport::distinctCharacters(40'000));
    const qsizetype size = letters.size();

    LineField byKeys(letters);
    byKeys.field->setFocus();
    for (int i = 0; i < 1'100; ++i)
        byKeys.press(Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_EQ(byKeys.field->wholeSelection(), (std::pair(size - 1'100, size)));

    LineField dragged(letters);
    const int y = dragged.field->height() / 2;
    const auto send = [&](QEvent::Type type, int x, Qt::MouseButtons buttons) {
        const QPointF at(x, y);
        QMouseEvent event(type, at, dragged.field->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(dragged.field, &event);
    };
    send(QEvent::MouseButtonPress, dragged.field->width() - 5, Qt::LeftButton);
    for (int i = 0; i < 1'000 && dragged.field->wholeSelection().first > size - 1'500; ++i) {
        // Drawn between two moves, as on a screen: the line edit scrolls as it draws.
        dragged.field->repaint();
        send(QEvent::MouseMove, -150, Qt::LeftButton);
    }
    send(QEvent::MouseButtonRelease, -150, Qt::NoButton);
    const auto [start, end] = dragged.field->wholeSelection();
    EXPECT_LE(start, size - 1'500) << "the drag went on past the piece it started in";
    EXPECT_GT(start, 0) << "and is no select-all";
    dragged.type("x");
    EXPECT_TRUE(same(dragged.held(), letters.first(start) + "x" + letters.sliced(end)));

    LineField byAccessibility(letters);
    ASSERT_TRUE(byAccessibility.field->selectHeld(100, size - 100));
    EXPECT_EQ(byAccessibility.field->wholeSelection(), (std::pair<qsizetype, qsizetype>(100, size - 100)));
    byAccessibility.type("z");
    EXPECT_TRUE(same(byAccessibility.held(), letters.first(100) + "z" + letters.sliced(size - 100)));

    // Shift and an arrow that come to select the whole piece in view (one character under more
    // marks than are drawn) select that character, not the text.
    const QString stacked = marked("e", 100'000, QString(40'000, QChar(u'q')));
    LineField byShift(stacked);
    byShift.field->setFocus();
    byShift.press(QKeySequence::MoveToStartOfLine);
    byShift.press(QKeySequence::SelectNextChar);
    byShift.type("z");
    EXPECT_TRUE(same(byShift.held(), "z" + QString(40'000, QChar(u'q'))));
}

// A selection taken to the line's start by the keys keeps its anchor wherever the piece in view
// starts, the anchor itself included (the piece then read as nothing selected, and the selection
// was lost).
TEST(LongLineField, ASelectionToTheStartKeepsItsAnchorWhereverThePieceStarts) {
    const QString letters(3'000, QChar(u'a'));
    LineField shown(letters);
    shown.field->setFocus();
    for (qsizetype anchor = 1; anchor < 1'500; ++anchor) {
        ASSERT_TRUE(shown.field->selectHeld(anchor, anchor + 600));
        shown.press(QKeySequence::SelectStartOfLine);
        ASSERT_EQ(shown.field->wholeSelection(), (std::pair<qsizetype, qsizetype>(0, anchor)))
            << "anchored at " << anchor << ", the piece in view from " << shown.field->pieceStart();
    }
}

// A range over the whole text written through Accessibility selects all of it, whatever range was
// written before: the same select-all as the keys' and the menu's.
TEST(LongLineField, AWholeTextRangeSelectsAllWhateverCameBefore) {
    for (const qsizetype size : {1'200, 3'000, 40'000}) {
        SCOPED_TRACE(size);
        const QString letters = QString::fromStdString(TestSupport::distinctCharacters(int(size)));
        LineField shown(letters);
        shown.field->setFocus();
        for (const auto &[from, to] : {std::pair<qsizetype, qsizetype>(100, 700), {0, size}}) {
            ASSERT_EQ(TextFields::select(*shown.field, Platform::TextRange{from, to - from}),
                      Platform::AXError::success);
            EXPECT_EQ(shown.field->wholeSelection(), std::pair(from, to));
        }
        shown.type("Q");
        EXPECT_TRUE(same(shown.held(), "Q"));
    }
}

// The moves by words stop where the toolkit's line edit stops them, over spaces of every kind,
// separators, Chinese, marks and pairs of surrogates, at every place of each text.
TEST(LongLineField, WordsEndWhereTheLineEditsWordsEnd) {
    const QString texts[] = {QStringLiteral("删除前一个 单词  end"), QStringLiteral("a.b,,c  d--e (f) g/h"),
                             QStringLiteral("\tlead\u00A0nb\u3000ideo\u2028line x"),
                             QStringLiteral("e\u0301\u0301 😀x 😀 y'z"), QStringLiteral("   ")};
    QLineEdit plain;
    plain.setMaxLength(std::numeric_limits<int>::max());
    for (const QString &text : texts) {
        plain.setText(text);
        for (int at = 0; at <= text.size(); ++at) {
            SCOPED_TRACE(text.toStdString() + " at " + std::to_string(at));
            plain.setCursorPosition(at);
            plain.cursorWordBackward(false);
            EXPECT_EQ(Tavrin::WordStops::before(text, at), plain.cursorPosition());
            plain.setCursorPosition(at);
            plain.cursorWordForward(false);
            EXPECT_EQ(Tavrin::WordStops::after(text, at), plain.cursorPosition());
        }
    }
}

// A piece starts between characters, never between the halves of a pair of surrogates (here, the
// piece that ends at the text's end would start in one).
TEST(LongLineField, APieceNeverStartsInsideACharacter) {
    QString faces;
    for (int i = 0; i < 2'000; ++i)
        faces += QStringLiteral("😀");
    const QString text = faces + "a";
    LineField shown(text);
    EXPECT_FALSE(shown.field->text().front().isLowSurrogate()) << "from " << shown.field->pieceStart();
    shown.field->setFocus();
    for (int i = 0; i < 3; ++i)
        shown.press(Qt::Key_Backspace);
    EXPECT_TRUE(same(shown.held(), faces.first(faces.size() - 4)));
}

// A select-all, by the keys or by the program (a menu, Accessibility), covers the whole text:
// what is typed replaces it, and a copy takes it whole.
TEST(LongLineField, ASelectAllCoversTheWholeText) {
    const QString text = QString(40'000, QChar(u'a')) + marked("e", 100'000);
    LineField byKeys(text);
    byKeys.press(QKeySequence::SelectAll);
    byKeys.press(QKeySequence::Copy);
    EXPECT_TRUE(same(QApplication::clipboard()->text(), text));
    byKeys.type("z");
    EXPECT_TRUE(same(byKeys.held(), "z"));

    LineField byProgram(text);
    byProgram.field->selectAll();
    byProgram.field->insert("新名称");
    EXPECT_TRUE(same(byProgram.held(), "新名称"));
    EXPECT_TRUE(same(byProgram.field->text(), "新名称"));
    // A long text set whole (as Accessibility sets a value) is kept and cut back to a piece.
    byProgram.field->selectAll();
    byProgram.field->insert(text);
    EXPECT_TRUE(same(byProgram.held(), text));
    EXPECT_TRUE(same(byProgram.accessibleValue(), text));
    EXPECT_LE(byProgram.field->text().size(), 2 * BoundLineEdit::longestPiece + BoundLineEdit::mostMarks);

    // The same through the Edit menu (which calls the focused field's slot by name) and the
    // field's context menu.
    LineField byMenu(text);
    byMenu.field->selectAll();
    QApplication::clipboard()->clear();
    QMetaObject::invokeMethod(byMenu.field, "copy");
    EXPECT_TRUE(same(QApplication::clipboard()->text(), text));
    QContextMenuEvent ask(QContextMenuEvent::Mouse, QPoint(5, 5), byMenu.field->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(byMenu.field, &ask);
    auto *menu = byMenu.field->findChild<QMenu *>();
    ASSERT_NE(menu, nullptr);
    QApplication::clipboard()->clear();
    for (QAction *action : menu->actions())
        if (action->text() == Tavrin::SettingsStyle::text("剪切"))
            action->trigger();
    EXPECT_TRUE(same(QApplication::clipboard()->text(), text));
    EXPECT_TRUE(byMenu.held().isEmpty());
    menu->close();

    // A paste replaces the selection where it is in the whole text.
    LineField pasted(text);
    QApplication::clipboard()->setText("粘贴");
    pasted.press(QKeySequence::MoveToStartOfLine);
    pasted.press(QKeySequence::Paste);
    EXPECT_TRUE(same(pasted.held(), "粘贴" + text));
}

// A leading U+FEFF is a character of the user's text (the toolkit's conversion took it for a
// byte-order mark): the field opens with it, and an edit or a text set whole writes it back.
TEST(LongLineField, ALeadingZeroWidthNoBreakSpaceIsKept) {
    const std::string text = "\uFEFF名称";
    LineField shown(QString::fromUtf8(text.data(), qsizetype(text.size())));
    shown.line = text;
    shown.field->refresh();
    EXPECT_EQ(shown.field->wholeText().toStdU32String(), std::u32string(U"\uFEFF名称"));
    shown.type("x");
    EXPECT_EQ(shown.line, text + "x");
    shown.field->selectAll();
    shown.field->insert(QChar(0xFEFF) + QStringLiteral("新"));
    EXPECT_EQ(shown.line, "\uFEFF新");
}

} // namespace

} // namespace LongLineFieldTests
