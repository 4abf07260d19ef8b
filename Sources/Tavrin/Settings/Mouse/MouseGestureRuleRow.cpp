/*
 * Shows one gesture rule as a card and sends its edits to the store. The row works from rule_, its
 * own copy: the switch saves a changed copy, the edit button gives the copy to the store as the
 * rule being edited, and the delete button removes the rule by id. None of these alters rule_; a
 * new state arrives through present, which replaces the copy and then updates the widgets from it.
 * The constructor ends with the same call, so first display and later updates share one path.
 */
#include "Tavrin/Settings/Mouse/MouseGestureRuleRow.h"

#include "Sorvik/ModifierLabel.h"
#include "Tavrin/Pointer/MouseGestureStore.h"
#include "Tavrin/Settings/Kit/BoundSwitch.h"
#include "Tavrin/Settings/Kit/Card.h"
#include "Tavrin/Settings/Kit/GesturePageKit.h"
#include "Tavrin/Settings/Kit/SettingsStyle.h"
#include "Tavrin/Settings/Kit/WrappingText.h"
#include "Tavrin/Settings/Mouse/MousePatternPreview.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace Tavrin {

using SettingsStyle::text;
using SettingsStyle::Tone;

QString MouseGestureRuleRow::summary(const Sorvik::MouseGestureRule &rule) {
    std::string action;
    // The text stays empty for other actions and for a shortcut without symbols. In both cases the
    // action's title is used further down.
    if (rule.action == Domvel::Action::shortcut)
        for (const auto &glyph : rule.shortcut.symbols())
            action += glyph;
    // A recorded stroke takes precedence over the pattern, whose symbol is then not shown.
    const QString trigger =
        rule.recordedStroke ? text("已录制轨迹") : QString::fromStdString(rule.pattern.symbol());
    return QString::fromStdString(Sorvik::modifierLabel(rule.modifiers)) +
           text(std::string(rule.button.title())) + QStringLiteral(" · ") + trigger + QStringLiteral(" → ") +
           (action.empty() ? text(std::string(rule.action.title())) : QString::fromStdString(action));
}

MouseGestureRuleRow::MouseGestureRuleRow(MouseGestureStore &model, Sorvik::MouseGestureRule rule,
                                         QWidget *parent)
    : QWidget(parent), model_(model), rule_(std::move(rule)) {
    QBoxLayout *row = nullptr;
    QWidget *content = SettingsStyle::stack(Qt::Horizontal, 15, 16, &row);
    preview_ = new MousePatternPreview(rule_.pattern, rule_.recordedStroke);
    preview_->setFixedSize(64, 54);
    GesturePageKit::setIdentifier(preview_, QStringLiteral("mouseGesture.rule.preview"));
    row->addWidget(preview_);
    QBoxLayout *texts = nullptr;
    QWidget *column = SettingsStyle::stack(Qt::Vertical, 0, 5, &texts);
    name_ = new WrappingText(13, Tone::primary, 600);
    GesturePageKit::setIdentifier(name_, QStringLiteral("mouseGesture.rule.name"));
    texts->addWidget(name_);
    summary_ = new WrappingText(11, Tone::secondary);
    GesturePageKit::setIdentifier(summary_, QStringLiteral("mouseGesture.rule.summary"));
    texts->addWidget(summary_);
    note_ = WrappingText::note(11);
    GesturePageKit::setIdentifier(note_, QStringLiteral("mouseGesture.rule.note"));
    texts->addWidget(note_);
    // The texts take the room the controls leave and wrap within it.
    row->addWidget(column, 1);
    // The getter reads rule_, not the store, so the switch shows a saved flag once present has
    // brought in the updated rule.
    switch_ = new BoundSwitch(QString(), {[this] { return rule_.enabled; },
                                          [this](const bool &on) {
                                              // The whole rule is saved, not just the flag, so the
                                              // other fields go back as this row last received
                                              // them.
                                              auto changed = rule_;
                                              changed.enabled = on;
                                              model_.save(changed);
                                          }});
    GesturePageKit::setIdentifier(switch_, QStringLiteral("mouseGesture.rule.enabled"));
    row->addWidget(switch_);
    edit_ = new QPushButton(text("编辑"));
    GesturePageKit::setIdentifier(edit_, QStringLiteral("mouseGesture.rule.edit"));
    connect(edit_, &QPushButton::clicked, this, [this] { model_.setEditing(rule_); });
    row->addWidget(edit_);
    delete_ = new QPushButton(text("删除"));
    GesturePageKit::setIdentifier(delete_, QStringLiteral("mouseGesture.rule.delete"));
    SettingsStyle::destructive(*delete_);
    connect(delete_, &QPushButton::clicked, this, [this] {
        // The id is copied out and captured by value, so the change to the configuration does not
        // read from this row, which the list may drop once its rule is gone. If no rule has the
        // id, nothing is erased.
        const auto id = rule_.id;
        model_.commit([id](auto &configuration) {
            std::erase_if(configuration.rules, [id](const auto &r) { return r.id == id; });
        });
    });
    row->addWidget(delete_);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(card(content));
    present(rule_);
}

// rule_ has to be replaced first: the summary is made from it, and the refresh of the switch at
// the end reads its flag through the getter.
void MouseGestureRuleRow::present(const Sorvik::MouseGestureRule &rule) {
    rule_ = rule;
    preview_->setTrigger(rule_.pattern, rule_.recordedStroke);
    const auto name = ShownText::line(text(rule_.name));
    name_->setShownText(name);
    summary_->setShownText(ShownText::line(summary(rule_)));
    note_->setNote(rule_.note);
    // A hidden widget takes no room in the layout, so a rule without a note leaves no gap.
    note_->setVisible(!rule_.note.empty());
    // The switch was made with an empty label, so its accessible name is built from the rule's
    // name. This tells the switches of different rows apart, and it is set again here because the
    // name may have changed.
    switch_->setAccessibleName(name.after(text("启用 ")).text());
    switch_->refresh();
}

} // namespace Tavrin
