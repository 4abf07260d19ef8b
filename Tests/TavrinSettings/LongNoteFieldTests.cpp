#include "Platform/AccessibilityProperties.h"
#include "Tavrin/Settings/Kit/BoundTextEdit.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTextBlock>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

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
    void typeAt(int position, const QString &typed) {
        QTextCursor cursor = field->textCursor();
        cursor.setPosition(position);
        field->setTextCursor(cursor);
        field->insertPlainText(typed);
    }

    std::string note;
    int writes = 0;
    QWidget window;
    BoundTextEdit *field = nullptr;
};

qint64 openingTime(const QString &note) {
    NoteField shown(note.toStdString());
    QElapsedTimer clock;
    clock.start();
    shown.open();
    return clock.elapsed();
}

QString prose(qsizetype length) {
    QString made;
    while (made.size() < length)
        made += QStringLiteral("a note that says what the rule is for ");
    made.truncate(length);
    return made;
}

} // namespace

// A paragraph with no place to break used to be laid out in about quadratic time, at the opening
// and again at every resize, holding the main thread (and the keyboard tap it serves) for seconds.
// It opens as quickly as prose of the same length, the prose's time measured here as the floor.
TEST(LongNoteField, AParagraphWithNoPlaceToBreakOpensAsQuicklyAsProse) {
    struct Case {
        const char *what;
        QString note;
    };
    const Case cases[] = {
        {"one run of letters", QString(100'000, QChar(u'a'))},
        {"one character with combining marks", QStringLiteral("e") + QString(20'000, QChar(0x0301))},
    };
    for (const auto &[what, note] : cases) {
        const qint64 floor = std::max<qint64>(openingTime(prose(note.size())), 20);
        const qint64 took = openingTime(note);
        EXPECT_LT(took, 5 * floor) << what << ": " << took << " ms against prose " << floor << " ms";
    }
}

// The field's pieces of a long paragraph and its own paragraph breaks are no part of the text:
// the note is kept character for character, left alone, typed in, broken by Return and copied.
TEST(LongNoteField, KeepsTheNoteExactlyThroughTypingNewLinesAndCopies) {
    const QString tail = QStringLiteral("b\u00a0c\u2028d\re\u2029f\r\ng");
    const QString note = QString(9'000, QChar(u'a')) + tail;
    NoteField shown(note.toStdString());
    shown.open();
    EXPECT_EQ(shown.writes, 0) << "an untouched field writes nothing";
    EXPECT_EQ(shown.field->property(Platform::AccessibilityProperties::value).toString(), note);
    EXPECT_GT(shown.field->document()->blockCount(), 3) << "the run is laid out in pieces";

    shown.field->selectAll();
    shown.field->copy();
    EXPECT_EQ(QApplication::clipboard()->text(), note);

    // Backspace at the start of the second piece takes the character before the join.
    QString expected = note;
    QTextCursor atJoin = shown.field->textCursor();
    atJoin.setPosition(shown.field->document()->firstBlock().next().position());
    shown.field->setTextCursor(atJoin);
    const int join = atJoin.position() - 1;
    shown.press(Qt::Key_Backspace);
    expected.remove(join - 1, 1);
    EXPECT_EQ(QString::fromStdString(shown.note), expected);

    // Places of the field past the first join stand one after their place in the text.
    shown.typeAt(5'001, QStringLiteral("X"));
    expected.insert(5'000, u'X');
    EXPECT_EQ(QString::fromStdString(shown.note), expected);
    shown.press(Qt::Key_Return);
    expected.insert(5'001, u'\n');
    EXPECT_EQ(QString::fromStdString(shown.note), expected);
    EXPECT_EQ(shown.field->property(Platform::AccessibilityProperties::value).toString(), expected);

    // Pasted text keeps its breaks as written.
    QApplication::clipboard()->setText(tail);
    shown.field->moveCursor(QTextCursor::End);
    shown.field->paste();
    EXPECT_EQ(QString::fromStdString(shown.note), expected + tail);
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
        EXPECT_EQ(QString::fromStdString(shown.note), set);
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
