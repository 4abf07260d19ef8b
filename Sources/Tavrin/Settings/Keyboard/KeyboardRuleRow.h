#pragma once

#include "LunketCore/MappingRule.h"
#include "Tavrin/Settings/Kit/WrappingText.h"

#include <QWidget>

class QLabel;
class QPushButton;

namespace Tavrin {

class AppModel;
class BoundSwitch;

// One rule of the keyboard page's list, drawn as a card: name, trigger → action summary and the
// note, the rule's switch ("启用 " and the name, hidden), "编辑" and "删除" (no confirmation).
// `show` updates it in place from the rule the model now holds.
class KeyboardRuleRow : public QWidget {
    Q_OBJECT

public:
    KeyboardRuleRow(AppModel &model, const LunketCore::MappingRule &rule, QWidget *parent = nullptr);

    void present(const LunketCore::MappingRule &rule);
    const LunketCore::MappingRule &rule() const { return rule_; }
    BoundSwitch &enabledSwitch() { return *enabled_; }
    QPushButton &editButton() { return *edit_; }
    QPushButton &deleteButton() { return *delete_; }
    QString summary() const;

private:
    AppModel &model_;
    LunketCore::MappingRule rule_;
    WrappingText *name_;
    WrappingText *summary_;
    WrappingText *note_;
    BoundSwitch *enabled_;
    QPushButton *edit_;
    QPushButton *delete_;
};

} // namespace Tavrin
