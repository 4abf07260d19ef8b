/*
 * Edits a private copy of one mapping rule in a sheet and gives it to the model only on saving.
 * The controls read and write that copy through bindings, and their writes pass through change(),
 * which edits the copy, drops an old refusal and calls update(). From there update() refreshes the
 * controls, picks the status text and decides whether saving is possible. The note is the
 * exception: it is committed by save(), which validates again before calling the model. Ending the
 * sheet in any way clears the model's editing state.
 */
#include "Tavrin/Settings/Keyboard/RuleEditor.h"

#include "Base/Text.h"
#include "Platform/AccessibilityProperties.h"
#include "Platform/Desktop.h"
#include "Tavrin/Keyboard/AppModel.h"
#include "Tavrin/Settings/Kit/BoundCombo.h"
#include "Tavrin/Settings/Kit/BoundLineEdit.h"
#include "Tavrin/Settings/Kit/BoundSegmentedControl.h"
#include "Tavrin/Settings/Kit/BoundSwitch.h"
#include "Tavrin/Settings/Kit/BoundTextEdit.h"
#include "Tavrin/Settings/Kit/GesturePageKit.h"
#include "Tavrin/Settings/Kit/OptionalBindings.h"
#include "Tavrin/Settings/Kit/SettingsStyle.h"
#include "Tavrin/Settings/Kit/SolidButton.h"
#include "Tavrin/Settings/Kit/Symbols.h"
#include "Tavrin/Settings/Kit/Theme.h"
#include "Tavrin/Settings/Rules/ActionParameters.h"
#include "Tavrin/Settings/Rules/ActionPicker.h"
#include "Tavrin/Settings/Rules/KeyboardShortcutRecorder.h"
#include "Tavrin/Settings/Rules/RecorderButton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace Tavrin {

namespace {

using LunketCore::KeyboardTrigger;
using LunketCore::MappingRule;
using SettingsStyle::Tone;

// The 300 milliseconds are only wording here: nothing in this sheet sets the delay, so the text
// must be kept in line with the real timing by hand.
constexpr const char *doublePressNote =
    "只需录制一次输入键。300 毫秒内按两次，中间松开主键。可为同一按键同时建立“按一次”规则；此时单击会等待 "
    "300 毫秒后执行，双击只执行本规则。长按不会重复触发，支持单独录制 Fn。";
constexpr int recorderHeight = 48;
constexpr int recorderWidth = 220;

void identify(QObject *control, std::string_view name) {
    // A string_view need not end in a null character, so its length is passed along with its data.
    GesturePageKit::setIdentifier(control, QStringLiteral("keyboardRule.") +
                                               QString::fromUtf8(name.data(), qsizetype(name.size())));
}

QWidget *column(int spacing, std::initializer_list<QWidget *> children) {
    QBoxLayout *layout = nullptr;
    auto *widget = SettingsStyle::stack(Qt::Vertical, 0, spacing, &layout);
    for (auto *child : children)
        layout->addWidget(child);
    return widget;
}

} // namespace

// The rule is taken by value, so closing the sheet without saving leaves the stored rule as it
// was.
RuleEditor::RuleEditor(Platform::Desktop &desktop, AppModel &model, MappingRule rule, QWidget *parent)
    : SettingsSheet(parent, {width, padding, 24}, GesturePageKit::accent()), desktop_(desktop), model_(model),
      rule_(std::move(rule)) {
    auto *layout = &body();
    // Reads effectiveAction() but writes the action field itself, so the picker shows the action
    // in effect and stores only an explicit choice.
    picker_ = new ActionPicker(
        {[this] { return rule_.effectiveAction(); },
         [this](const Domvel::Action &action) { change([&](auto &r) { r.action = action; }); }});
    auto *pickerRow = new QWidget;
    auto *pickerLine = new QHBoxLayout(pickerRow);
    pickerLine->setContentsMargins(0, 0, 0, 0);
    pickerLine->addWidget(SettingsStyle::label(SettingsStyle::text(ActionPicker::title), 13));
    pickerLine->addWidget(picker_, 1);
    // These fields may be unset in the rule; orEmpty() and orFalse() present that as an empty
    // string or false. applicationBundleID is a parameter of the action, whereas bundleID, set by
    // the scope box below, says where the rule applies.
    parameters_ = new ActionParameters(
        desktop_,
        {orEmpty({[this] { return rule_.resource; },
                  [this](const auto &value) { change([&](auto &r) { r.resource = value; }); }}),
         orEmpty({[this] { return rule_.applicationBundleID; },
                  [this](const auto &value) { change([&](auto &r) { r.applicationBundleID = value; }); }}),
         orFalse({[this] { return rule_.hideOnRepeat; },
                  [this](const auto &value) { change([&](auto &r) { r.hideOnRepeat = value; }); }})});
    name_ = new BoundLineEdit(SettingsStyle::text("例如：删除前一个单词"),
                              {[this] { return rule_.name; },
                               [this](const std::string &name) { change([&](auto &r) { r.name = name; }); }});
    // Titled by the label above it, as the other fields; the example stays its placeholder.
    name_->setAccessibleName(SettingsStyle::text("规则名称"));
    // The choices are collected once, so applications added while the sheet is open do not appear
    // in it.
    Choices scopes{{AppModel::allApplications, AppModel::allApplicationsName}};
    for (const auto &app : model_.configuration().apps)
        scopes.push_back({app.id, app.name});
    // "All applications" is stored as no bundleID, yet the box needs an id for every choice.
    // Choosing allApplications therefore writes nullopt, and the getter turns nullopt back into
    // allApplications; an application's id passes through unchanged.
    scope_ = new BoundCombo(SettingsStyle::text("生效范围"), scopes,
                            {[this] { return rule_.bundleID.value_or(AppModel::allApplications); },
                             [this](const std::string &id) {
                                 change([&](auto &r) {
                                     r.bundleID =
                                         id == AppModel::allApplications ? std::nullopt : std::optional(id);
                                 });
                             }});
    note_ = new BoundTextEdit(SettingsStyle::text("说明这条映射的用途"), 3, 6,
                              {[this] { return rule_.note.value_or(std::string()); },
                               [this](const std::string &note) { change([&](auto &r) { r.note = note; }); }});
    note_->setAccessibleName(SettingsStyle::text("备注 · 用途与适用条件"));
    // The note reaches the rule when it is saved; an edit of it still takes back a refusal shown.
    connect(note_, &QPlainTextEdit::textChanged, this, [this] {
        // Ordinary typing skips the full update(). The refusal is cleared first, so a text change
        // raised by the refresh inside update() would find nothing to do and stop.
        if (refusal_) {
            refusal_.reset();
            update();
        }
    });
    status_ = SettingsStyle::label(QString(), 12);
    status_->setWordWrap(true);
    // Reserves a little height, so that switching between short messages does not shift the
    // layout.
    status_->setMinimumHeight(32);
    status_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    for (const auto &[control, name] : {std::pair<QObject *, const char *>{picker_, "action"},
                                        {name_, "name"},
                                        {scope_, "scope"},
                                        {note_, "note"},
                                        {status_, "status"}})
        identify(control, name);
    // Braced lists are evaluated from left to right, so the builders run in the order shown. The
    // parameters, name, scope and note controls are passed in as they are and must already exist.
    for (QWidget *block :
         {buildHeader(), pickerRow, buildRecorders(), buildTrigger(), static_cast<QWidget *>(parameters_),
          buildField("规则名称", 500, name_), buildField("生效范围", 500, scope_),
          buildField("备注 · 用途与适用条件", 400, note_)})
        layout->addWidget(block);
    // The status line says why "保存规则" waits: it stays with the buttons when the body scrolls.
    foot().addWidget(status_);
    buildButtons();
    // The dialog only keeps a default it is told of while the button is already its child;
    // otherwise it makes the first auto-default button (a trigger segment) the default on show,
    // and Return would press that instead of saving.
    save_->setDefault(true);
    // finished is emitted for both saving and cancelling, so neither path has to clear the editing
    // state itself.
    connect(this, &QDialog::finished, this, [this] { model_.setEditing(std::nullopt); });
    update();
}

QWidget *RuleEditor::buildHeader() {
    auto *header = new QWidget;
    auto *line = new QHBoxLayout(header);
    line->setContentsMargins(0, 0, 0, 0);
    title_ = SettingsStyle::label(QString(), 25, Tone::primary, 600);
    identify(title_, "title");
    line->addWidget(
        column(6, {title_, SettingsStyle::label(SettingsStyle::text("录制触发快捷键，再选择要执行的动作。"),
                                                13, Tone::secondary)}));
    line->addStretch();
    // "command.square", drawn as its glyph.
    auto *symbol = new QLabel(QStringLiteral("⌘"));
    symbol->setStyleSheet(
        QStringLiteral("font-size: 35px; font-weight: 200; color: %1;").arg(Theme::css(Theme::accent())));
    // It only adorns the title: a screen reader would stop on a lone "⌘" before the sheet's title.
    decorative(*symbol);
    line->addWidget(symbol);
    return header;
}

QWidget *RuleEditor::buildRecorders() {
    const auto recorder = [this](Binding<LunketCore::Shortcut> binding, const char *title, const char *name) {
        auto *made = new KeyboardShortcutRecorder(std::move(binding), SettingsStyle::text(title),
                                                  desktop_.localMonitors());
        made->setFixedSize(recorderWidth, recorderHeight);
        // The identifier goes on the recorder's inner button, the part that is clicked, not on the
        // widget around it.
        identify(&made->button(), name);
        return made;
    };
    source_ = recorder({[this] { return rule_.source; },
                        [this](const LunketCore::Shortcut &s) { change([&](auto &r) { r.source = s; }); }},
                       "录制按下的快捷键", "source");
    target_ = recorder({[this] { return rule_.target; },
                        [this](const LunketCore::Shortcut &s) { change([&](auto &r) { r.target = s; }); }},
                       "录制发送的快捷键", "target");
    auto *row = new QWidget;
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(18);
    line->addWidget(column(
        12, {SettingsStyle::label(SettingsStyle::text("① 按下的快捷键"), 12, Tone::secondary), source_}));
    auto *arrow = SettingsStyle::label(QStringLiteral("→"), 17, Tone::secondary);
    // The top margin moves the arrow down past the caption line, towards the recorders it stands
    // between.
    arrow->setContentsMargins(0, 24, 0, 0);
    // Holds the arrow together with the second recorder, so update() can hide both at once when
    // the action sends no shortcut.
    targetColumn_ = new QWidget;
    auto *targetLine = new QHBoxLayout(targetColumn_);
    targetLine->setContentsMargins(0, 0, 0, 0);
    targetLine->setSpacing(18);
    targetLine->addWidget(arrow);
    targetLine->addWidget(column(
        12, {SettingsStyle::label(SettingsStyle::text("② 发送的快捷键"), 12, Tone::secondary), target_}));
    line->addWidget(targetColumn_);
    line->addStretch();
    return row;
}

QWidget *RuleEditor::buildTrigger() {
    Choices choices;
    // Each segment is keyed by the trigger's raw value, which the binding converts back with
    // fromRawValue(). The same raw value finds the segment again below to give it its identifier.
    for (const auto trigger : {KeyboardTrigger::singlePress, KeyboardTrigger::doublePress})
        choices.push_back({std::string(KeyboardTrigger(trigger).rawValue()),
                           std::string(KeyboardTrigger(trigger).title())});
    trigger_ = new BoundSegmentedControl(
        SettingsStyle::text("触发方式"), choices,
        {[this] { return std::string(rule_.effectiveTrigger().rawValue()); },
         [this](const std::string &raw) {
             change([&](auto &r) { r.trigger = KeyboardTrigger::fromRawValue(raw); });
         }});
    for (const auto trigger : {KeyboardTrigger::singlePress, KeyboardTrigger::doublePress})
        identify(trigger_->segment(std::string(KeyboardTrigger(trigger).rawValue())),
                 KeyboardTrigger(trigger).rawValue());
    triggerNote_ = SettingsStyle::label(SettingsStyle::text(doublePressNote), 12, Tone::secondary);
    triggerNote_->setWordWrap(true);
    identify(triggerNote_, "triggerNote");
    return column(8, {trigger_, triggerNote_});
}

QWidget *RuleEditor::buildField(const char *title, int weight, QWidget *field) {
    return column(9, {SettingsStyle::label(SettingsStyle::text(title), 12, Tone::secondary, weight), field});
}

QWidget *RuleEditor::buildButtons() {
    enabled_ = new BoundSwitch(SettingsStyle::text("启用这条规则"),
                               {[this] { return rule_.enabled; },
                                [this](const bool &on) { change([&](auto &r) { r.enabled = on; }); }});
    identify(enabled_, "enabled");
    save_ = new SolidButton(SettingsStyle::text("保存规则"));
    // Set directly because saveIdentifier is used as it stands, while identify() would put its own
    // prefix in front.
    save_->setProperty(Platform::AccessibilityProperties::identifier, QString::fromUtf8(saveIdentifier));
    connect(save_, &QPushButton::clicked, this, &RuleEditor::save);
    return buttonRow({enabled_, SettingsStyle::label(SettingsStyle::text("启用这条规则"), 11)}, save_);
}

// Gives the reason why the rule cannot be saved, or nullopt if it can. Missing recordings are
// reported first, and an empty target matters only when the action sends a shortcut. What is left
// is checked against the rules the model holds at this moment.
std::optional<std::string> RuleEditor::validation() const {
    if (rule_.source.keyLabel().empty())
        return unrecorded;
    const bool sends = rule_.effectiveAction() == Domvel::Action::shortcut;
    if (sends && rule_.target.keyLabel().empty())
        return unrecorded;
    return rule_.validationError(model_.configuration().rules);
}

// The route for edits made through the bindings. A refusal concerned the rule as it was when
// saved, so any edit makes it outdated.
void RuleEditor::change(const std::function<void(MappingRule &)> &edit) {
    edit(rule_);
    refusal_.reset();
    update();
}

// Runs at construction, after edits and after a refused save; it is not connected to the model's
// signals.
void RuleEditor::update() {
    const auto &rules = model_.configuration().rules;
    // Compares ids only, so a stored rule still counts as existing after its other fields have
    // been edited here.
    const bool stored =
        std::any_of(rules.begin(), rules.end(), [&](const auto &r) { return r.id == rule_.id; });
    title_->setText(SettingsStyle::text(stored ? "编辑快捷键" : "新建快捷键"));
    setWindowTitle(title_->text());
    const auto action = rule_.effectiveAction();
    // Hiding the column leaves rule_.target alone, so a recorded shortcut is back when the user
    // returns to the shortcut action.
    targetColumn_->setVisible(action == Domvel::Action::shortcut);
    triggerNote_->setVisible(rule_.effectiveTrigger() == KeyboardTrigger::doublePress);
    parameters_->setAction(action);
    for (auto *recorder : {source_, target_})
        recorder->refresh();
    picker_->refresh();
    trigger_->refresh();
    parameters_->refresh();
    name_->refresh();
    scope_->refresh();
    note_->refresh();
    enabled_->refresh();
    const auto message = validation();
    // A refusal by the model outranks the sheet's own check, and the hint shows only when there is
    // neither.
    const auto shown = refusal_ ? refusal_ : message;
    status_->setText(ShownText::message(shown.value_or(hint)).text());
    if (refusal_)
        SettingsStyle::style(*status_, 12, Tone::error);
    else if (message)
        SettingsStyle::style(*status_, 12, Tone::primary, 400, QStringLiteral(" color: orange;"));
    else
        SettingsStyle::style(*status_, 12, Tone::secondary);
    // Depends on validation alone. After a refusal of a rule that passes the check, the button
    // stays enabled and the user can try again unchanged.
    save_->setEnabled(!message);
}

void RuleEditor::save() {
    // Must come first: the note reaches rule_ only on commit, so text just typed would be missing
    // from the saved copy.
    note_->commit();
    // Checked again because the commit may have changed the rule, and the model's rules may have
    // changed since the button was last enabled.
    if (validation())
        return;
    // The generated name goes into a copy, so the name field stays blank if the model refuses. A
    // blank name with trigger summary "A" and action summary "B" is saved as "A → B".
    auto copy = rule_;
    if (Base::Text::isBlank(copy.name))
        copy.name = copy.triggerSummary() + " → " + copy.actionSummary();
    if (model_.save(copy)) {
        // Emits finished, which clears the model's editing state and makes the page drop its
        // pointer to this sheet.
        accept();
        return;
    }
    // Refused: the sheet stays with every edit, and says why.
    refusal_ = model_.error().value_or(std::string());
    update();
}

} // namespace Tavrin
