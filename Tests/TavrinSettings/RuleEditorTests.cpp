/*
 * Drives the keyboard rule editor against a real model on a fake desktop, from an empty new rule
 * to a saved, replaced or refused one. The model holds the rule being edited; the editor works on
 * its own copy, shows the state of that copy in its status line and hands it back when the save
 * button is clicked. A successful save clears the model's editing state and closes the sheet,
 * while a refused one leaves both in place. The last tests send Return to single controls to see
 * whether the save button or the control answers. The pop-up menu is one shared instance, so those
 * tests close it before the next pass.
 */
#include "Ombrisk/Widgets/NativeMenu.h"
#include "Platform/AccessibilityProperties.h"
#include "Platform/Fakes/FakeDesktop.h"
#include "Tavrin/Keyboard/AppModel.h"
#include "Tavrin/Settings/Keyboard/RuleEditor.h"
#include "Tavrin/Settings/Kit/BoundCombo.h"
#include "Tavrin/Settings/Kit/BoundLineEdit.h"
#include "Tavrin/Settings/Kit/BoundSegmentedControl.h"
#include "Tavrin/Settings/Kit/BoundTextEdit.h"
#include "Tavrin/Settings/Rules/ActionPicker.h"
#include "Tavrin/Settings/Rules/KeyboardShortcutRecorder.h"
#include "Tavrin/Settings/Rules/RecorderButton.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

#include <gmock/gmock.h>

#include <fstream>
#include <functional>

using Domvel::Action;
using LunketCore::MappingRule;
using Tavrin::AppModel;
using Tavrin::RuleEditor;

// Test programs are compiled a folder at a time: this file's helpers keep to its own namespace.
namespace RuleEditorTests {

namespace {

constexpr std::uint64_t shift = 0x20000, control = 0x40000, option = 0x80000, fnFlag = 0x800000;

// The characters are given as typed, in lower case, while the recorded label is upper case: "h"
// with control and option becomes Shortcut(4, control | option, "H").
SystemValues::AppEvent key(std::uint16_t keyCode, std::uint64_t flags, const char *characters) {
    SystemValues::AppEvent event;
    event.type = 10;
    event.keyCode = keyCode;
    event.modifierFlags = flags;
    event.charactersIgnoringModifiers = characters;
    return event;
}

// Adds the Fn bit itself, so fn(shift) carries 0x820000 and is recorded as key code 63 with shift
// alone.
SystemValues::AppEvent fn(std::uint64_t flags = 0) {
    SystemValues::AppEvent event;
    event.type = 12;
    event.keyCode = 63;
    event.modifierFlags = flags | fnFlag;
    return event;
}

class RuleEditorTest : public ::testing::Test {
protected:
    PlatformFakes::FakeDesktop desktop;
    // Built from `desktop`, so it has to be declared after it.
    std::filesystem::path file = desktop.paths().applicationSupport() / "Tavrin" / "keyboard.json";
    std::unique_ptr<AppModel> model;

    void SetUp() override { model = std::make_unique<AppModel>(desktop, Tavrin::LaunchOptions({})); }
    // Stops whichever model is current; a test that replaces the model must stop the old one
    // itself.
    void TearDown() override { model->stop(); }

    // newRule() comes first because it fills editing(), which is dereferenced on the next line.
    // Each call starts another unsaved rule.
    std::unique_ptr<RuleEditor> open() {
        model->newRule();
        return std::make_unique<RuleEditor>(desktop, *model, *model->editing());
    }
    // Hands the event straight to the button, with no monitor or window involved, so it works on
    // an editor that was not shown.
    static void record(Tavrin::KeyboardShortcutRecorder &recorder, const SystemValues::AppEvent &event) {
        recorder.button().beginRecording();
        recorder.button().record(event);
    }
    // Reports the item as chosen without opening the pop-up. `text` must be the exact title of an
    // item.
    static void choose(Ombrisk::NativePopupButton &picker, const QString &text) {
        picker.activated(picker.findText(text));
    }
    std::size_t stored() const { return model->configuration().rules.size(); }
};

TEST_F(RuleEditorTest, ANewRuleAsksForBothShortcutsAndCannotBeSaved) {
    auto editor = open();
    EXPECT_EQ(editor->sourceRecorder().button().text(), QStringLiteral("录制按下的快捷键"));
    EXPECT_EQ(editor->targetRecorder().button().text(), QStringLiteral("录制发送的快捷键"));
    EXPECT_EQ(editor->status().text(), QString::fromUtf8(RuleEditor::unrecorded));
    EXPECT_FALSE(editor->saveButton().isEnabled());
    EXPECT_EQ(editor->saveButton().property(Platform::AccessibilityProperties::identifier).toString(),
              QStringLiteral("keyboard-rule-save"));
    EXPECT_EQ(editor->title().text(), QStringLiteral("新建快捷键"));
    EXPECT_TRUE(editor->trigger().segment("singlePress")->isChecked());
}

// The sheet is as wide whichever action it shows: one without a second recorder does not narrow it.
TEST_F(RuleEditorTest, TheSheetKeepsItsWidthForEveryAction) {
    auto editor = open();
    for (const char *title : {"打开 / 切换应用", "后退", "打开网址 / 文件 / 文件夹", "自定义快捷键"}) {
        choose(editor->picker(), QString::fromUtf8(title));
        // Fits the sheet to the controls the new action shows; without it the width would simply
        // stay what it was.
        editor->adjustSize();
        EXPECT_EQ(editor->size().width(), RuleEditor::width) << title;
    }
}

// The editor's line follows each edit with the rule values' own messages.
TEST_F(RuleEditorTest, ValidationFollowsEveryEdit) {
    // The comma runs newRule() before editing() is read, and the result is copied out of the
    // model.
    auto existing = *(model->newRule(), model->editing());
    existing.source = LunketCore::Shortcut(4, control | option, "H");
    existing.target = LunketCore::Shortcut(123, 0, "←");
    // This stored ⌃⌥H rule is the one the "a duplicate" step collides with.
    ASSERT_TRUE(model->save(existing));
    auto editor = open();
    auto *trigger = &editor->trigger();
    auto *picker = &editor->picker();
    struct Step {
        const char *name;
        std::function<void()> edit;
        const char *message;
    };
    // The steps build on one another in a single editor, so their order matters. H alone still
    // lacks a target; once ⌃G is the target, the complaint moves to the bare H; ⌃G as source then
    // equals the target; ⌃⌥H meets the stored rule until the trigger becomes a double press. The
    // last two steps switch to actions that need an application or a resource instead of a target.
    for (const auto &step : std::vector<Step>{
             {"H alone", [&] { record(editor->sourceRecorder(), key(4, 0, "h")); }, RuleEditor::unrecorded},
             {"target recorded", [&] { record(editor->targetRecorder(), key(5, control, "g")); },
              "触发快捷键需要包含修饰键，或单独使用 Fn。"},
             {"source = target", [&] { record(editor->sourceRecorder(), key(5, control, "g")); },
              "触发快捷键和目标快捷键不能相同。"},
             {"a duplicate", [&] { record(editor->sourceRecorder(), key(4, control | option, "h")); },
              "此应用范围内已有相同按键和触发方式的规则，请编辑现有规则。"},
             {"the other trigger", [&] { trigger->segment("doublePress")->click(); }, RuleEditor::hint},
             {"Fn alone", [&] { record(editor->sourceRecorder(), fn(shift)); }, RuleEditor::hint},
             {"open application", [&] { choose(*picker, QStringLiteral("打开 / 切换应用")); },
              "请选择要打开的应用。"},
             {"open resource", [&] { choose(*picker, QStringLiteral("打开网址 / 文件 / 文件夹")); },
              "请选择文件、文件夹，或填写完整的 http(s) 网址。"}}) {
        SCOPED_TRACE(step.name);
        step.edit();
        EXPECT_EQ(editor->status().text(), QString::fromUtf8(step.message));
        // std::string makes this a comparison of the text and not of two pointers. Saving is
        // possible exactly when the line shows the hint.
        EXPECT_EQ(editor->saveButton().isEnabled(), step.message == std::string(RuleEditor::hint));
    }
    // Switching the action has left the recorded source and the trigger as they were.
    EXPECT_EQ(editor->rule().source, LunketCore::Shortcut(63, shift, "fn"));
    EXPECT_EQ(editor->rule().trigger, LunketCore::KeyboardTrigger::doublePress);
    // Only "发送" shows the second recorder.
    EXPECT_TRUE(editor->targetRecorder().isHidden() || !editor->targetRecorder().isVisibleTo(editor.get()));
}

TEST_F(RuleEditorTest, SavingNamesAnUnnamedRuleAndClosesWhileEditingAppendsOrReplaces) {
    auto editor = open();
    record(editor->sourceRecorder(), key(4, control | option, "h"));
    record(editor->targetRecorder(), key(123, 0, ""));
    editor->nameField().setText(QStringLiteral("  "));
    editor->noteField().setPlainText(QStringLiteral("说明"));
    editor->noteField().setPlainText(QString());
    // Used for both saves: the first must give before + 1 and the second must stay there, which
    // shows that it replaced the rule.
    const auto before = stored();
    editor->saveButton().click();
    ASSERT_EQ(stored(), before + 1);
    const auto saved = model->configuration().rules.back();
    // The generated name is made of the trigger, the source and the target.
    EXPECT_EQ(saved.name, "按一次 ⌃⌥H → 发送 ←");
    // The cleared note is stored as an engaged optional, not as nullopt.
    EXPECT_EQ(saved.note, std::optional<std::string>(""));
    EXPECT_EQ(saved.bundleID, std::nullopt);
    EXPECT_EQ(model->editing(), std::nullopt);
    EXPECT_EQ(editor->result(), QDialog::Accepted);

    // The first save cleared editing(), so the stored rule has to be put back before it can be
    // edited again.
    model->setEditing(saved);
    RuleEditor again(desktop, *model, saved);
    EXPECT_EQ(again.title().text(), QStringLiteral("编辑快捷键"));
    again.nameField().setText(QStringLiteral("左"));
    // A Qt line edit does not emit textEdited for setText, only for typing, so the signal is sent
    // by hand.
    again.nameField().textEdited(QStringLiteral("左"));
    again.saveButton().click();
    EXPECT_EQ(stored(), before + 1);
    EXPECT_EQ(model->configuration().rules.back().name, "左");
}

TEST_F(RuleEditorTest, ARefusedSaveKeepsTheSheetOpenWithTheModelsError) {
    model->stop();
    std::filesystem::create_directories(file.parent_path());
    // The temporary stream closes at the end of the statement, so the broken file is complete on
    // disk before the new model is made.
    std::ofstream(file) << "{ not json";
    model = std::make_unique<AppModel>(desktop, Tavrin::LaunchOptions({}));
    auto editor = open();
    editor->show();
    record(editor->sourceRecorder(), key(4, control | option, "h"));
    record(editor->targetRecorder(), key(123, 0, ""));
    editor->saveButton().click();
    EXPECT_TRUE(editor->isVisible());
    EXPECT_TRUE(model->editing());
    EXPECT_EQ(editor->status().text().toStdString(), *model->error());
    EXPECT_EQ(editor->rule().source, LunketCore::Shortcut(4, control | option, "H"));
    // An edit takes the refusal back, the note's too, though the note reaches the rule only when
    // it is saved: the line says the rule's own state again.
    auto *note = editor->findChild<Tavrin::BoundTextEdit *>();
    ASSERT_NE(note, nullptr);
    // Inserts at the cursor and signals a text change, as typing would.
    note->insertPlainText(QStringLiteral("用于浏览器"));
    EXPECT_EQ(editor->status().text(), QStringLiteral("应用专属规则优先于全局规则。保存后立即生效。"));
    editor->saveButton().click();
    EXPECT_EQ(editor->status().text().toStdString(), *model->error()) << "refused again";
}

// Shown as a sheet, Return anywhere in it that does not take Return itself presses "保存规则": no
// other button of the sheet (a trigger segment) becomes the default when it shows, and the scope's
// pop-up (which Space opens) and the trigger's segments leave Return to it.
TEST_F(RuleEditorTest, ReturnInTheShownSheetSavesTheRule) {
    const std::vector<std::pair<const char *, std::function<QWidget &(RuleEditor &)>>> focused = {
        {"action picker", [](RuleEditor &e) -> QWidget & { return e.picker(); }},
        {"scope", [](RuleEditor &e) -> QWidget & { return e.scopePicker(); }},
        {"trigger", [](RuleEditor &e) -> QWidget & { return *e.trigger().segment("doublePress"); }},
    };
    // Counts up so that the passes save the sources 4, 5 and 6. With one key for all three, the
    // later saves would be refused as duplicates of the first.
    std::uint16_t keyCode = 4;
    for (const auto &[name, focus] : focused) {
        SCOPED_TRACE(name);
        auto editor = open();
        record(editor->sourceRecorder(), key(keyCode++, control | option, "h"));
        record(editor->targetRecorder(), key(123, 0, ""));
        editor->show();
        focus(*editor).setFocus();
        EXPECT_TRUE(editor->saveButton().isDefault());
        const auto before = stored();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        // Sent to the control itself: a key event that a widget ignores goes on to its parents,
        // which is how Return gets from the control to the sheet and its default button.
        QApplication::sendEvent(&focus(*editor), &press);
        EXPECT_EQ(stored(), before + 1);
        EXPECT_EQ(model->editing(), std::nullopt);
        EXPECT_FALSE(editor->isVisible());
        EXPECT_FALSE(Ombrisk::NativeMenu::shared().isOpen()) << "no pop-up opened";
        Ombrisk::NativeMenu::shared().close();
    }
}

// While "保存规则" is disabled it takes no Return: Return is the focused control's again, and opens
// the action's and the scope's pop-ups or chooses the trigger's segment, changing nothing else.
TEST_F(RuleEditorTest, ReturnIsTheFocusedControlsWhileSaveIsDisabled) {
    struct Case {
        const char *name;
        std::function<QWidget &(RuleEditor &)> control;
        // Tells whether the control itself reacted to Return: by an open menu for the pop-ups, by
        // the changed rule for the trigger.
        std::function<bool(RuleEditor &)> answered;
    };
    const auto opened = [](RuleEditor &) { return Ombrisk::NativeMenu::shared().isOpen(); };
    for (const auto &c : std::vector<Case>{
             {"action picker", [](RuleEditor &e) -> QWidget & { return e.picker(); }, opened},
             {"scope", [](RuleEditor &e) -> QWidget & { return e.scopePicker(); }, opened},
             {"trigger", [](RuleEditor &e) -> QWidget & { return *e.trigger().segment("doublePress"); },
              [](RuleEditor &e) { return e.rule().trigger == LunketCore::KeyboardTrigger::doublePress; }}}) {
        SCOPED_TRACE(c.name);
        auto editor = open();
        editor->show();
        // A new rule has no shortcuts yet, which is what keeps the button disabled here.
        ASSERT_FALSE(editor->saveButton().isEnabled());
        c.control(*editor).setFocus();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(&c.control(*editor), &press);
        EXPECT_TRUE(c.answered(*editor));
        // Return may open the action's menu but must not choose from it.
        EXPECT_EQ(editor->rule().effectiveAction(), Domvel::Action::shortcut);
        EXPECT_TRUE(editor->isVisible());
        // Left open, the shared menu would make the next pass's `opened` true before its control
        // had done anything.
        Ombrisk::NativeMenu::shared().close();
    }
}

} // namespace

} // namespace RuleEditorTests
