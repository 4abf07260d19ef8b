// What a screen reader learns of a text field besides its text: the selection and its range, the
// count of characters, the caret's line, the characters in view and the placeholder, over the whole
// text the field holds (a text area that keeps its line breaks as written counts CR LF as two), in
// UTF-16 units; and a range it writes is selected.
#include "SimDesktopQt/OwnTree.h"

#include "Platform/HeldTextArea.h"
#include "Support/WaitFor.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextDocumentFragment>
#include <QVBoxLayout>

#include <string>

using Platform::AXElementRef;
using Platform::AXError;
using Platform::AXValue;
using Platform::TextRange;
using Platform::Simulated::AccessibilityAdapter;

namespace {

// A text area that holds every line break as CR LF while its document keeps a paragraph break:
// two units of the held text for one of the document.
class CrLfArea : public QPlainTextEdit, public Platform::HeldTextArea {
public:
    QString heldText() const override { return heldBetween(0, document()->characterCount() - 1); }
    QString heldBetween(int from, int to) const override {
        QTextCursor cursor(document());
        cursor.setPosition(from);
        cursor.setPosition(to, QTextCursor::KeepAnchor);
        return cursor.selection().toPlainText().replace(QLatin1String("\n"), QLatin1String("\r\n"));
    }
    bool typeOverAll(const QString &) override { return false; }
};

// An attribute as one line: text as it is, a number as written, a range as "location+length".
std::string read(const AXElementRef &e, const std::string &attribute) {
    AXValue v;
    if (const AXError error = e->copyAttribute(attribute, v); error != AXError::success)
        return std::to_string(int(error));
    if (auto *range = std::get_if<TextRange>(&v))
        return std::to_string(range->location) + "+" + std::to_string(range->length);
    if (auto *s = std::get_if<std::string>(&v))
        return *s;
    if (auto *d = std::get_if<double>(&v))
        return QString::number(*d).toStdString();
    return "<other>";
}

struct Fields {
    QWidget window;
    QLineEdit *line = new QLineEdit("一二😀三");
    QPlainTextEdit *plain = new QPlainTextEdit("第一行\n第二行");
    CrLfArea *held = new CrLfArea;

    Fields() {
        auto *layout = new QVBoxLayout(&window);
        line->setPlaceholderText("例如：删除前一个单词");
        plain->setPlaceholderText("说明这条映射的用途");
        held->setPlainText("甲\n乙丙");
        int i = 0;
        for (QWidget *w : std::initializer_list<QWidget *>{line, plain, held}) {
            layout->addWidget(w);
            AccessibilityAdapter::setIdentifier(w, QStringLiteral("text.%1").arg(i++));
        }
        window.resize(400, 400);
        window.show();
    }
};

TEST(TextAttributes, AFieldTellsItsSelectionCaretCountViewAndPlaceholder) {
    Fields f;
    f.line->setSelection(2, 3); // "😀三": a surrogate pair counts two
    QTextCursor caret = f.plain->textCursor();
    caret.setPosition(5); // in the second line
    f.plain->setTextCursor(caret);
    QTextCursor spanning = f.held->textCursor();
    spanning.setPosition(0);
    spanning.setPosition(3, QTextCursor::KeepAnchor); // 甲, the break, 乙
    f.held->setTextCursor(spanning);

    struct Case {
        const char *field, *attribute, *expected;
    };
    const Case cases[] = {
        {"text.0", "AXSelectedText", "😀三"},
        {"text.0", "AXSelectedTextRange", "2+3"},
        {"text.0", "AXNumberOfCharacters", "5"},
        {"text.0", "AXInsertionPointLineNumber", "0"},
        {"text.0", "AXVisibleCharacterRange", "0+5"},
        {"text.0", "AXPlaceholderValue", "例如：删除前一个单词"},
        {"text.1", "AXSelectedText", ""},
        {"text.1", "AXSelectedTextRange", "5+0"},
        {"text.1", "AXNumberOfCharacters", "7"},
        {"text.1", "AXInsertionPointLineNumber", "1"},
        {"text.1", "AXVisibleCharacterRange", "0+7"},
        {"text.1", "AXPlaceholderValue", "说明这条映射的用途"},
        {"text.2", "AXSelectedText", "甲\r\n乙"},
        {"text.2", "AXSelectedTextRange", "0+4"},
        {"text.2", "AXNumberOfCharacters", "5"},
        {"text.2", "AXVisibleCharacterRange", "0+5"},
        {"text.2", "AXPlaceholderValue", "-25212"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(read(OwnTree::find(c.field), c.attribute), c.expected) << c.field << " " << c.attribute;
}

TEST(TextAttributes, AWrittenRangeIsSelectedInPlacesOfTheWholeText) {
    Fields f;
    const auto line = OwnTree::find("text.0"), plain = OwnTree::find("text.1"),
               held = OwnTree::find("text.2");
    EXPECT_EQ(line->setAttribute("AXSelectedTextRange", TextRange{1, 3}), AXError::success);
    EXPECT_EQ(f.line->selectedText(), "二😀");
    EXPECT_EQ(line->setAttribute("AXSelectedTextRange", TextRange{5, 0}), AXError::success);
    EXPECT_EQ(f.line->cursorPosition(), 5);
    EXPECT_FALSE(f.line->hasSelectedText());

    EXPECT_EQ(plain->setAttribute("AXSelectedTextRange", TextRange{2, 3}), AXError::success);
    EXPECT_EQ(f.plain->textCursor().selectedText(), QString("行") + QChar::ParagraphSeparator + "第");

    // 乙丙 begins at 3 of the held text ("甲\r\n"), at 2 of the document.
    EXPECT_EQ(held->setAttribute("AXSelectedTextRange", TextRange{3, 2}), AXError::success);
    EXPECT_EQ(f.held->textCursor().selectedText(), "乙丙");
    EXPECT_EQ(read(held, "AXSelectedTextRange"), "3+2");
    // A place between CR and LF is the end of the line they end.
    EXPECT_EQ(held->setAttribute("AXSelectedTextRange", TextRange{2, 0}), AXError::success);
    EXPECT_EQ(f.held->textCursor().position(), 1);

    const std::pair<AXValue, AXError> refused[] = {
        {TextRange{4, 2}, AXError::illegalArgument}, // past the end
        {TextRange{6, 0}, AXError::illegalArgument},
        {std::string("1,2"), AXError::illegalArgument},
    };
    for (const auto &[value, error] : refused)
        EXPECT_EQ(line->setAttribute("AXSelectedTextRange", value), error);
    EXPECT_EQ(f.line->cursorPosition(), 5) << "a refused range leaves the selection";
    f.plain->setEnabled(false);
    EXPECT_EQ(plain->setAttribute("AXSelectedTextRange", TextRange{0, 1}), AXError::cannotComplete);
}

// A range written through Accessibility never splits a character: a surrogate pair, a base with its
// combining mark. An end inside one moves out to its edge (the start back, the end on); a caret
// inside one stands before it. So the selection never reads a half ("?" once encoded) and a text
// typed at it or over it keeps every character whole, in a line, a text area and a held one.
TEST(TextAttributes, AWrittenRangeInsideACharacterCoversItWhole) {
    // a 😀 b e+U+0301 c: 😀 takes 1–2, the accented e 4–5.
    const QString text = QString::fromUtf8("a😀be\u0301c");
    Fields f;
    f.line->setText(text);
    f.plain->setPlainText(text);
    f.held->setPlainText(text);
    struct Case {
        TextRange written;
        const char *selected, *range;
    };
    const Case cases[] = {
        {{2, 0}, "", "1+0"},            // a caret between the halves of 😀 stands before it
        {{1, 1}, "😀", "1+2"},           // half of 😀 is all of it
        {{2, 1}, "😀", "1+2"},           //
        {{2, 2}, "😀b", "1+3"},          // from its second half on into b
        {{5, 0}, "", "4+0"},            // a caret between e and its mark stands before both
        {{5, 1}, "e\u0301", "4+2"},     // the mark alone is all of the accented e
        {{3, 2}, "be\u0301", "3+3"},    // b and e without its mark
        {{0, 7}, "a😀be\u0301c", "0+7"}, // the whole text, as it was
    };
    for (const char *field : {"text.0", "text.1", "text.2"}) {
        const auto element = OwnTree::find(field);
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(field) + " " + std::to_string(c.written.location) + "+" +
                         std::to_string(c.written.length));
            ASSERT_EQ(element->setAttribute("AXSelectedTextRange", c.written), AXError::success);
            EXPECT_EQ(read(element, "AXSelectedText"), c.selected);
            EXPECT_EQ(read(element, "AXSelectedTextRange"), c.range);
        }
    }
    ASSERT_EQ(OwnTree::find("text.0")->setAttribute("AXSelectedTextRange", TextRange{2, 0}),
              AXError::success);
    f.line->insert("Z");
    EXPECT_EQ(f.line->text(), QString::fromUtf8("aZ😀be\u0301c"));
    ASSERT_EQ(OwnTree::find("text.1")->setAttribute("AXSelectedTextRange", TextRange{3, 2}),
              AXError::success);
    f.plain->textCursor().insertText("Z");
    EXPECT_EQ(f.plain->toPlainText(), QString::fromUtf8("a😀Zc"));
}

// The caret's line counts lines as drawn: those a long paragraph wraps onto before it, in its own
// paragraph as in the ones above.
TEST(TextAttributes, TheCaretsLineCountsTheWrappedLinesOfItsOwnParagraph) {
    Fields f;
    f.plain->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    f.plain->setFixedWidth(160);
    f.plain->setPlainText(QString(40, QChar(0x4E00)) + QStringLiteral("\n乙"));
    QApplication::processEvents();
    const QTextBlock first = f.plain->document()->firstBlock();
    ASSERT_TRUE(first.layout());
    const int wrapped = first.layout()->lineCount();
    ASSERT_GE(wrapped, 3) << "the first paragraph wraps";
    const auto plain = OwnTree::find("text.1");
    const std::pair<int, int> cases[] = {{0, 0}, {40, wrapped - 1}, {41, wrapped}};
    for (const auto &[place, line] : cases) {
        ASSERT_EQ(plain->setAttribute("AXSelectedTextRange", TextRange{place, 0}), AXError::success);
        EXPECT_EQ(read(plain, "AXInsertionPointLineNumber"), std::to_string(line)) << "at " << place;
    }
}

// An empty field reads an empty value, as the platform's do (not "no value"); a label the pointer
// selects in (a row's note) tells its selection as a field does, one that only shows does not.
TEST(TextAttributes, AnEmptyFieldReadsEmptyAndASelectableLabelTellsItsSelection) {
    Fields f;
    f.line->clear();
    f.plain->clear();
    f.held->clear();
    for (const char *field : {"text.0", "text.1", "text.2"})
        EXPECT_EQ(read(OwnTree::find(field), "AXValue"), "") << field;

    auto *selectable = new QLabel("第一行说明", &f.window);
    selectable->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto *shown = new QLabel("只是显示", &f.window);
    f.window.layout()->addWidget(selectable);
    f.window.layout()->addWidget(shown);
    AccessibilityAdapter::setIdentifier(selectable, "label.0");
    AccessibilityAdapter::setIdentifier(shown, "label.1");
    selectable->show();
    shown->show();
    const auto label = OwnTree::find("label.0");
    ASSERT_TRUE(label);
    EXPECT_EQ(read(label, "AXSelectedTextRange"), "0+0");
    EXPECT_EQ(read(label, "AXSelectedText"), "");
    selectable->setSelection(1, 2);
    EXPECT_EQ(read(label, "AXSelectedTextRange"), "1+2");
    EXPECT_EQ(read(label, "AXSelectedText"), "一行");
    EXPECT_EQ(read(label, "AXNumberOfCharacters"), "5");
    EXPECT_EQ(read(OwnTree::find("label.1"), "AXSelectedText"),
              std::to_string(int(AXError::attributeUnsupported)));
}

} // namespace
