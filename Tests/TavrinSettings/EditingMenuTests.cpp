#include "Platform/Pasteboard.h"
#include "ShellFixture.h"
#include "SystemValues/PasteboardTypes.h"
#include "Tavrin/Settings/General/InputTestPane.h"
#include "Tavrin/Settings/Kit/BoundLineEdit.h"
#include "Tavrin/Settings/Kit/BoundTextEdit.h"
#include "Tavrin/Settings/Kit/PasteboardRefusals.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTextCursor>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// Test programs are compiled a folder at a time: this file's helpers keep to its own namespace.
namespace EditingMenuTests {

namespace {

using Tavrin::BoundLineEdit;
using Tavrin::BoundTextEdit;

// The context menu `receiver` opens for `target` when asked by the pointer or the keyboard.
QMenu *contextMenuOf(QWidget &target, QWidget &receiver, QContextMenuEvent::Reason reason) {
    const QPoint at(5, 5);
    QContextMenuEvent ask(reason, at, receiver.mapToGlobal(at));
    QApplication::sendEvent(&receiver, &ask);
    const auto menus = target.findChildren<QMenu *>(Qt::FindDirectChildrenOnly);
    return menus.isEmpty() ? nullptr : menus.back();
}

// The context menu `field` opens on a key press (Shift-F10, the Menu key), as the focused field.
QMenu *contextMenuByKey(QWidget &field, Qt::Key key, Qt::KeyboardModifiers modifiers) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(&field, &press);
    const auto menus = field.findChildren<QMenu *>(Qt::FindDirectChildrenOnly);
    return menus.isEmpty() || !menus.back()->isVisible() ? nullptr : menus.back();
}

// The menu's items as "title shortcut", with "*" after those enabled.
std::vector<std::string> itemsOf(const QMenu &menu) {
    std::vector<std::string> items;
    for (const QAction *action : menu.actions())
        if (!action->isSeparator())
            items.push_back((action->text() + " " + action->shortcut().toString()).trimmed().toStdString() +
                            (action->isEnabled() ? "*" : ""));
    return items;
}

void trigger(QMenu &menu, const QString &title) {
    for (QAction *action : menu.actions())
        if (action->text() == title)
            action->trigger();
    menu.close();
    QApplication::processEvents();
}

std::string held;

// A one-line field of `held` in `window`, shown with the focus and its whole text selected.
BoundLineEdit &selectedLine(QWidget &window) {
    auto *line = new BoundLineEdit(
        "规则名称", {[] { return held; }, [](const std::string &next) { held = next; }}, &window);
    window.show();
    line->setFocus();
    line->selectAll();
    return *line;
}

// A note field of `held` in `window`, likewise.
BoundTextEdit &selectedNote(QWidget &window) {
    auto *note = new BoundTextEdit(
        "备注", 3, 6, {[] { return held; }, [](const std::string &next) { held = next; }}, &window);
    window.show();
    note->setFocus();
    note->selectAll();
    return *note;
}

// An editing act on `field`, by its standard key or as the Edit menu asks for it (the field's slot).
void act(QWidget &field, bool byKey, QKeySequence::StandardKey key, const char *slot) {
    if (!byKey) {
        QMetaObject::invokeMethod(&field, slot);
        return;
    }
    const QKeyCombination keys = QKeySequence(key)[0];
    QKeyEvent press(QEvent::KeyPress, keys.key(), keys.keyboardModifiers());
    QApplication::sendEvent(&field, &press);
}

// The multi-line note fields show the settings' own editing menu, in Chinese with the platform's
// shortcuts, each item enabled only where it can act: it used to be the toolkit's English menu
// ("&Undo", "Cu&t").
TEST(EditingMenu, ANoteFieldShowsTheChineseEditingItems) {
    held = "备注";
    QWidget window;
    auto *note = new BoundTextEdit(
        "备注", 3, 6, {[] { return held; }, [](const std::string &next) { held = next; }}, &window);
    window.resize(400, 200);
    window.show();
    note->setFocus();
    QMenu *menu = contextMenuOf(*note, *note->viewport(), QContextMenuEvent::Mouse);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(itemsOf(*menu),
              (std::vector<std::string>{"撤销 Ctrl+Z", "重做 Ctrl+Shift+Z", "剪切 Ctrl+X", "复制 Ctrl+C",
                                        "粘贴 Ctrl+V*", "删除", "全选 Ctrl+A*"}));
    trigger(*menu, "全选");
    menu = contextMenuOf(*note, *note, QContextMenuEvent::Keyboard);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(itemsOf(*menu),
              (std::vector<std::string>{"撤销 Ctrl+Z", "重做 Ctrl+Shift+Z", "剪切 Ctrl+X*", "复制 Ctrl+C*",
                                        "粘贴 Ctrl+V*", "删除*", "全选 Ctrl+A*"}));
    trigger(*menu, "删除");
    EXPECT_TRUE(note->text().isEmpty());
    menu = contextMenuOf(*note, *note->viewport(), QContextMenuEvent::Mouse);
    ASSERT_NE(menu, nullptr);
    trigger(*menu, "撤销");
    EXPECT_EQ(note->text(), "备注");
}

// A one-line field's 撤销 takes back the whole text's last edit, as ⌘Z does.
TEST(EditingMenu, ALineFieldsUndoItemActsOnTheWholeText) {
    held = std::string(3'000, 'a');
    QWidget window;
    BoundLineEdit &line = selectedLine(window);
    line.insert("x");
    ASSERT_EQ(held, "x");
    QMenu *menu = contextMenuOf(line, line, QContextMenuEvent::Mouse);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(itemsOf(*menu).front(), "撤销 Ctrl+Z*");
    trigger(*menu, "撤销");
    EXPECT_EQ(held, std::string(3'000, 'a'));
}

// With no text to paste (the pasteboard emptied, or holding an empty text), a paste by the key or
// by the Edit menu leaves each field's text and its select-all as they were: the toolkit's line
// control erases the selection there, where the platform's field does nothing.
TEST(EditingMenu, APasteOfNothingLeavesEveryFieldAsItWas) {
    const std::string texts[] = {"规则名称", std::string(1'500, 'a')};
    const auto paste = [](QWidget &field, bool byKey) { act(field, byKey, QKeySequence::Paste, "paste"); };
    for (const bool emptied : {true, false})
        for (const bool byKey : {true, false}) {
            SCOPED_TRACE(std::string(emptied ? "emptied" : "an empty text") +
                         (byKey ? ", by the key" : ", by the menu"));
            if (emptied)
                QApplication::clipboard()->clear();
            else
                QApplication::clipboard()->setText(QString());
            for (const std::string &text : texts) {
                held = text;
                QWidget window;
                BoundLineEdit &line = selectedLine(window);
                paste(line, byKey);
                EXPECT_EQ(held, text);
                EXPECT_EQ(line.wholeSelection(),
                          (std::pair<qsizetype, qsizetype>{0, line.wholeText().size()}));
            }
            held = "第一行\n第二行";
            QWidget window;
            BoundTextEdit &note = selectedNote(window);
            paste(note, byKey);
            EXPECT_EQ(held, "第一行\n第二行");
            EXPECT_EQ(note.textCursor().selectedText().size(), 7);
        }
}

// A pasteboard that answers a copy when the test says, as the desktop answers later than the copy.
class AnsweringPasteboard : public Platform::Pasteboard {
public:
    void whenCopied(std::function<void(bool taken)> answered) override { answer_ = std::move(answered); }
    void answer(bool taken) { std::exchange(answer_, nullptr)(taken); }

private:
    std::function<void(bool)> answer_;
};

// A cut, by the key or the menu, in a line and in a note, takes its text away only once the
// pasteboard holds the copy; a refused one leaves the text and the window is told why.
TEST(EditingMenu, ACutTakesItsTextAwayOnlyOnceThePasteboardHoldsIt) {
    AnsweringPasteboard pasteboard;
    auto &refusals = Tavrin::PasteboardRefusals::shared();
    refusals.setPasteboard(&pasteboard);
    std::vector<std::string> told;
    const auto listening =
        QObject::connect(&refusals, &Tavrin::PasteboardRefusals::refused,
                         [&](const QString &message) { told.push_back(message.toStdString()); });
    const auto cut = [](QWidget &field, bool byKey) { act(field, byKey, QKeySequence::Cut, "cut"); };
    for (const bool taken : {true, false})
        for (const bool byKey : {true, false})
            for (const bool note : {false, true}) {
                SCOPED_TRACE(std::string(taken ? "taken" : "refused") +
                             (byKey ? ", by the key" : ", by the menu") + (note ? ", a note" : ", a line"));
                held = "剪切的文本";
                told.clear();
                QWidget window;
                QWidget *field = note ? static_cast<QWidget *>(&selectedNote(window)) : &selectedLine(window);
                const auto shown = [&] {
                    return (note ? static_cast<BoundTextEdit *>(field)->text()
                                 : static_cast<BoundLineEdit *>(field)->wholeText())
                        .toStdString();
                };
                cut(*field, byKey);
                EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "剪切的文本");
                EXPECT_EQ(shown(), "剪切的文本") << "until the pasteboard answers";
                pasteboard.answer(taken);
                EXPECT_EQ(shown(), taken ? "" : "剪切的文本");
                EXPECT_EQ(told, taken
                                    ? std::vector<std::string>()
                                    : std::vector<std::string>{
                                          "未能复制：剪贴板暂时无法接收这段文本，现已清空，原文保持不变。"});
            }
    QObject::disconnect(listening);
    refusals.setPasteboard(nullptr);
}

// A cut the pasteboard answers after the person went on editing leaves the text as it is now:
// what was typed over the cut's selection stays, even when the same range is selected again.
TEST(EditingMenu, ACutAnsweredAfterAnEditLeavesTheNewText) {
    AnsweringPasteboard pasteboard;
    auto &refusals = Tavrin::PasteboardRefusals::shared();
    refusals.setPasteboard(&pasteboard);
    const auto typeIn = [](QWidget &field, const QString &text) {
        for (const QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, c.toUpper().unicode(), Qt::NoModifier, c);
            QApplication::sendEvent(&field, &press);
        }
    };
    for (const bool note : {false, true}) {
        SCOPED_TRACE(note ? "a note" : "a line");
        held = "abcd";
        QWidget window;
        QWidget *field = note ? static_cast<QWidget *>(&selectedNote(window)) : &selectedLine(window);
        // "bc", then "XY" in its place.
        const auto selectMiddle = [&] {
            if (!note)
                return static_cast<BoundLineEdit *>(field)->setSelection(1, 2);
            auto *edit = static_cast<BoundTextEdit *>(field);
            QTextCursor cursor(edit->document());
            cursor.setPosition(1);
            cursor.setPosition(3, QTextCursor::KeepAnchor);
            edit->setTextCursor(cursor);
        };
        selectMiddle();
        act(*field, true, QKeySequence::Cut, "cut");
        typeIn(*field, "XY");
        selectMiddle();
        pasteboard.answer(true);
        EXPECT_EQ(note ? static_cast<BoundTextEdit *>(field)->text().toStdString()
                       : static_cast<BoundLineEdit *>(field)->wholeText().toStdString(),
                  "aXYd");
    }
    refusals.setPasteboard(nullptr);
}

// A paste is judged by the size the pasteboard tells before the text travels: as long as a saved
// configuration holds, it goes in; one byte more is refused and the window told why.
TEST(EditingMenu, APasteUpToWhatAConfigurationHoldsGoesIn) {
    std::vector<std::string> told;
    const auto listening =
        QObject::connect(&Tavrin::PasteboardRefusals::shared(), &Tavrin::PasteboardRefusals::refused,
                         [&](const QString &message) { told.push_back(message.toStdString()); });
    for (const std::size_t size : {std::size_t{5'000'000}, std::size_t{5'000'001}})
        for (const bool note : {false, true}) {
            SCOPED_TRACE(std::to_string(size) + (note ? " bytes, a note" : " bytes, a line"));
            auto *data = new QMimeData;
            data->setText("粘贴");
            data->setData(SystemValues::PasteboardType::TextSize, QByteArray::number(qulonglong(size)));
            QApplication::clipboard()->setMimeData(data);
            held = "原文";
            told.clear();
            QWidget window;
            QWidget *field = note ? static_cast<QWidget *>(&selectedNote(window)) : &selectedLine(window);
            act(*field, true, QKeySequence::Paste, "paste");
            const bool refused = size > 5'000'000;
            EXPECT_EQ(note ? static_cast<BoundTextEdit *>(field)->text().toStdString()
                           : static_cast<BoundLineEdit *>(field)->wholeText().toStdString(),
                      refused ? "原文" : "粘贴");
            EXPECT_EQ(told, refused ? std::vector<std::string>{"粘贴的文本超过 5 MB，未粘贴。"}
                                    : std::vector<std::string>());
        }
    QObject::disconnect(listening);
}

// Shift-F10 and the Menu key open a field's editing menu, as they open a scope row's, with its first
// item that can be chosen highlighted (撤销 cannot yet): a keyboard-only person reached 撤销 / 粘贴 / 全选
// there only by their shortcuts.
TEST(EditingMenu, ShiftF10AndTheMenuKeyOpenAFieldsMenu) {
    held = "名称";
    QWidget window;
    auto *line = new BoundLineEdit(
        "规则名称", {[] { return held; }, [](const std::string &next) { held = next; }}, &window);
    auto *note = new BoundTextEdit(
        "备注", 3, 6, {[] { return held; }, [](const std::string &next) { held = next; }}, &window);
    window.resize(400, 300);
    window.show();
    for (QWidget *field : {static_cast<QWidget *>(line), static_cast<QWidget *>(note)})
        for (const auto &[key, modifiers] : {std::pair{Qt::Key_F10, Qt::KeyboardModifiers(Qt::ShiftModifier)},
                                             std::pair{Qt::Key_Menu, Qt::KeyboardModifiers()}}) {
            SCOPED_TRACE(field == line ? "line" : "note");
            field->setFocus();
            QMenu *menu = contextMenuByKey(*field, key, modifiers);
            ASSERT_NE(menu, nullptr);
            EXPECT_EQ(itemsOf(*menu).back(), "全选 Ctrl+A*");
            ASSERT_NE(menu->activeAction(), nullptr);
            EXPECT_EQ(menu->activeAction()->text(), "粘贴") << "the first item that can be chosen";
            menu->close();
            QApplication::processEvents();
        }
    EXPECT_EQ(held, "名称") << "the keys typed nothing";
}

class InputTestEditorMenu : public ShellFixture {
protected:
    void SetUp() override {
        model = std::make_unique<Tavrin::InputModel>(desktop, Tavrin::LaunchOptions({"Tavrin"}), options());
        pane = std::make_unique<Tavrin::InputTestPane>(*model, model->functionDiagnostics(),
                                                       QColor(190, 92, 62));
        pane->resize(900, 1400);
        pane->show();
    }
    void TearDown() override {
        pane.reset();
        model->stop();
    }
    std::unique_ptr<Tavrin::InputModel> model;
    std::unique_ptr<Tavrin::InputTestPane> pane;
};

// The input-test editor's context menu is the same Chinese one, asked by the pointer or the keys.
TEST_F(InputTestEditorMenu, ShowsTheChineseEditingItems) {
    QPlainTextEdit &editor = pane->editor();
    editor.setFocus();
    for (const auto &[receiver, reason] :
         {std::pair{editor.viewport(), QContextMenuEvent::Mouse},
          std::pair{static_cast<QWidget *>(&editor), QContextMenuEvent::Keyboard}}) {
        QMenu *menu = contextMenuOf(editor, *receiver, reason);
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(itemsOf(*menu),
                  (std::vector<std::string>{"撤销 Ctrl+Z", "重做 Ctrl+Shift+Z", "剪切 Ctrl+X", "复制 Ctrl+C",
                                            "粘贴 Ctrl+V*", "删除", "全选 Ctrl+A*"}));
        menu->close();
        QApplication::processEvents();
    }
    QMenu *menu = contextMenuByKey(editor, Qt::Key_F10, Qt::ShiftModifier);
    ASSERT_NE(menu, nullptr) << "Shift-F10 opens it too";
    EXPECT_EQ(itemsOf(*menu).back(), "全选 Ctrl+A*");
    menu->close();
}

} // namespace

} // namespace EditingMenuTests
