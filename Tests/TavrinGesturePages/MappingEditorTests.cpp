/*
 * Opens the mapping editor on a real store over a fake desktop and works its buttons and fields as
 * a user would. Edits collect in the editor's own mapping and reach the store only on save. A save
 * that is accepted closes the sheet, while a refused one leaves the store as it was and gives a
 * reason. The last test goes through the trackpad page, which opens the sheet for a row and has to
 * drop the edits when it closes.
 */
#include "Platform/Fakes/FakeDesktop.h"
#include "Tavrin/Settings/Kit/BoundCombo.h"
#include "Tavrin/Settings/Kit/BoundLineEdit.h"
#include "Tavrin/Settings/Rules/ActionPicker.h"
#include "Tavrin/Settings/Trackpad/GestureShortcutRecorder.h"
#include "Tavrin/Settings/Trackpad/MappingEditor.h"
#include "Tavrin/Settings/Trackpad/SettingsView.h"
#include "Tavrin/Settings/Trackpad/TrackpadMappingList.h"
#include "Tavrin/Settings/Trackpad/TrackpadMappingRow.h"
#include "Tavrin/Trackpad/Store.h"

#include "SystemValues/EventConstants.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>

#include <gtest/gtest.h>

using Domvel::Action;
using Tavrin::MappingEditor;
using Tavrin::Store;
using Trelkit::Gesture;
using Trelkit::Mapping;
using Trelkit::Motion;

namespace {

// Both mappings have the same target, gesture and action, so saving the fresh one beside the
// stored one is a clash. Only the existing one is put in the store, and only for that one does the
// editor offer a delete button.
class MappingEditing : public ::testing::Test {
protected:
    void SetUp() override { store.setMappings({existing}); }
    std::unique_ptr<MappingEditor> editor(Mapping mapping) {
        auto made = std::make_unique<MappingEditor>(desktop, store, std::move(mapping));
        made->show();
        return made;
    }
    static QString conflict() { return QString::fromUtf8(MappingEditor::conflict); }

    // The order of these members matters: the dispatch is built on the desktop and the store on
    // both, so each must exist before the next and be destroyed after it.
    PlatformFakes::FakeDesktop desktop;
    Tavrin::TrackpadDispatch dispatch{desktop, {}};
    Store store{desktop, dispatch, {}};
    Mapping existing{"*", Gesture{3, Motion::tap}, Action::middleClick};
    Mapping fresh{"*", Gesture{3, Motion::tap}, Action::middleClick};
};

TEST_F(MappingEditing, AClashIsRefusedUntilAModifierTellsTheGesturesApart) {
    auto sheet = editor(fresh);
    EXPECT_EQ(sheet->deleteButton(), nullptr) << "a new mapping cannot be deleted";
    sheet->saveButton().click();
    EXPECT_EQ(sheet->error(), conflict());
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(store.mappings().size(), 1u);

    // The refused sheet is still open and is used for the second attempt. Control 0x40000 and
    // Command 0x100000 add up to 0x140000, which sets the gesture apart from the stored one
    // without modifiers.
    sheet->modifierButton("⌃")->click();
    sheet->modifierButton("⌘")->click();
    EXPECT_EQ(sheet->mapping().modifiers, 0x140000u);
    sheet->saveButton().click();
    EXPECT_FALSE(sheet->isVisible());
    ASSERT_EQ(store.mappings().size(), 2u);
    EXPECT_EQ(store.mappings()[1].modifiers, 0x140000u);
}

TEST_F(MappingEditing, TheSameGestureSavesWhenTheOtherMappingIsOff) {
    existing.enabled = false;
    // SetUp stored a copy, so switching off the local mapping has no effect until the list is set
    // again. This replaces the list, which is why one save then gives two mappings and not three.
    store.setMappings({existing});
    auto sheet = editor(fresh);
    sheet->saveButton().click();
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(store.mappings().size(), 2u);
}

TEST_F(MappingEditing, ParametersAreCheckedBeforeTheStore) {
    const struct {
        Action action;
        const char *message;
    } cases[]{
        {Action::shortcut, "请先录制快捷键"},
        {Action::openApplication, "请选择要打开的应用。"},
        {Action::openResource, "请选择文件、文件夹，或填写完整的 http(s) 网址。"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.action.title()));
        // Four fingers up does not clash with the stored three-finger tap, so the refusal comes
        // from the parameter the action lacks. Nothing is stored, and the count is still one for
        // the next case.
        Mapping m{"*", Gesture{4, Motion::up}, c.action};
        auto sheet = editor(m);
        sheet->saveButton().click();
        EXPECT_EQ(sheet->error(), QString::fromUtf8(c.message));
        EXPECT_EQ(store.mappings().size(), 1u);
    }
}

TEST_F(MappingEditing, AShortcutMappingRecordsItsKeysAndKeepsThemAcrossActions) {
    Mapping m{"*", Gesture{4, Motion::up}, Action::shortcut};
    auto sheet = editor(m);
    EXPECT_FALSE(sheet->recorder().isHidden());
    EXPECT_EQ(sheet->recorderNote().text(), QStringLiteral("点击后按下组合键；Esc 取消录制。"));
    sheet->recorder().button().click();
    SystemValues::AppEvent keyDown;
    keyDown.type = SystemValues::EventType::KeyDown;
    keyDown.keyCode = 4;
    keyDown.modifierFlags = 0xC0000;
    keyDown.charactersIgnoringModifiers = "h";
    sheet->recorder().button().record(keyDown);
    EXPECT_EQ(sheet->mapping().keyLabel, "⌃⌥H");
    EXPECT_EQ(sheet->mapping().keyCode, 4);
    EXPECT_EQ(sheet->mapping().keyModifiers, 0xC0000u);

    auto *picker = sheet->findChild<Tavrin::ActionPicker *>();
    const int back = picker->findText(QStringLiteral("后退"));
    // Setting the index from code does not make a combo box emit activated, which Qt keeps for a
    // choice by the user. The test emits it by hand so the editor reacts as it would to a real
    // pick.
    picker->setCurrentIndex(back);
    emit picker->activated(back);
    EXPECT_TRUE(sheet->recorder().isHidden());
    const int shortcut = picker->findText(QStringLiteral("自定义快捷键"));
    picker->setCurrentIndex(shortcut);
    emit picker->activated(shortcut);
    // The recorder was hidden while another action was chosen. The old keys must be shown again,
    // and the save below must still write them.
    EXPECT_EQ(sheet->recorder().button().text(), QStringLiteral("⌃⌥H"));
    sheet->saveButton().click();
    ASSERT_EQ(store.mappings().size(), 2u);
    EXPECT_EQ(store.mappings()[1].keyLabel, "⌃⌥H");
}

TEST_F(MappingEditing, NotesAndHintsFollowTheChoices) {
    Mapping m{"*", Gesture{3, Motion::unassigned}, Action::showDesktopFiles};
    m.enabled = false;
    m.note = "旧备注";
    auto sheet = editor(m);
    EXPECT_FALSE(sheet->finderNote().isHidden());
    EXPECT_FALSE(sheet->unassignedNote().isHidden());
    for (auto *field : sheet->findChildren<Tavrin::BoundLineEdit *>())
        if (field->accessibleName() == QStringLiteral("备注")) {
            // With the whole text selected, a single Backspace empties the field.
            field->selectAll();
            QKeyEvent erase(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
            QApplication::sendEvent(field, &erase);
        }
    // A cleared note is an empty string inside the optional, not an absent value.
    EXPECT_EQ(sheet->mapping().note, std::optional<std::string>(""));
}

// The form has one height whatever rows the action adds, so the sheet keeps its size while the user
// picks an action and a picture of the editor at its own size has no empty band below the buttons.
TEST_F(MappingEditing, TheFormKeepsItsHeightWhateverRowsTheActionAdds) {
    // The first action sets the reference height and the later ones are compared with it.
    std::optional<int> sheetHeight;
    const Action actions[]{Action::middleClick, Action::shortcut, Action::openApplication};
    for (const auto &action : actions) {
        SCOPED_TRACE(std::string(action.title()));
        auto sheet = editor(Mapping{"*", Gesture{4, Motion::up}, action});
        // Climbs from a combo box inside the form to the scroll area around it. If there is none,
        // the loop ends on null and the assertion stops the test before the pointer is used.
        QWidget *form = sheet->findChild<Tavrin::BoundCombo *>();
        while (form && !qobject_cast<QScrollArea *>(form))
            form = form->parentWidget();
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(form->height(), MappingEditor::formHeight);
        if (!sheetHeight)
            sheetHeight = sheet->sizeHint().height();
        EXPECT_EQ(sheet->sizeHint().height(), *sheetHeight);
    }
}

TEST_F(MappingEditing, DeleteRemovesAStoredMappingAndCancelChangesNothing) {
    auto cancelled = editor(existing);
    // Changes only the editor's copy. Escape then closes the sheet, and the stored mapping must
    // still equal the one it was opened on.
    cancelled->modifierButton("⇧")->click();
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(cancelled.get(), &escape);
    EXPECT_FALSE(cancelled->isVisible());
    EXPECT_EQ(store.mappings()[0], existing);

    auto sheet = editor(existing);
    ASSERT_NE(sheet->deleteButton(), nullptr);
    sheet->deleteButton()->click();
    EXPECT_TRUE(store.mappings().empty());
    EXPECT_FALSE(sheet->isVisible());
}

TEST_F(MappingEditing, TheTrackpadPageOpensOneSheetAndForgetsItsEditsWhenItCloses) {
    QWidget window;
    auto *view = new Tavrin::SettingsView(desktop, store, true, &window);
    window.show();
    view->mappings().rows()[0]->editButton().click();
    ASSERT_NE(view->editor(), nullptr);
    EXPECT_EQ(view->editing()->id, existing.id);
    view->editor()->modifierButton("⌥")->click();
    view->editor()->reject();
    // Lets pending events run before the checks, so that cleanup posted while the sheet closes is
    // counted too.
    QApplication::processEvents();
    EXPECT_FALSE(view->editing());
    EXPECT_EQ(view->editor(), nullptr);
    view->mappings().rows()[0]->editButton().click();
    EXPECT_EQ(view->editor()->mapping(), existing) << "reopened from the stored mapping";
}

} // namespace
