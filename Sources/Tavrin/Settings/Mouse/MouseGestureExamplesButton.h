#pragma once

#include <QPointer>
#include <QPushButton>

namespace Tavrin {

// "内置轨迹示例": opens a popover drawing the sixteen built-in patterns in catalogue order with
// their titles. The popover closes like any popup (a click outside it, Escape).
class MouseGestureExamplesButton : public QPushButton {
    Q_OBJECT

public:
    static constexpr const char *title = "内置轨迹示例";
    static constexpr const char *heading = "16 种内置轨迹示例";
    static constexpr const char *drawHint = "从红点开始绘制；按住右键或中键，画完再松开。";
    static constexpr const char *recordHint = "也可以录制自己的字母、曲线和折线；请一笔完成。";
    static constexpr int columns = 4;

    explicit MouseGestureExamplesButton(QWidget *parent = nullptr);

    bool showing() const { return popover_ && popover_->isVisible(); }
    // The open popover, or null.
    QWidget *popover() const { return showing() ? popover_.data() : nullptr; }

private:
    void open();
    QWidget *buildPopover();

    QPointer<QWidget> popover_;
};

} // namespace Tavrin
