#pragma once

#include "Tavrin/Settings/Keyboard/RuleEditor.h"
#include "Tavrin/Settings/Kit/ElidedLabel.h"
#include "Tavrin/Settings/Kit/WrappingText.h"
#include "Tavrin/Shell/InputModel.h"

#include <QPointer>
#include <QWidget>

#include <map>
#include <string>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace Platform {
class Desktop;
}

namespace Tavrin {

class BoundSwitch;
class KeyboardRuleRow;
class StatusLine;

// The keyboard page: the module's switch and status, the Caps Lock, switcher and arrow-layer cards,
// and the custom rules of the scope chosen in the sidebar with their search, switches, editing and
// deletion. It holds nothing of its own: everything is redrawn in place from the hub, the keyboard
// model and the switcher model, and the rule editor sheet follows `AppModel::editing`.
class KeyboardPane : public QWidget {
    Q_OBJECT

public:
    static constexpr const char *title = "键盘";
    static constexpr const char *motto = "手留在原处，光标到处跑。";
    static constexpr const char *searchPlaceholder = "搜索名称、快捷键或备注";
    static constexpr const char *emptyText =
        "此范围暂时没有自定义规则。上方方向键层可直接使用；也可以添加原来熟悉的快捷键。";
    static constexpr const char *previewResult = "正在预览 Tavrin 的应用切换面板";

    // `model` is the hub's keyboard model.
    KeyboardPane(Platform::Desktop &desktop, InputModel &input, AppModel &model, QWidget *parent = nullptr);
    ~KeyboardPane() override;

    // The texts of the status line and the switcher's detail, first matching case.
    static std::string statusText(const LunketCore::InputPreferences &preferences, bool listening,
                                  bool trusted);
    static std::string switcherDetail(const LunketCore::InputPreferences &preferences, bool trusted,
                                      const std::optional<std::string> &conflict,
                                      const std::string &lastResult);

    QLineEdit &searchField() { return *search_; }
    QAbstractButton &addButton() { return *add_; }
    QPushButton &previewButton() { return *preview_; }
    // The rows in the list's order.
    std::vector<KeyboardRuleRow *> rows() const;
    QWidget &emptyCard() { return *empty_; }
    QLabel &heading() { return *heading_; }
    WrappingText &errorLine() { return *error_; }
    StatusLine &status() { return *status_; }
    RuleEditor *editor() const { return editor_; }

private:
    QWidget *buildHeader();
    QWidget *buildCapsCard();
    QWidget *buildSwitcherCard();
    QWidget *buildArrowsCard();
    QWidget *buildRulesHeading();
    QWidget *switchOf(const char *label, bool LunketCore::InputPreferences::*field);
    void update();
    void updateRules();
    void followEditing();

    Platform::Desktop &desktop_;
    InputModel &input_;
    AppModel &model_;
    StatusLine *status_ = nullptr;
    QLabel *switcherStatus_ = nullptr;
    QLabel *switcherDetail_ = nullptr;
    QPushButton *preview_ = nullptr;
    QWidget *conflict_ = nullptr;
    QLabel *conflictText_ = nullptr;
    ElidedLabel *heading_ = nullptr;
    QAbstractButton *add_ = nullptr;
    BoundSwitch *customRules_ = nullptr;
    WrappingText *feedback_ = nullptr;
    QLineEdit *search_ = nullptr;
    QWidget *empty_ = nullptr;
    QVBoxLayout *list_ = nullptr;
    std::map<std::string, KeyboardRuleRow *> rows_;
    WrappingText *error_ = nullptr;
    QPointer<RuleEditor> editor_;
};

} // namespace Tavrin
