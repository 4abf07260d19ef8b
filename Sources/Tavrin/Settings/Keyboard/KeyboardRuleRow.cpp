/*
 * Draws one mapping rule as a card and passes its switch, edit and delete actions to the model.
 * The row works from its own copy of the rule: the constructor builds the controls once, and
 * present() replaces the copy and refreshes what they show. A click changes nothing in the row
 * itself; a new state appears only when present() is called again.
 */
#include "Tavrin/Settings/Keyboard/KeyboardRuleRow.h"

#include "Tavrin/Keyboard/AppModel.h"
#include "Tavrin/Settings/Kit/BoundSwitch.h"
#include "Tavrin/Settings/Kit/Card.h"
#include "Tavrin/Settings/Kit/GesturePageKit.h"
#include "Tavrin/Settings/Kit/SettingsStyle.h"
#include "Tavrin/Settings/Kit/WrappingText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace Tavrin {

using namespace SettingsStyle;

// The model is kept by reference and must outlive the row, while the rule is copied.
KeyboardRuleRow::KeyboardRuleRow(AppModel &model, const LunketCore::MappingRule &rule, QWidget *parent)
    : QWidget(parent), model_(model), rule_(rule), name_(new WrappingText(13, Tone::primary, 500)),
      summary_(new WrappingText(12, Tone::secondary)), note_(WrappingText::note(11)) {
    SettingsStyle::style(*summary_, 12, Tone::secondary, 400, QStringLiteral(" font-family: monospace;"));
    QBoxLayout *texts = nullptr;
    auto *column = stack(Qt::Vertical, 0, 5, &texts);
    for (auto *line : {name_, summary_, note_})
        texts->addWidget(line);
    // The switch shows the stored rule and flips it through the model; the value written is unused.
    enabled_ = new BoundSwitch(
        QString(), {[this] { return rule_.enabled; }, [this](const bool &) { model_.toggle(rule_); }});
    edit_ = new QPushButton(text("编辑"));
    delete_ = new QPushButton(text("删除"));
    destructive(*delete_);
    // The handlers read rule_ when clicked, not when connected, so they pass on the rule last
    // given to present().
    connect(edit_, &QPushButton::clicked, this, [this] { model_.setEditing(rule_); });
    connect(delete_, &QPushButton::clicked, this, [this] { model_.deleteRule(rule_); });
    // Found by the rule's id, which the row keeps for its whole life.
    const QString identifier = QStringLiteral("keyboard.rule.") + QString::fromStdString(rule.id.string());
    for (const auto &[control, part] : {std::pair<QObject *, const char *>{name_, ".name"},
                                        {summary_, ".summary"},
                                        {note_, ".note"},
                                        {enabled_, ".switch"},
                                        {edit_, ".edit"},
                                        {delete_, ".delete"}})
        GesturePageKit::setIdentifier(control, identifier + QLatin1String(part));
    QBoxLayout *line = nullptr;
    auto *content = stack(Qt::Horizontal, 16, 8, &line);
    // The texts take the room the controls leave and wrap within it.
    line->addWidget(column, 1);
    for (QWidget *control :
         {static_cast<QWidget *>(enabled_), static_cast<QWidget *>(edit_), static_cast<QWidget *>(delete_)})
        line->addWidget(control, 0, Qt::AlignVCenter);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(card(content));
    // Comes last because present() writes to the labels and the switch, which must all exist.
    present(rule);
}

// The copy is replaced first, since summary() and the switch's getter both read rule_.
void KeyboardRuleRow::present(const LunketCore::MappingRule &rule) {
    rule_ = rule;
    const auto name = ShownText::line(rule_.name);
    name_->setShownText(name);
    summary_->setShownText(ShownText::line(summary()));
    // A missing note and an empty one are treated alike: the line is hidden and takes no room.
    const bool hasNote = rule_.note && !rule_.note->empty();
    note_->setVisible(hasNote);
    note_->setNote(hasNote ? *rule_.note : std::string());
    enabled_->setAccessibleName(name.after(text("启用 ")).text());
    enabled_->refresh();
}

// A trigger summary "A" and an action summary "B" give "A  →  B", with two spaces on each side of
// the arrow.
QString KeyboardRuleRow::summary() const {
    return text(rule_.triggerSummary()) + QStringLiteral("  →  ") + text(rule_.actionSummary());
}

} // namespace Tavrin
