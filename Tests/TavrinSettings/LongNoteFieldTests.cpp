#include "Tavrin/Settings/Kit/BoundTextEdit.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using Tavrin::BoundTextEdit;

namespace {

// A note held by a model, shown in a field of the editors' size.
struct NoteField {
    explicit NoteField(std::string held) : note(std::move(held)) {
        auto *layout = new QVBoxLayout(&window);
        field = new BoundTextEdit("备注", 3, 6,
                                  {[this] { return note; },
                                   [this](const std::string &next) {
                                       ++writes;
                                       note = next;
                                   }});
        layout->addWidget(field);
        layout->addStretch();
        window.resize(570, 400);
    }
    // Shows the field and gives it the other width a sheet takes as it settles.
    void open() {
        window.show();
        QApplication::processEvents();
        window.resize(600, 420);
        QApplication::processEvents();
    }
    void press(int key) {
        QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier,
                       key == Qt::Key_Return ? QStringLiteral("\r") : QString());
        QApplication::sendEvent(field, &down);
    }
    void place(int position) {
        QTextCursor cursor = field->textCursor();
        cursor.setPosition(position);
        field->setTextCursor(cursor);
    }
    void typeAt(int position, const QString &typed) {
        place(position);
        field->insertPlainText(typed);
    }
    // A key that types `text`, as a keyboard layout that has one for it.
    void typeKey(const QString &text) {
        QKeyEvent down(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
        QApplication::sendEvent(field, &down);
    }
    void commitFromInputMethod(const QString &text) {
        QInputMethodEvent commit;
        commit.setCommitString(text);
        QApplication::sendEvent(field, &commit);
    }
    // A key of the platform's binding for a move of the cursor.
    void move(QKeySequence::StandardKey move) {
        const QKeyCombination keys = QKeySequence::keyBindings(move).value(0)[0];
        QKeyEvent down(QEvent::KeyPress, keys.key(), keys.keyboardModifiers());
        QApplication::sendEvent(field, &down);
    }
    // The note as the model holds it once the field is saved.
    QString saved() {
        field->commit();
        return QString::fromStdString(note);
    }
    // The place of the text where the cursor stands, in a note without line breaks.
    int cursorInText() const { return field->textCursor().position() - field->textCursor().blockNumber(); }

    std::string note;
    int writes = 0;
    QWidget window;
    BoundTextEdit *field = nullptr;
};

QString prose(qsizetype length) {
    QString made;
    while (made.size() < length)
        made += QStringLiteral("a note that says what the rule is for ");
    made.truncate(length);
    return made;
}

} // namespace

// A leading U+FEFF is a character of the user's note (the toolkit's conversion took it for a
// byte-order mark, and the next save lost it): the field opens with it and saves it back.
TEST(LongNoteField, ALeadingZeroWidthNoBreakSpaceIsKept) {
    NoteField shown("\uFEFF备注");
    shown.open();
    EXPECT_EQ(shown.field->text().toStdU32String(), std::u32string(U"\uFEFF备注"));
    shown.typeAt(3, "x");
    shown.field->commit();
    EXPECT_EQ(shown.note, "\uFEFF备注x");
}

// The field's pieces of a long paragraph and its own paragraph breaks are no part of the text:
// the note is kept character for character, left alone, typed in, broken by Return and copied.
TEST(LongNoteField, KeepsTheNoteExactlyThroughTypingNewLinesAndCopies) {
    const QString tail = QStringLiteral("b\u00a0c\u2028d\re\u2029f\r\ng");
    const QString note = QString(9'000, QChar(u'a')) + tail;
    NoteField shown(note.toStdString());
    shown.open();
    EXPECT_EQ(shown.field->heldText(), note);
    EXPECT_GT(shown.field->document()->blockCount(), 3) << "the run is laid out in pieces";

    shown.field->selectAll();
    shown.field->copy();
    EXPECT_EQ(QApplication::clipboard()->text(), note);
    EXPECT_EQ(shown.saved(), note);
    EXPECT_EQ(shown.writes, 0) << "an untouched field writes nothing";

    // Backspace at the start of the second piece takes the character before the join.
    QString expected = note;
    shown.place(shown.field->document()->firstBlock().next().position());
    const int join = shown.field->textCursor().position() - 1;
    shown.press(Qt::Key_Backspace);
    expected.remove(join - 1, 1);
    EXPECT_EQ(shown.saved(), expected);

    // Places of the field past the first join stand one after their place in the text.
    shown.typeAt(5'001, QStringLiteral("X"));
    expected.insert(5'000, u'X');
    EXPECT_EQ(shown.saved(), expected);
    shown.press(Qt::Key_Return);
    expected.insert(5'001, u'\n');
    EXPECT_EQ(shown.saved(), expected);
    EXPECT_EQ(shown.field->heldText(), expected);

    // Pasted text keeps its breaks as written.
    QApplication::clipboard()->setText(tail);
    shown.field->moveCursor(QTextCursor::End);
    shown.field->paste();
    EXPECT_EQ(shown.saved(), expected + tail);
}

// Every way text comes into the field keeps each line break as written: Accessibility setting the
// whole note (over nothing, or over a paragraph long enough to be held in pieces, where each new
// paragraph used to take the piece's join and the note came out as one line), a key or an input
// method typing it inside a piece, a paste, Backspace and Delete beside a break (which used to
// leave the break of the other paragraph), and a save of the field as it was opened.
TEST(LongNoteField, EveryDoorKeepsEveryLineBreakAsWritten) {
    const QString paragraph(9'200, QChar(u'a'));
    const auto lines = [](const QString &brk) {
        return QStringLiteral("第一行：用途") + brk + QStringLiteral("第二行：条件");
    };
    const auto inPiece = [&](const QString &typed) { return QString(paragraph).insert(5'000, typed); };
    const auto same = [](const QString &note) { return [note](const QString &) { return note; }; };
    // A line feed beside the break, unless it would make one CR LF of the two.
    const auto other = [](const QString &brk) {
        return brk == u"\r" ? QStringLiteral("\u2029") : QStringLiteral("\n");
    };
    struct Door {
        const char *what;
        std::function<QString(const QString &brk)> note;
        std::function<void(NoteField &, const QString &brk)> enter;
        std::function<QString(const QString &brk)> expected;
    };
    const Door doors[] = {
        {"Accessibility over an empty note", same(QString()),
         [&](NoteField &shown, const QString &brk) { EXPECT_TRUE(shown.field->typeOverAll(lines(brk))); },
         lines},
        {"Accessibility over a long paragraph", same(QStringLiteral("旧\n") + paragraph),
         [&](NoteField &shown, const QString &brk) {
             shown.field->moveCursor(QTextCursor::End);
             EXPECT_TRUE(shown.field->typeOverAll(lines(brk)));
         },
         lines},
        {"a key that types it inside a piece", same(paragraph),
         [](NoteField &shown, const QString &brk) {
             shown.place(5'001);
             shown.typeKey(brk);
         },
         inPiece},
        {"an input method's commit inside a piece", same(paragraph),
         [](NoteField &shown, const QString &brk) {
             shown.place(5'001);
             shown.commitFromInputMethod(QStringLiteral("一") + brk + QStringLiteral("二"));
         },
         [&](const QString &brk) { return inPiece(QStringLiteral("一") + brk + QStringLiteral("二")); }},
        {"an input method's commit into an empty note", same(QString()),
         [&](NoteField &shown, const QString &brk) { shown.commitFromInputMethod(lines(brk)); }, lines},
        {"a paste inside a piece", same(paragraph),
         [&](NoteField &shown, const QString &brk) {
             QApplication::clipboard()->setText(lines(brk));
             shown.place(5'001);
             shown.field->paste();
         },
         [&](const QString &brk) { return inPiece(lines(brk)); }},
        {"Backspace after a break",
         [&](const QString &brk) { return QStringLiteral("p") + brk + other(brk) + u'r'; },
         [](NoteField &shown, const QString &) {
             shown.field->moveCursor(QTextCursor::End);
             shown.field->moveCursor(QTextCursor::StartOfBlock);
             shown.press(Qt::Key_Backspace);
         },
         [](const QString &brk) { return QStringLiteral("p") + brk + QStringLiteral("r"); }},
        {"Delete before a break",
         [&](const QString &brk) { return QStringLiteral("p") + other(brk) + brk + u'r'; },
         [](NoteField &shown, const QString &) {
             shown.place(1);
             shown.press(Qt::Key_Delete);
         },
         [](const QString &brk) { return QStringLiteral("p") + brk + QStringLiteral("r"); }},
        {"a letter typed over a selection across a break",
         [&](const QString &brk) {
             return QStringLiteral("ab") + brk + QStringLiteral("cd") + other(brk) + u'e';
         },
         [](NoteField &shown, const QString &) {
             shown.place(1);
             QTextCursor selection = shown.field->textCursor();
             selection.setPosition(4, QTextCursor::KeepAnchor);
             shown.field->setTextCursor(selection);
             shown.typeKey(QStringLiteral("X"));
         },
         [&](const QString &brk) { return QStringLiteral("aXd") + other(brk) + u'e'; }},
        {"a save of the field as opened",
         [&](const QString &brk) {
             return QStringLiteral("p") + brk + paragraph + brk + brk + QStringLiteral("r");
         },
         [](NoteField &, const QString &) {},
         [&](const QString &brk) {
             return QStringLiteral("p") + brk + paragraph + brk + brk + QStringLiteral("r");
         }},
        {"a letter typed before the breaks",
         [&](const QString &brk) { return paragraph + brk + QStringLiteral("q") + brk; },
         [](NoteField &shown, const QString &) { shown.typeAt(0, QStringLiteral("X")); },
         [&](const QString &brk) {
             return QStringLiteral("X") + paragraph + brk + QStringLiteral("q") + brk;
         }},
    };
    for (const QString &brk : {QStringLiteral("\n"), QStringLiteral("\r\n"), QStringLiteral("\r"),
                               QStringLiteral("\u2028"), QStringLiteral("\u2029")}) {
        for (const auto &door : doors) {
            SCOPED_TRACE(std::string(door.what) + " with the break U+" +
                         QString::number(brk.back().unicode(), 16).toStdString() +
                         (brk.size() > 1 ? " after CR" : ""));
            NoteField shown(door.note(brk).toStdString());
            shown.open();
            door.enter(shown, brk);
            const QString expected = door.expected(brk);
            EXPECT_EQ(shown.field->heldText(), expected);
            EXPECT_EQ(shown.saved(), expected);
            if (expected != door.note(brk)) {
                shown.field->undo();
                EXPECT_EQ(shown.field->heldText(), door.note(brk)) << "one undo takes the edit back";
            }
        }
    }
}

namespace {

// The place of every join of the field in its text, in a note without line breaks.
std::vector<qsizetype> joinsOf(const BoundTextEdit &field) {
    std::vector<qsizetype> joins;
    qsizetype at = 0;
    for (auto block = field.document()->firstBlock(); block.next().isValid(); block = block.next())
        joins.push_back(at += block.length() - 1);
    return joins;
}

// The most combining marks on one character of a piece.
qsizetype mostMarksInAPiece(const BoundTextEdit &field) {
    qsizetype most = 0;
    for (auto block = field.document()->firstBlock(); block.isValid(); block = block.next()) {
        qsizetype marks = 0;
        for (const char32_t point : block.text().toUcs4())
            most = std::max(most, marks = QChar::isMark(point) ? marks + 1 : 0);
    }
    return most;
}

} // namespace

// Pieces join between two characters as a person sees them: never between a letter and its
// combining marks (decomposed Latin, Thai) nor inside a pair of surrogates, where the text could no
// longer be shown or saved as it is. A character with more marks than a piece takes is cut between
// its marks, counted as characters also outside the Basic Multilingual Plane (one piece used to hold
// 2 000 of them).
TEST(LongNoteField, PiecesJoinBetweenCharactersAndCutLongRunsOfMarks) {
    const auto repeated = [](const QString &unit, const QString &start) {
        QString made = start;
        while (made.size() < 9'300)
            made += unit;
        return made;
    };
    struct Case {
        const char *what;
        QString unit;
    };
    const Case cases[] = {
        {"decomposed Latin", QStringLiteral("e\u0301\u0323o\u0308")},
        {"Thai", QStringLiteral("ที่สุดน้ำ")},
        {"outside the Basic Multilingual Plane", QStringLiteral("\U00020000\U0001F44D\U0001F3FD")},
        {"marks outside the Basic Multilingual Plane", QStringLiteral("\U00011013\U0001103A")},
    };
    for (const auto &[what, unit] : cases) {
        // Each start moves the joins by one place of the text.
        for (const QString &start : {QString(), QStringLiteral("b"), QStringLiteral("bb")}) {
            SCOPED_TRACE(std::string(what) + " after " + std::to_string(start.size()));
            const QString note = repeated(unit, start);
            NoteField shown(note.toStdString());
            shown.open();
            EXPECT_EQ(shown.field->heldText(), note);
            const auto joins = joinsOf(*shown.field);
            EXPECT_GE(joins.size(), 2u);
            QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, note);
            for (const qsizetype join : joins) {
                characters.setPosition(join);
                EXPECT_TRUE(characters.isAtBoundary()) << "a join at " << join;
            }
            // Pasted into a full piece, as the second piece of a paragraph.
            NoteField pasted(std::string(4'000, 'a'));
            pasted.open();
            pasted.field->moveCursor(QTextCursor::End);
            QApplication::clipboard()->setText(note);
            pasted.field->paste();
            EXPECT_EQ(pasted.saved(), QString(4'000, QChar(u'a')) + note);
            const QString whole = pasted.field->heldText();
            QTextBoundaryFinder pastedCharacters(QTextBoundaryFinder::Grapheme, whole);
            for (const qsizetype join : joinsOf(*pasted.field)) {
                pastedCharacters.setPosition(join);
                EXPECT_TRUE(pastedCharacters.isAtBoundary()) << "a pasted join at " << join;
            }
        }
    }

    for (const QString &mark :
         {QStringLiteral("\u0301"), QStringLiteral("\u0E48"), QStringLiteral("\U0001D167")}) {
        SCOPED_TRACE("the mark U+" + QString::number(mark.toUcs4().front(), 16).toStdString());
        QString note = QStringLiteral("x");
        for (int i = 0; i < 2'000; ++i)
            note += mark;
        NoteField shown(note.toStdString());
        shown.open();
        EXPECT_EQ(shown.saved(), note);
        EXPECT_LE(mostMarksInAPiece(*shown.field), BoundTextEdit::mostMarks);
        for (const qsizetype join : joinsOf(*shown.field))
            EXPECT_FALSE(note[join].isLowSurrogate()) << "a join at " << join;
        // Typed one at a time, as an input method gives them.
        NoteField typed("x");
        typed.open();
        typed.field->moveCursor(QTextCursor::End);
        for (int i = 0; i < 250; ++i)
            typed.commitFromInputMethod(mark);
        EXPECT_EQ(typed.saved(), note.left(1 + 250 * mark.size()));
        EXPECT_LE(mostMarksInAPiece(*typed.field), BoundTextEdit::mostMarks);
    }
}

// The arrows pass over a join as over no character, and moves by words stop where they would in
// the whole paragraph (they used to stop at every join, and Shift and the right arrow pressed five
// times across one selected four characters).
TEST(LongNoteField, ArrowsAndWordMovesPassOverTheJoins) {
    NoteField run(std::string(9'000, 'a'));
    run.open();
    run.place(3'998);
    for (int i = 0; i < 5; ++i)
        run.move(QKeySequence::SelectNextChar);
    run.field->copy();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("aaaaa"));
    for (int i = 0; i < 5; ++i)
        run.move(QKeySequence::SelectPreviousChar);
    EXPECT_FALSE(run.field->textCursor().hasSelection());
    EXPECT_EQ(run.cursorInText(), 3'998);
    // Taken back to a selection's start at the join, nothing stays selected: Delete takes the
    // character after the join (it took the join, and the text kept its length).
    run.place(4'000);
    run.move(QKeySequence::SelectNextChar);
    run.move(QKeySequence::SelectPreviousChar);
    EXPECT_FALSE(run.field->textCursor().hasSelection());
    run.press(Qt::Key_Delete);
    EXPECT_EQ(run.saved().size(), 8'999);

    // Each move by words as a whole paragraph of the same text has it.
    const auto thai = [] {
        QString made;
        while (made.size() < 9'000)
            made += QStringLiteral("ภาษาไทย ที่สุดน้ำ");
        return made;
    };
    for (const QString &note :
         {QString(9'000, QChar(u'a')), prose(9'000), thai(), QString(4'600, QChar(0x957f))}) {
        SCOPED_TRACE(note.left(12).toStdString());
        NoteField shown(note.toStdString());
        shown.open();
        QTextDocument whole(note);
        QTextCursor wholeCursor(&whole);
        for (int i = 0; i < 40; ++i) {
            shown.move(QKeySequence::MoveToNextWord);
            wholeCursor.movePosition(QTextCursor::NextWord);
            ASSERT_EQ(shown.cursorInText(), wholeCursor.position()) << "forward move " << i;
        }
        shown.field->moveCursor(QTextCursor::End);
        wholeCursor.movePosition(QTextCursor::End);
        for (int i = 0; i < 40; ++i) {
            shown.move(QKeySequence::MoveToPreviousWord);
            wholeCursor.movePosition(QTextCursor::PreviousWord);
            ASSERT_EQ(shown.cursorInText(), wholeCursor.position()) << "backward move " << i;
        }
    }
}

// A piece that an edit empties goes with its join, within the same edit: the arrows and Backspace
// took the join left beside it for a character (Shift and the right arrow selected nothing).
TEST(LongNoteField, APieceEmptiedByAnEditLeavesNoJoin) {
    NoteField run(std::string(9'000, 'a'));
    run.open();
    // The whole second piece, between the first join and the second.
    QTextCursor piece = run.field->textCursor();
    piece.setPosition(4'001);
    piece.setPosition(8'001, QTextCursor::KeepAnchor);
    run.field->setTextCursor(piece);
    run.press(Qt::Key_Backspace);
    ASSERT_EQ(run.saved(), QString(5'000, QChar(u'a')));
    run.field->undo();
    EXPECT_EQ(run.saved(), QString(9'000, QChar(u'a')));
    run.field->redo();
    ASSERT_EQ(run.saved(), QString(5'000, QChar(u'a')));

    run.place(4'000);
    run.move(QKeySequence::SelectNextChar);
    EXPECT_EQ(run.field->selectionInText(), (std::pair<qsizetype, qsizetype>(4'000, 4'001)));
    run.move(QKeySequence::MoveToNextChar);
    run.press(Qt::Key_Backspace);
    EXPECT_EQ(run.saved().size(), 4'999);
    EXPECT_EQ(run.field->selectionInText(), (std::pair<qsizetype, qsizetype>(4'000, 4'000)));
}

// Keys typed over a whole long note are one run of typing, which one undo takes back: the first key
// left the break after the note's end mended, which parted it from the keys after it.
TEST(LongNoteField, TypingOverAWholeLongNoteIsUndoneAtOnce) {
    NoteField run(std::string(9'000, 'a'));
    run.open();
    run.field->selectAll();
    run.typeKey(QStringLiteral("e"));
    run.typeKey(QStringLiteral("f"));
    ASSERT_EQ(run.saved(), QStringLiteral("ef"));
    run.field->undo();
    EXPECT_EQ(run.saved(), QString(9'000, QChar(u'a')));
}

// Text that comes in whole, as Accessibility sets it, is cut into pieces before it is laid out:
// the layout used to lay the whole paragraph out inside the change.
TEST(LongNoteField, TextSetWholeIsLaidOutInPieces) {
    const auto settingTime = [](const QString &set) {
        NoteField shown("");
        shown.open();
        QElapsedTimer clock;
        clock.start();
        QTextCursor cursor = shown.field->textCursor();
        cursor.select(QTextCursor::Document);
        cursor.insertText(set);
        QApplication::processEvents();
        const qint64 took = clock.elapsed();
        EXPECT_EQ(shown.saved(), set);
        for (auto block = shown.field->document()->firstBlock(); block.isValid(); block = block.next())
            EXPECT_LE(block.length(), 10'000);
        return took;
    };
    // The floor: a paragraph as long as a piece, laid out whole. The quickest of three runs each.
    const auto quickest = [&](const QString &set) {
        return std::min({settingTime(set), settingTime(set), settingTime(set)});
    };
    const qint64 floor = std::max<qint64>(quickest(prose(4'000)), 20);
    const qint64 took = quickest(QString(120'000, QChar(u'a')));
    EXPECT_LT(took, 5 * floor) << took << " ms against a paragraph's " << floor << " ms";
}
