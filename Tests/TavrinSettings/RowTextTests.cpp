#include "Platform/AccessibilityProperties.h"
#include "ShellFixture.h"

#include "Ombrisk/Widgets/NativeEditingMenu.h"
#include "Support/LongTexts.h"
#include "Tavrin/Pointer/MouseGestureStore.h"
#include "Tavrin/Settings/Keyboard/KeyboardRuleRow.h"
#include "Tavrin/Settings/Kit/ElidedLabel.h"
#include "Tavrin/Settings/Kit/WrappingText.h"
#include "Tavrin/Settings/Mouse/MouseGestureRuleRow.h"
#include "Tavrin/Settings/Trackpad/TrackpadMappingRow.h"
#include "Tavrin/Trackpad/Store.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QTextLayout>
#include <QToolTip>

#include <cmath>
#include <functional>
#include <memory>
#include <string>

namespace {

using Tavrin::WrappingText;

using TestSupport::chineseProse;
using TestSupport::oneCharacterUnderMarks;

class RowText : public ShellFixture {
protected:
    void SetUp() override { model = makeModel(); }
    void TearDown() override { model->stop(); }

    // The rows of the three lists, made with `name` and `note`.
    std::vector<std::pair<const char *, std::unique_ptr<QWidget>>> rows(const std::string &name,
                                                                        const std::string &note) {
        std::vector<std::pair<const char *, std::unique_ptr<QWidget>>> made;
        const LunketCore::MappingRule rule(Base::Uuid::random(), name, std::nullopt,
                                           LunketCore::Shortcut(4, 0x40000, "H"),
                                           LunketCore::Shortcut(123, 0, "←"), true, note);
        made.emplace_back("keyboard", std::make_unique<Tavrin::KeyboardRuleRow>(model->keyboard(), rule));
        Sorvik::MouseGestureRule gesture(name, Sorvik::MousePattern::l, Domvel::Action::shortcut);
        gesture.note = note;
        made.emplace_back("mouse gesture",
                          std::make_unique<Tavrin::MouseGestureRuleRow>(model->mouseGestures(), gesture));
        Trelkit::Mapping mapping("*", {3, Trelkit::Motion::tap}, Domvel::Action::shortcut);
        mapping.note = note;
        mapping.keyLabel = name;
        made.emplace_back("trackpad", std::make_unique<Tavrin::TrackpadMappingRow>(
                                          model->trackpad(), mapping, [](const Trelkit::Mapping &) {}));
        return made;
    }
    static WrappingText *noteOf(QWidget &row) {
        for (auto *text : row.findChildren<WrappingText *>())
            if (text->property(Platform::AccessibilityProperties::identifier).toString().endsWith(u"note"))
                return text;
        return nullptr;
    }

    std::unique_ptr<Tavrin::InputModel> model;
};

// The widest line `text` draws at its width: wider than the width where a line finds no place to
// break and is cut at the column's edge.
int widestLine(const QLabel &text) {
    QTextLayout layout(text.text(), text.font());
    layout.beginLayout();
    qreal widest = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(text.contentsRect().width());
        widest = std::max(widest, line.naturalTextWidth());
    }
    layout.endLayout();
    return int(std::ceil(widest));
}

// 150 faces joined by U+200D: one character, as long as a name may be.
std::string joinedFaces() {
    std::string name;
    for (int i = 0; i < 150; ++i)
        name += "😀\u200D";
    return name;
}

// A long name, a long key text, a name that is one character of 150 joined emoji and a note of
// one character under thousands of marks take the room the row's controls leave: they wrap within
// it, no line drawn wider than it, and every control stays inside the row.
TEST_F(RowText, LongTextsWrapAndLeaveEveryControlInTheRow) {
    constexpr int width = 700;
    for (const auto &name : {chineseProse(60), chineseProse(80), chineseProse(300), joinedFaces()})
        for (auto &[kind, row] : rows(name, oneCharacterUnderMarks())) {
            SCOPED_TRACE(std::string(kind) + " " + name.substr(0, 12));
            EXPECT_LE(row->minimumSizeHint().width(), width) << "the row asks for no more than a window has";
            row->resize(width, 100);
            row->show();
            row->resize(width, row->heightForWidth(width) > 0 ? row->heightForWidth(width)
                                                              : row->sizeHint().height());
            QApplication::processEvents();
            for (auto *control : row->findChildren<QAbstractButton *>()) {
                const QRect inRow(control->mapTo(row.get(), QPoint(0, 0)), control->size());
                EXPECT_LE(inRow.right(), width) << control->accessibleName().toStdString();
            }
            for (auto *text : row->findChildren<WrappingText *>()) {
                if (text->isHidden())
                    continue;
                const QRect inRow(text->mapTo(row.get(), QPoint(0, 0)), text->size());
                EXPECT_LE(inRow.right(), width);
                // The whole text is drawn: its wrapped height fits the height it was given, and
                // no line of the name or the key text runs past its width (the note's one
                // character keeps 32 spacing marks, as wide as they are).
                EXPECT_GE(text->height(), text->heightForWidth(text->width()))
                    << text->source().toStdString();
                if (text != noteOf(*row)) {
                    EXPECT_LE(widestLine(*text), text->contentsRect().width())
                        << text->source().toStdString();
                }
            }
        }
}

// What is copied and read is the note as stored, for what is selected: never the break
// opportunities the drawing adds (a copied link would stop working), a note's CR LF, CR and
// separators as written, also past its first 5 000 bytes; its controls and bidirectional
// formatting, which the row does not draw as they are, as stored too (16 code points read as 12).
TEST_F(RowText, ANoteIsCopiedAndReadAsStored) {
    const std::string link = "https://example.com/" + std::string(40, 'a');
    const std::string breaks = "第一行\r\n第二行\r第三行\u2028第四行\u2029第五行\n末行";
    const std::string prose = "用于浏览器：按 ⌃⌥H 回到上一页，与系统的返回手势一致。";
    const std::string marked = "a\u202Eb\x01"
                               "c\td";
    const std::string bidi = "\u202Bשלום\u202C \u2067עברית\u2069\u200F!";
    const std::string lateBreak = chineseProse(2000) + "\r\n末行\r尾";
    // U+FEFF is a character of the note, no byte-order mark: at its start, and after a control
    // (drawn as its picture, so each character is shown on its own).
    const std::string leadingFeff = "\uFEFF开头的备注", feffAfterControl = "前\x01\uFEFF后";
    for (const auto &note : {link, breaks, prose, marked, bidi, lateBreak, leadingFeff, feffAfterControl})
        for (auto &[kind, row] : rows("名称", note)) {
            SCOPED_TRACE(std::string(kind) + " " + note.substr(0, 12));
            const std::string &read = note;
            row->show();
            WrappingText *shown = noteOf(*row);
            ASSERT_NE(shown, nullptr);
            EXPECT_EQ(shown->property(Platform::AccessibilityProperties::value).toString().toStdString(),
                      read);
            EXPECT_EQ(shown->accessibleName().toStdString(), read);
            QApplication::clipboard()->clear();
            // Reached as the Edit menu reaches it: through the focused widget.
            QApplication::setActiveWindow(row.get());
            shown->setFocus(Qt::OtherFocusReason);
            ASSERT_TRUE(Ombrisk::NativeEditingMenu::sendToFocusedWidget("selectAll"));
            ASSERT_TRUE(Ombrisk::NativeEditingMenu::sendToFocusedWidget("copy"));
            EXPECT_EQ(QApplication::clipboard()->text().toStdString(), read);
        }
    // Tab reaches a note, as the platform's selectable text with full keyboard access, and selects
    // it whole, ready to be copied.
    for (auto &[kind, row] : rows("名称", prose)) {
        SCOPED_TRACE(kind);
        WrappingText *shown = noteOf(*row);
        ASSERT_NE(shown, nullptr);
        EXPECT_TRUE(shown->focusPolicy() & Qt::TabFocus);
        QFocusEvent tab(QEvent::FocusIn, Qt::TabFocusReason);
        QApplication::sendEvent(shown, &tab);
        EXPECT_EQ(shown->selectedText().toStdString(), prose);
    }
    // A part of the link across an added break: exactly those characters, by ⌘C and by Control-C.
    WrappingText text(11, Tavrin::SettingsStyle::Tone::secondary, 400, WrappingText::Selectable::yes);
    text.setNote(link);
    const auto added = int(text.text().indexOf(QChar(0x200B)));
    ASSERT_GT(added, 5) << "the run is given places to wrap";
    text.setSelection(added - 5, 11);
    for (const auto modifiers : {Qt::ControlModifier, Qt::MetaModifier}) {
        QApplication::clipboard()->clear();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_C, modifiers, QStringLiteral("c"));
        QApplication::sendEvent(&text, &press);
        EXPECT_EQ(QApplication::clipboard()->text().toStdString(), link.substr(std::size_t(added) - 5, 10));
    }
    // Accessibility reads the same selection, in places of the note as stored.
    EXPECT_EQ(text.readSelection(), std::make_pair(qsizetype(added - 5), qsizetype(added + 5)));
    EXPECT_EQ(text.readText().toStdString(), link);
    // A part across bidirectional formatting the row leaves out takes it with the piece after it.
    text.setNote("ab\u202Ecd");
    text.setSelection(1, 2);
    text.copy();
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "b\u202Ec");
    // A leading U+FEFF is a character of the note, drawn (as nothing) and taken by a selection from
    // the start, not a byte-order mark dropped on the way.
    text.setNote("\uFEFF开头的备注");
    text.setSelection(0, 2);
    text.copy();
    EXPECT_EQ(QApplication::clipboard()->text().toStdU32String(), U"\uFEFF开");
    // A note cut for showing reads and copies as shown: its start, then "…".
    text.setNote(std::string(6000, 'n'));
    text.selectAll();
    text.copy();
    EXPECT_EQ(QApplication::clipboard()->text(), QString(5000, u'n') + QStringLiteral("…"));
}

// A note too long to lay out whole is cut at a character's edge: 10 000 families of four joined by
// U+200D (seven code points each) show, read and copy 714 whole families, then "…", where the cut
// fell two code points into the 715th. A note that is one character of more code points than the
// bound is cut where the bound falls, not emptied.
TEST_F(RowText, ALongNoteIsCutAtACharactersEdge) {
    const std::string family = "👨\u200D👩\u200D👧\u200D👦";
    const auto families = [&](int n) {
        std::string text;
        for (int i = 0; i < n; ++i)
            text += family;
        return text;
    };
    const QString kept = QString::fromStdString(families(714)) + QStringLiteral("…");
    EXPECT_EQ(Tavrin::ShownText::note(families(10000)).text(), kept);
    WrappingText text(11, Tavrin::SettingsStyle::Tone::secondary, 400, WrappingText::Selectable::yes);
    text.setNote(families(10000));
    EXPECT_EQ(text.source(), kept);
    text.selectAll();
    text.copy();
    EXPECT_EQ(QApplication::clipboard()->text(), kept);
    // 5 000 code points and no more are whole.
    const std::string whole = families(714) + "ab";
    EXPECT_EQ(Tavrin::ShownText::note(whole).text().toStdString(), whole);
    std::string marked = "क";
    for (int i = 0; i < 6000; ++i)
        marked += "\u093E";
    const QString shown = Tavrin::ShownText::note(marked).text();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("क\u093E"))) << shown.size();
    EXPECT_TRUE(shown.endsWith(u'…'));
}

// The path's tooltip wraps within the screen, so the folder's own name at its end is seen on hover.
TEST_F(RowText, APathsTooltipWrapsWithinTheScreen) {
    const QString path = QStringLiteral("/Users/a/") + QString(1236, u'd') + QStringLiteral("/tavrin-config");
    Tavrin::ElidedLabel label;
    label.setFullText(Tavrin::ShownText::keepingEnds(path));
    label.resize(400, 20);
    label.show();
    QToolTip::showText(QPoint(10, 10), label.toolTip(), &label);
    QWidget *tip = nullptr;
    for (auto *widget : QApplication::topLevelWidgets())
        if (widget->objectName() == QLatin1String("qtooltip_label") && widget->isVisible())
            tip = widget;
    ASSERT_NE(tip, nullptr);
    EXPECT_LE(tip->width(), QApplication::primaryScreen()->geometry().width() / 2);
    QToolTip::hideText();
}

} // namespace

namespace {

// A line counts characters, whatever their length in UTF-16: a name of astral characters is cut only
// past the limit, and then with "…".
TEST(ShownTextLine, CountsCharactersNotUnits) {
    const auto faces = [](int n) {
        QString text;
        for (int i = 0; i < n; ++i)
            text += QStringLiteral("😀");
        return text;
    };
    const auto limit = int(Base::Text::shownLimit);
    for (const int n : {151, 200, limit}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(Tavrin::ShownText::line(faces(n)).text(), faces(n));
        EXPECT_EQ(Tavrin::ShownText::line(faces(n).toStdString()).text(), faces(n));
    }
    EXPECT_EQ(Tavrin::ShownText::line(faces(limit + 1)).text(), faces(limit) + QStringLiteral("…"));
    // A message in the program's words keeps to its line and to its own, higher bound.
    const std::string message = "导入失败\n" + std::string(2000, 'k');
    const QString shown = Tavrin::ShownText::message(message).text();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("导入失败↵kk"))) << shown.left(10).toStdString();
    EXPECT_EQ(shown.size(), qsizetype(Base::Text::shownMessageLimit) + 1);
    EXPECT_TRUE(shown.endsWith(u'…'));
    EXPECT_EQ(Tavrin::ShownText::line(QStringLiteral("a") + faces(limit)).text(),
              QStringLiteral("a") + faces(limit - 1) + QStringLiteral("…"));
}

} // namespace

namespace {

// A shown text keeps at most 32 code points after the first of one character, whatever continues
// it: joiners (U+200D, ZWJ) and the Hangul jamo that join a syllable (leading after leading,
// trailing after a syllable), not only marks; the next character starts its own count.
TEST(ShownTextLine, KeepsAtMost32JoinersOrJamoOnACharacter) {
    const auto repeated = [](const std::string &piece, int n) {
        std::string text;
        for (int i = 0; i < n; ++i)
            text += piece;
        return text;
    };
    const std::string joiner = "\u200D", leading = "\u1100", syllable = "\uAC00", trailing = "\u11A8";
    struct Case {
        const char *what;
        std::string text, shown;
    };
    const std::vector<Case> cases{
        {"joiners", "a" + repeated(joiner, 40) + "b" + repeated(joiner, 3),
         "a" + repeated(joiner, 32) + "b" + repeated(joiner, 3)},
        {"leading jamo", repeated(leading, 41) + "x", repeated(leading, 33) + "x"},
        {"trailing jamo", syllable + repeated(trailing, 40) + syllable + trailing,
         syllable + repeated(trailing, 32) + syllable + trailing},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Tavrin::ShownText::line(c.text).text().toStdString(), c.shown);
        EXPECT_EQ(Tavrin::ShownText::note(c.text).text().toStdString(), c.shown);
    }
}

} // namespace
