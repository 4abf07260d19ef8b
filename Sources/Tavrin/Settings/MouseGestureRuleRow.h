#pragma once

#include "Sorvik/MouseGestureRule.h"

#include <QWidget>

class QPushButton;

namespace Tavrin {

class BoundSwitch;
class MouseGestureStore;

// One rule of the mouse-gesture list, drawn as a card from the row's copy of the rule: the trigger's
// picture, name, summary and note, its switch (saving the copy with the new flag), "编辑" and "删除".
class MouseGestureRuleRow : public QWidget {
    Q_OBJECT

public:
    MouseGestureRuleRow(MouseGestureStore &model, Sorvik::MouseGestureRule rule, QWidget *parent = nullptr);

    // "⌘右键 · ↓ → → 打开新标签": modifiers, button, trigger and action.
    static QString summary(const Sorvik::MouseGestureRule &rule);

    const Sorvik::MouseGestureRule &rule() const { return rule_; }
    BoundSwitch &enableSwitch() { return *switch_; }
    QPushButton &editButton() { return *edit_; }
    QPushButton &deleteButton() { return *delete_; }

private:
    MouseGestureStore &model_;
    Sorvik::MouseGestureRule rule_;
    BoundSwitch *switch_ = nullptr;
    QPushButton *edit_ = nullptr;
    QPushButton *delete_ = nullptr;
};

} // namespace Tavrin
