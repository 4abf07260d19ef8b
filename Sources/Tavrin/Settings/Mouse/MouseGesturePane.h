#pragma once

#include "Platform/Desktop.h"
#include "Tavrin/Settings/Kit/BoundLineEdit.h"
#include "Tavrin/Settings/Kit/ElidedLabel.h"
#include "Tavrin/Settings/Kit/WrappingText.h"

#include <QPointer>
#include <QWidget>

#include <map>
#include <string>

class QAbstractButton;
class QLabel;
class QVBoxLayout;

namespace Tavrin {

class BoundSlider;
class BoundSwitch;
class InputModel;
class MouseGestureEditor;
class MouseGesturePractice;
class MouseGestureRuleRow;
class MouseGestureStore;
class StatusLine;

// The mouse page's gesture section: the switches, the start distance, the listening status and the
// last stroke's result, the practice sheet, and the rules of the scope chosen in the sidebar with
// their editor. It keeps no configuration: every change goes through the store's commit or save.
class MouseGesturePane : public QWidget {
    Q_OBJECT

public:
    static constexpr const char *practiceTitle = "练习手势";
    static constexpr const char *addTitle = "添加手势";
    static constexpr const char *searchPlaceholder = "搜索手势名称或备注";
    static constexpr const char *emptyText = "此应用尚无手势规则。添加规则后，可覆盖对应的全局手势。";

    // `model` is the hub's mouse-gesture store.
    MouseGesturePane(Platform::Desktop &desktop, MouseGestureStore &model, InputModel &input,
                     QWidget *parent = nullptr);

    // The first matching line of the listening status.
    static const char *statusText(const InputModel &input, const MouseGestureStore &model);

    std::vector<MouseGestureRuleRow *> rows() const;
    StatusLine &status() { return *status_; }
    QLabel &listTitle() { return *listTitle_; }
    BoundLineEdit &search() { return *search_; }
    BoundSlider &distance() { return *distance_; }
    QLabel &distanceText() { return *distanceText_; }
    MouseGestureEditor *editor() const;
    MouseGesturePractice *practice() const;
    void openPractice();

protected:
    // The window hands its pages the accent through the palette, which a page has once it is shown.
    void showEvent(QShowEvent *event) override;

private:
    QWidget *header();
    QWidget *settingsCard();
    QWidget *listHeader();
    void refresh();
    void refreshRules();
    void followEditing();

    Platform::Desktop &desktop_;
    InputModel &input_;
    MouseGestureStore &model_;
    StatusLine *status_ = nullptr;
    WrappingText *feedback_ = nullptr;
    ElidedLabel *listTitle_ = nullptr;
    QAbstractButton *add_ = nullptr;
    BoundLineEdit *search_ = nullptr;
    BoundSwitch *enabled_ = nullptr;
    BoundSwitch *trail_ = nullptr;
    BoundSlider *distance_ = nullptr;
    QLabel *distanceText_ = nullptr;
    QVBoxLayout *rules_ = nullptr;
    std::map<std::string, MouseGestureRuleRow *> rows_;
    QLabel *empty_ = nullptr;
    WrappingText *error_ = nullptr;
    QPointer<MouseGestureEditor> editor_;
    QPointer<MouseGesturePractice> practice_;
};

} // namespace Tavrin
