#pragma once

#include "Sorvik/MouseGestureRule.h"
#include "Tavrin/Settings/Kit/WrappingText.h"

#include <QWidget>

class QLabel;
class QPushButton;

namespace Tavrin {

class BoundSwitch;
class MousePatternPreview;
class MouseGestureStore;

// One rule of the mouse-gesture list, drawn as a card from the row's copy of the rule: the trigger's
// picture, name, summary and note, its switch (saving the copy with the new flag), "编辑" and "删除".
// `present` updates it in place from the rule the model now holds.
class MouseGestureRuleRow : public QWidget {
    Q_OBJECT

public:
    MouseGestureRuleRow(MouseGestureStore &model, Sorvik::MouseGestureRule rule, QWidget *parent = nullptr);

    // "⌘右键 · ↓ → → 打开新标签": modifiers, button, trigger and action.
    static QString summary(const Sorvik::MouseGestureRule &rule);

    void present(const Sorvik::MouseGestureRule &rule);
    const Sorvik::MouseGestureRule &rule() const { return rule_; }
    BoundSwitch &enableSwitch() { return *switch_; }
    QPushButton &editButton() { return *edit_; }
    QPushButton &deleteButton() { return *delete_; }

private:
    MouseGestureStore &model_;
    Sorvik::MouseGestureRule rule_;
    MousePatternPreview *preview_ = nullptr;
    WrappingText *name_ = nullptr;
    WrappingText *summary_ = nullptr;
    WrappingText *note_ = nullptr;
    BoundSwitch *switch_ = nullptr;
    QPushButton *edit_ = nullptr;
    QPushButton *delete_ = nullptr;
};

} // namespace Tavrin
