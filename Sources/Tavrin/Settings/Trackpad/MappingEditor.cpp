/*
 * Edits one mapping in a sheet over its own copy, `mapping_`. The constructor builds the form,
 * then the error line and the buttons, and only then calls update(), which dereferences the form's
 * controls. Each control reads `mapping_` through a getter and writes through change(), which
 * applies the edit and runs update() so that controls and hints match the copy again. save()
 * checks the copy and offers it to the store, while remove() takes the mapping with its id out of
 * the store's list; an edit alone does not touch the store.
 */
#include "Tavrin/Settings/Trackpad/MappingEditor.h"

#include "Ombrisk/Widgets/NativeSoftButton.h"
#include "Tavrin/Settings/Kit/BoundCombo.h"
#include "Tavrin/Settings/Kit/BoundLineEdit.h"
#include "Tavrin/Settings/Kit/BoundSwitch.h"
#include "Tavrin/Settings/Kit/GesturePageKit.h"
#include "Tavrin/Settings/Kit/OptionalBindings.h"
#include "Tavrin/Settings/Kit/SettingsStyle.h"
#include "Tavrin/Settings/Kit/Theme.h"
#include "Tavrin/Settings/Kit/ToggleButton.h"
#include "Tavrin/Settings/Kit/WrappingText.h"
#include "Tavrin/Settings/Rules/ActionParameters.h"
#include "Tavrin/Settings/Rules/ActionPicker.h"
#include "Tavrin/Settings/Trackpad/GestureShortcutRecorder.h"
#include "Tavrin/Trackpad/Store.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace Tavrin {

using SettingsStyle::text;
using SettingsStyle::Tone;
using Trelkit::Mapping;

namespace {

QWidget *row(const char *title, QWidget *control) {
    auto *line = new QWidget;
    auto *layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(SettingsStyle::label(text(title), 13));
    layout->addStretch();
    layout->addWidget(control);
    return line;
}

QLabel *noteCaption(const char *note) {
    auto *label = SettingsStyle::label(text(note), 10, Tone::secondary);
    label->setWordWrap(true);
    return label;
}

// Matches by id alone, so an edited copy still counts as stored when its other fields differ.
bool stored(const Store &store, const Base::Uuid &id) {
    const auto &all = store.mappings();
    return std::any_of(all.begin(), all.end(), [&](const Mapping &m) { return m.id == id; });
}

} // namespace

// The table's order is the order of the toggles: form() adds one per entry, and update() pairs
// toggle i with entry i. Each entry has a bit of its own, so ⌃ with ⌘ is 0x40000 | 0x100000 =
// 0x140000.
const std::vector<MappingEditor::Modifier> &MappingEditor::modifierTable() {
    static const std::vector<Modifier> table{{"⌃", 0x40000, "control"},
                                             {"⌥", 0x80000, "option"},
                                             {"⇧", 0x20000, "shift"},
                                             {"⌘", 0x100000, "command"}};
    return table;
}

MappingEditor::MappingEditor(Platform::Desktop &desktop, Store &store, Mapping mapping, QWidget *parent)
    : SettingsSheet(parent, {width, 28, 22}, GesturePageKit::accent()), desktop_(desktop), store_(store),
      mapping_(std::move(mapping)) {
    // A dialog is a window, and Qt passes a parent's palette and font on to a child window only
    // with this attribute set.
    setAttribute(Qt::WA_WindowPropagation);
    addTitle(text("设置手势映射"), 23);
    auto &layout = body();
    layout.addWidget(SettingsStyle::label(text("选择一个手势，再为它安排一个动作。"), 12, Tone::secondary));
    layout.addWidget(form());
    error_ = WrappingText::errorLine();
    GesturePageKit::setIdentifier(error_, QStringLiteral("mappingEditor.error"));
    foot().addWidget(error_);
    buttons();
    update();
}

QWidget *MappingEditor::form() {
    QBoxLayout *rows = nullptr;
    QWidget *content = SettingsStyle::stack(Qt::Vertical, 12, 12, &rows);
    // The values are "3", "4" and "5", digits only, so std::stoi below can parse whichever one
    // comes back.
    Choices fingers;
    for (int n = 3; n <= 5; ++n)
        fingers.push_back({std::to_string(n), std::to_string(n) + " 指"});
    fingers_ = new BoundCombo(
        text("手指数"), fingers,
        {[this] { return std::to_string(mapping_.gesture.fingers); },
         [this](const std::string &n) { change([&](Mapping &m) { m.gesture.fingers = std::stoi(n); }); }});
    GesturePageKit::setIdentifier(fingers_, QStringLiteral("mappingEditor.fingers"));
    rows->addWidget(row("手指数", fingers_));
    Choices motions;
    for (const auto motion : Trelkit::Motion::allCases())
        motions.push_back({std::string(motion.rawValue()), std::string(motion.title())});
    motion_ = new BoundCombo(
        text("手势"), motions,
        {[this] { return std::string(mapping_.gesture.motion.rawValue()); },
         [this](const std::string &raw) {
             // Dereferenced without a check: the raw value comes from the choices above, built
             // from allCases(). A choice that fromRawValue() does not know must not be added
             // there.
             change([&](Mapping &m) { m.gesture.motion = *Trelkit::Motion::fromRawValue(raw); });
         }});
    GesturePageKit::setIdentifier(motion_, QStringLiteral("mappingEditor.motion"));
    rows->addWidget(row("手势", motion_));
    auto *modifierRow = new QHBoxLayout;
    modifierRow->addWidget(SettingsStyle::label(text("修饰键"), 13));
    for (const auto &modifier : modifierTable()) {
        auto *toggle = new ToggleButton(QString::fromUtf8(modifier.glyph));
        GesturePageKit::setIdentifier(toggle, QStringLiteral("mappingEditor.modifier.") +
                                                  QString::fromLatin1(modifier.name));
        connect(toggle, &QPushButton::toggled, this, [this, bit = modifier.bit](bool on) {
            // Changes one bit and leaves the others: with 0x140000 held, turning ⌃ off gives
            // 0x140000 & ~0x40000 = 0x100000. These modifiers belong to the gesture;
            // `keyModifiers` belongs to the recorded shortcut.
            change([&](Mapping &m) { m.modifiers = on ? (m.modifiers | bit) : (m.modifiers & ~bit); });
        });
        modifiers_.push_back(toggle);
        modifierRow->addWidget(toggle);
    }
    modifierRow->addStretch();
    rows->addLayout(modifierRow);
    picker_ = new ActionPicker(
        {[this] { return mapping_.action; },
         [this](const Domvel::Action &action) { change([&](Mapping &m) { m.action = action; }); }});
    GesturePageKit::setIdentifier(picker_, QStringLiteral("mappingEditor.action"));
    rows->addWidget(row(ActionPicker::title, picker_));
    parameters_ = new ActionParameters(
        desktop_,
        {orEmpty({[this] { return mapping_.resource; },
                  [this](const auto &value) { change([&](Mapping &m) { m.resource = value; }); }}),
         orEmpty({[this] { return mapping_.applicationBundleID; },
                  [this](const auto &value) { change([&](Mapping &m) { m.applicationBundleID = value; }); }}),
         orFalse({[this] { return mapping_.hideOnRepeat; },
                  [this](const auto &value) { change([&](Mapping &m) { m.hideOnRepeat = value; }); }})});
    rows->addWidget(parameters_);
    // A recording writes the code, then the flags, then the label, and each write runs update().
    // The recorder has stopped recording by then, so its refresh() shows the bound label: the old
    // one after the first two writes, the new one after the last.
    recorder_ = new GestureShortcutRecorder(
        {[this] { return mapping_.keyLabel; },
         [this](const std::string &label) { change([&](Mapping &m) { m.keyLabel = label; }); }},
        {[this] { return mapping_.keyCode; },
         [this](const std::uint16_t &code) { change([&](Mapping &m) { m.keyCode = code; }); }},
        {[this] { return mapping_.keyModifiers; },
         [this](const std::uint64_t &flags) { change([&](Mapping &m) { m.keyModifiers = flags; }); }});
    GesturePageKit::setIdentifier(&recorder_->button(), QStringLiteral("mappingEditor.recorder"));
    rows->addWidget(recorder_);
    recorderNote_ = noteCaption("点击后按下组合键；Esc 取消录制。");
    rows->addWidget(recorderNote_);
    // Every edit stores the text, an emptied field included: the note becomes empty, not absent.
    note_ = new BoundLineEdit(
        text("备注"), {[this] { return mapping_.note.value_or(std::string()); },
                       [this](const std::string &note) { change([&](Mapping &m) { m.note = note; }); }});
    note_->setAccessibleName(text("备注"));
    GesturePageKit::setIdentifier(note_, QStringLiteral("mappingEditor.note"));
    rows->addWidget(row("备注", note_));
    // An absent `showCursor` reads as off; using the switch stores an explicit true or false.
    cursor_ = new BoundSwitch(text("执行后高亮光标"),
                              {[this] { return mapping_.showCursor.value_or(false); },
                               [this](const bool &on) { change([&](Mapping &m) { m.showCursor = on; }); }});
    GesturePageKit::setIdentifier(cursor_, QStringLiteral("mappingEditor.cursor"));
    rows->addWidget(row("执行后高亮光标", cursor_));
    finderNote_ = noteCaption("切换桌面文件显示会重新启动访达。");
    rows->addWidget(finderNote_);
    unassignedNote_ = noteCaption("原图轨迹尚未指定；请选择明确的手势后再启用。");
    rows->addWidget(unassignedNote_);
    rows->addStretch();
    // One height whatever the action asks for, so the sheet never changes size under the pointer
    // while the user picks an action; rows that do not fit scroll inside.
    auto *form = SettingsStyle::scrollPage(content);
    form->setFixedHeight(formHeight);
    return form;
}

// Whether there is a delete button is settled once, when the sheet is built; for a mapping the
// store does not hold, `delete_` stays null.
QWidget *MappingEditor::buttons() {
    save_ = new Ombrisk::NativeSoftButton(text(saveTitle), SettingsStyle::accent(*this));
    GesturePageKit::setIdentifier(save_, QStringLiteral("mappingEditor.save"));
    connect(save_, &QAbstractButton::clicked, this, &MappingEditor::save);
    if (!stored(store_, mapping_.id))
        return buttonRow({}, save_);
    delete_ = new QPushButton(text(deleteTitle));
    GesturePageKit::setIdentifier(delete_, QStringLiteral("mappingEditor.delete"));
    SettingsStyle::destructive(*delete_);
    connect(delete_, &QPushButton::clicked, this, &MappingEditor::remove);
    return buttonRow({delete_}, save_);
}

QPushButton *MappingEditor::deleteButton() const {
    return delete_;
}

// Finds the toggle by its shown text, so that text must stay the table's glyph; a glyph outside
// the table gives null.
QPushButton *MappingEditor::modifierButton(const char *glyph) const {
    for (auto *b : modifiers_)
        if (b->text() == QString::fromUtf8(glyph))
            return b;
    return nullptr;
}

std::optional<QString> MappingEditor::error() const {
    // isHidden() and not isVisible(): a child of a sheet that is not on screen is never visible,
    // yet its error may be set.
    if (error_->isHidden())
        return std::nullopt;
    return error_->source();
}

void MappingEditor::change(const std::function<void(Mapping &)> &edit) {
    edit(mapping_);
    update();
}

// Works from `mapping_` alone, without knowing which field changed, so a control added to the form
// needs its refresh here too.
void MappingEditor::update() {
    const auto action = mapping_.action;
    const bool shortcut = action == Domvel::Action::shortcut;
    // Must come before the recorder's refresh() below. Hiding a recorder that is on screen ends
    // its recording through hideEvent(), and refresh() skips one still recording, so the reverse
    // order would leave the recording prompt as its title.
    recorder_->setVisible(shortcut);
    recorderNote_->setVisible(shortcut);
    finderNote_->setVisible(action == Domvel::Action::showDesktopFiles ||
                            action == Domvel::Action::hideDesktopFiles);
    unassignedNote_->setVisible(mapping_.gesture.motion == Trelkit::Motion::unassigned);
    parameters_->setAction(action);
    for (std::size_t i = 0; i < modifiers_.size(); ++i) {
        // setChecked() emits toggled when the state changes, which would lead back through
        // change() into update() while this loop is still running.
        const QSignalBlocker quiet(modifiers_[i]);
        modifiers_[i]->setChecked((mapping_.modifiers & modifierTable()[i].bit) != 0);
    }
    fingers_->refresh();
    motion_->refresh();
    picker_->refresh();
    parameters_->refresh();
    recorder_->refresh();
    note_->refresh();
    cursor_->refresh();
}

void MappingEditor::showError(const QString &message) {
    error_->setShownText(ShownText::line(message, Base::Text::shownMessageLimit));
    error_->setVisible(true);
}

// The first check that fails shows its message and leaves the sheet open; only a successful
// upsert() reaches accept().
void MappingEditor::save() {
    // The label tells whether a shortcut was recorded. The key code cannot, as 0 is a real key on
    // macOS.
    if (mapping_.action == Domvel::Action::shortcut && mapping_.keyLabel.empty())
        return showError(text(shortcutMissing));
    if (const auto message = mapping_.action.validationError(mapping_.resource, mapping_.applicationBundleID))
        return showError(text(*message));
    if (store_.upsert(mapping_)) {
        accept();
        return;
    }
    // A store that took the mapping but could not write it says so itself; anything else is a clash.
    const auto &storeError = store_.error();
    // For example, a new mapping that upsert() refused and left out of the list gets the conflict
    // text, even if the store still carries an error from before.
    showError(text(storeError && stored(store_, mapping_.id) ? *storeError : std::string(conflict)));
}

// Filters a copy of the list and hands the whole of it back through setMappings(). An id that the
// list does not hold removes nothing, and the sheet still closes.
void MappingEditor::remove() {
    auto all = store_.mappings();
    std::erase_if(all, [this](const Mapping &m) { return m.id == mapping_.id; });
    store_.setMappings(std::move(all));
    accept();
}

} // namespace Tavrin
