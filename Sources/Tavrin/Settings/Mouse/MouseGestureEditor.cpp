/*
 * Builds a sheet whose fields read and write one working copy of a rule, `rule_`. A field's setter
 * goes through `change`, which edits the copy and calls `update` to bring the whole sheet in line
 * with it; signals from the store call `update` too. The trigger comes from a second sheet opened
 * by `record`, whose callback writes into the same copy. Nothing reaches the store before `save`,
 * which needs a trigger and closes the sheet only when the store accepts the rule.
 */
#include "Tavrin/Settings/Mouse/MouseGestureEditor.h"

#include "Base/Text.h"
#include "Ombrisk/Widgets/NativeSoftButton.h"
#include "Sorvik/ModifierLabel.h"
#include "Tavrin/Pointer/MouseGestureStore.h"
#include "Tavrin/Settings/Kit/BoundCombo.h"
#include "Tavrin/Settings/Kit/BoundLineEdit.h"
#include "Tavrin/Settings/Kit/BoundSwitch.h"
#include "Tavrin/Settings/Kit/BoundTextEdit.h"
#include "Tavrin/Settings/Kit/GesturePageKit.h"
#include "Tavrin/Settings/Kit/OptionalBindings.h"
#include "Tavrin/Settings/Kit/SettingsStyle.h"
#include "Tavrin/Settings/Kit/Symbols.h"
#include "Tavrin/Settings/Kit/Theme.h"
#include "Tavrin/Settings/Kit/WrappingText.h"
#include "Tavrin/Settings/Mouse/MouseGestureExamplesButton.h"
#include "Tavrin/Settings/Mouse/MouseGesturePractice.h"
#include "Tavrin/Settings/Mouse/MousePatternPreview.h"
#include "Tavrin/Settings/Rules/ActionParameters.h"
#include "Tavrin/Settings/Rules/ActionPicker.h"
#include "Tavrin/Settings/Rules/KeyboardShortcutRecorder.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace Tavrin {

using SettingsStyle::text;
using SettingsStyle::Tone;
using Sorvik::MouseGestureRule;

MouseGestureEditor::MouseGestureEditor(Platform::Desktop &desktop, MouseGestureStore &model,
                                       MouseGestureRule rule, QWidget *parent)
    : SettingsSheet(parent, {width, 28, 18}, GesturePageKit::accent()), desktop_(desktop), model_(model),
      rule_(std::move(rule)) {
    // The sheet is a window of its own, and a window takes its parent's palette and font only with
    // this attribute.
    setAttribute(Qt::WA_WindowPropagation);
    GesturePageKit::takeAccent(*this, GesturePageKit::accent());
    addTitle(text(title), 24);
    auto *layout = &body();
    // The pattern for the fields below: a getter that reads `rule_` and a setter that goes through
    // `change`. A field bound straight to `rule_` would leave the rest of the sheet showing the
    // old state.
    name_ = new BoundLineEdit(text("手势名称"),
                              {[this] { return rule_.name; },
                               [this](const std::string &v) { change([&](auto &r) { r.name = v; }); }});
    GesturePageKit::setIdentifier(name_, QStringLiteral("mouseGesture.editor.name"));
    layout->addWidget(name_);
    // The entry for all applications comes first, then the configured ones. The list is made once:
    // `update` refreshes the combo but does not rebuild its choices, so an application added to
    // the store while the sheet is open is not added here.
    Choices scopes{{MouseGestureStore::allApplications, MouseGestureStore::allApplicationsName}};
    for (const auto &app : model_.configuration().apps)
        scopes.push_back({app.id, app.name});
    scope_ = new BoundCombo(text("生效范围"), scopes,
                            {[this] { return rule_.bundleID; },
                             [this](const std::string &id) { change([&](auto &r) { r.bundleID = id; }); }});
    GesturePageKit::setIdentifier(scope_, QStringLiteral("mouseGesture.editor.scope"));
    auto *scopeRow = new QHBoxLayout;
    scopeRow->addWidget(SettingsStyle::label(text("生效范围"), 13));
    scopeRow->addWidget(scope_, 1);
    layout->addLayout(scopeRow);
    layout->addWidget(triggerRow());
    picker_ = new ActionPicker({[this] { return rule_.action; },
                                [this](const Domvel::Action &a) { change([&](auto &r) { r.action = a; }); }});
    GesturePageKit::setIdentifier(picker_, QStringLiteral("mouseGesture.editor.action"));
    auto *pickerRow = new QHBoxLayout;
    pickerRow->addWidget(SettingsStyle::label(text(ActionPicker::title), 13));
    pickerRow->addWidget(picker_, 1);
    layout->addLayout(pickerRow);
    closeTabNote_ =
        SettingsStyle::label(text("发送 ⌘W，关闭目标应用的当前标签或窗口。"), 10, Tone::secondary);
    layout->addWidget(closeTabNote_);
    shortcut_ = new KeyboardShortcutRecorder(
        {[this] { return rule_.shortcut; },
         [this](const LunketCore::Shortcut &s) { change([&](auto &r) { r.shortcut = s; }); }},
        text("录制鼠标手势快捷键"), desktop_.localMonitors());
    shortcut_->setFixedHeight(44);
    layout->addWidget(shortcut_);
    parameters_ = new ActionParameters(
        desktop_, {{[this] { return rule_.resource; },
                    [this](const std::string &v) { change([&](auto &r) { r.resource = v; }); }},
                   orEmpty({[this] { return rule_.applicationBundleID; },
                            [this](const auto &v) { change([&](auto &r) { r.applicationBundleID = v; }); }}),
                   orFalse({[this] { return rule_.hideOnRepeat; },
                            [this](const auto &v) { change([&](auto &r) { r.hideOnRepeat = v; }); }})});
    layout->addWidget(parameters_);
    note_ = new BoundTextEdit(text("备注：用途与适用条件"), 2, 4,
                              {[this] { return rule_.note; },
                               [this](const std::string &v) { change([&](auto &r) { r.note = v; }); }});
    GesturePageKit::setIdentifier(note_, QStringLiteral("mouseGesture.editor.note"));
    layout->addWidget(note_);
    error_ = WrappingText::errorLine();
    GesturePageKit::setIdentifier(error_, QStringLiteral("mouseGesture.editor.error"));
    foot().addWidget(error_);
    buttons();
    // Connected only now because `update` dereferences the widgets made above, including those
    // from `triggerRow` and `buttons`. The direct call that follows gives the sheet its first
    // state: which rows are shown, the headline and whether saving is enabled.
    connect(&model_, &MouseGestureStore::errorChanged, this, &MouseGestureEditor::update);
    connect(&model_, &MouseGestureStore::configurationChanged, this, &MouseGestureEditor::update);
    update();
}

// Makes the tile with the drawn trigger and, beside it, the texts and the recording button.
// Preview and placeholder share the tile and `update` shows one of them at a time; the tile's
// fixed size keeps the texts from moving when they swap.
QWidget *MouseGestureEditor::triggerRow() {
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(18);
    tile_ = new QWidget;
    tile_->setObjectName(QStringLiteral("triggerTile"));
    tile_->setFixedSize(100, 90);
    tile_->setAttribute(Qt::WA_StyledBackground);
    const QColor accent = SettingsStyle::accent(*this);
    // Selected by object name, so the tinted background and the rounded corners stay on the tile
    // and are not taken by the widgets inside it.
    tile_->setStyleSheet(QStringLiteral("#triggerTile { background: %1; border-radius: 12px; }")
                             .arg(Theme::css(accent, 0.05)));
    auto *tileLayout = new QVBoxLayout(tile_);
    tileLayout->setContentsMargins(0, 0, 0, 0);
    preview_ = new MousePatternPreview(rule_.pattern, rule_.recordedStroke);
    // The tile's style sheet keeps the sheet's palette from its children: the preview is given it.
    GesturePageKit::takeAccent(*preview_, accent);
    GesturePageKit::setIdentifier(preview_, QStringLiteral("mouseGesture.editor.preview"));
    tileLayout->addWidget(preview_);
    placeholder_ = SettingsStyle::label(symbol("cursorarrow.motionlines"), 30);
    decorative(*placeholder_);
    SettingsStyle::style(*placeholder_, 30, SettingsStyle::Tone::primary, 400,
                         QStringLiteral(" color: %1;").arg(accent.name()));
    placeholder_->setAlignment(Qt::AlignCenter);
    tileLayout->addWidget(placeholder_);
    layout->addWidget(tile_);
    QBoxLayout *column = nullptr;
    QWidget *texts = SettingsStyle::stack(Qt::Vertical, 0, 8, &column);
    headline_ = SettingsStyle::label(QString(), 13, Tone::primary, 600);
    caption_ = SettingsStyle::label(QString(), 10, Tone::secondary);
    GesturePageKit::setIdentifier(headline_, QStringLiteral("mouseGesture.editor.headline"));
    GesturePageKit::setIdentifier(caption_, QStringLiteral("mouseGesture.editor.caption"));
    column->addWidget(headline_);
    column->addWidget(caption_);
    auto *buttons = new QHBoxLayout;
    // The title is only a start: `update` changes it to the one for recording again once there is
    // a trigger.
    record_ = new Ombrisk::NativeSoftButton(text(recordTitle), accent);
    GesturePageKit::setIdentifier(record_, QStringLiteral("mouseGesture.editor.record"));
    connect(record_, &QAbstractButton::clicked, this, &MouseGestureEditor::record);
    buttons->addWidget(record_);
    buttons->addWidget(new MouseGestureExamplesButton);
    buttons->addStretch();
    column->addLayout(buttons);
    layout->addWidget(texts, 1);
    return row;
}

QWidget *MouseGestureEditor::buttons() {
    enabled_ = new BoundSwitch(text("启用此手势"),
                               {[this] { return rule_.enabled; },
                                [this](const bool &on) { change([&](auto &r) { r.enabled = on; }); }});
    GesturePageKit::setIdentifier(enabled_, QStringLiteral("mouseGesture.editor.enabled"));
    save_ = new Ombrisk::NativeSoftButton(text(saveTitle), SettingsStyle::accent(*this));
    GesturePageKit::setIdentifier(save_, QStringLiteral("mouseGesture.editor.save"));
    connect(save_, &QAbstractButton::clicked, this, &MouseGestureEditor::save);
    return buttonRow({SettingsStyle::label(text("启用此手势"), 13), enabled_}, save_);
}

// Looked up by id in the store's present configuration, not remembered from when the sheet opened.
// The answer can therefore change while the sheet is up, for instance if the rule is removed from
// the store.
bool MouseGestureEditor::isNew() const {
    const auto &rules = model_.configuration().rules;
    return std::none_of(rules.begin(), rules.end(), [this](const auto &r) { return r.id == rule_.id; });
}

// A rule the store already holds counts as having a trigger, even one with a pattern and no
// recorded stroke. A new rule gets one only through the recording callback.
bool MouseGestureEditor::hasTrigger() const {
    return recordedThisSession_ || !isNew();
}

void MouseGestureEditor::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    // A new rule has no trigger yet: its recording sheet opens at once, once per appearance.
    if (!opened_ && isNew())
        QTimer::singleShot(0, this, [this] {
            if (isVisible())
                record();
        });
    opened_ = true;
}

void MouseGestureEditor::record() {
    // One recording sheet at a time. The sheet deletes itself on closing and `recording_` is a
    // QPointer, which then turns null by itself and lets the next call through.
    if (recording_)
        return;
    auto *sheet = new MouseGesturePractice(
        model_.configuration().minimumDistance,
        [this](const RecordedMouseGesture &recorded) {
            // Set before `change`, whose `update` asks `hasTrigger`: the other way round, a new
            // rule would still show the placeholder and a disabled save button after its first
            // recording.
            recordedThisSession_ = true;
            // Stroke, button and modifiers go in as one edit, so `update` never shows a new stroke
            // with the old button. The rule's `pattern` is left as it was; the headline prefers
            // the stroke when there is one.
            change([&](auto &r) {
                r.recordedStroke = recorded.stroke;
                r.button = recorded.button;
                r.modifiers = recorded.modifiers;
            });
        },
        &model_.tap(), this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    recording_ = sheet;
    // Returns at once, without waiting for a recording; the result arrives through the callback
    // above.
    sheet->open();
}

void MouseGestureEditor::save() {
    // Must run before `rule_` is copied, so that a note committed here is part of what is saved.
    note_->commit();
    if (!hasTrigger())
        return;
    // The fallback name goes into a copy: if the store refuses the rule, `rule_` and the name
    // field stay blank instead of showing a name the user did not type.
    MouseGestureRule saved = rule_;
    if (Base::Text::isBlank(saved.name))
        saved.name = text(std::string(saved.action.title())).toStdString();
    if (model_.save(saved))
        accept();
    else
        update();
}

// Refreshes everything and not just the edited field, since one value can decide what others show:
// choosing another action, for example, shows or hides the shortcut recorder.
void MouseGestureEditor::change(const std::function<void(MouseGestureRule &)> &edit) {
    edit(rule_);
    update();
}

// Hides QWidget::update, so a plain `update()` in this class syncs the fields and does not
// schedule a repaint. It reads `rule_` and never reloads it from the store, so unsaved edits
// survive a configuration change.
void MouseGestureEditor::update() {
    const bool trigger = hasTrigger();
    preview_->setVisible(trigger);
    placeholder_->setVisible(!trigger);
    preview_->setTrigger(rule_.pattern, rule_.recordedStroke);
    // Three cases: no trigger yet, a recorded stroke, or a rule with only a pattern, which is
    // named by its title and symbol.
    if (!trigger)
        headline_->setText(text(noTrigger));
    else if (rule_.recordedStroke)
        headline_->setText(text(recordedTrigger));
    else
        headline_->setText(text(std::string(rule_.pattern.title())) + QStringLiteral(" · ") +
                           QString::fromStdString(rule_.pattern.symbol()));
    // The held modifiers come first, directly followed by the button's title, then the hint about
    // the starting point.
    caption_->setText(trigger ? QString::fromStdString(Sorvik::modifierLabel(rule_.modifiers)) +
                                    text(std::string(rule_.button.title())) + QStringLiteral(" · ") +
                                    text("红点为起点")
                              : text(triggerHint));
    record_->setText(text(trigger ? rerecordTitle : recordTitle));
    save_->setEnabled(trigger);
    closeTabNote_->setVisible(rule_.action == Domvel::Action::closeTab);
    shortcut_->setVisible(rule_.action == Domvel::Action::shortcut);
    parameters_->setAction(rule_.action);
    // The message belongs to the store, not to this sheet. Without one the line is emptied as well
    // as hidden, so no old message is left in it.
    const auto &error = model_.error();
    error_->setShownText(ShownText::message(error.value_or(std::string())));
    error_->setVisible(error.has_value());
    // Last, the bound fields are refreshed, which brings in values that changed without being
    // typed into them.
    name_->refresh();
    scope_->refresh();
    picker_->refresh();
    shortcut_->refresh();
    parameters_->refresh();
    note_->refresh();
    enabled_->refresh();
}

} // namespace Tavrin
