#pragma once

#include "Tavrin/Shell/InputModel.h"

#include <QWidget>

class QLabel;
class QPushButton;

namespace Tavrin {

class BoundSlider;
class BoundSwitch;
class StatusLine;

// The scrolling section of the mouse page: the mouse module's switch, the reversal of each wheel
// axis, smoothing with its speed and softness, and the wheel tap's status. Every control writes one
// field of the hub's preferences, which saves and re-applies at once (each step of a drag too); the
// page holds nothing of its own and follows the hub in place.
class MouseScrollPane : public QWidget {
public:
    static constexpr const char *title = "鼠标";
    static constexpr const char *motto = "滚得顺一点，手就闲一点。";
    static constexpr const char *mouseSwitch = "启用鼠标";
    static constexpr const char *directionTitle = "滚动方向";
    static constexpr const char *reverseVertical = "反转垂直滚动方向";
    static constexpr const char *reverseHorizontal = "反转水平滚动方向";
    static constexpr const char *directionNote = "相对于系统当前方向反转。两个方向分别设置。";
    static constexpr const char *smoothTitle = "平滑滚动";
    static constexpr const char *smoothDetail = "把一格格的滚轮动作，变成连续的小步移动。";
    static constexpr const char *speedTitle = "滚动速度";
    static constexpr const char *softnessTitle = "平滑程度";
    static constexpr const char *soft = "柔和";
    static constexpr const char *crisp = "利落";
    static constexpr const char *note =
        "处理普通鼠标的离散滚轮事件。触控板、Magic Mouse 及驱动已生成的连续滚动保持原样。";
    static constexpr const char *listening = "鼠标监听已就绪";
    static constexpr const char *notListening = "鼠标监听尚未就绪";
    static constexpr const char *tryIt = "去试试滚动";

    explicit MouseScrollPane(InputModel &input, QWidget *parent = nullptr);

    // "1.0×": one decimal place and the multiplication sign.
    static QString speedText(double speed);
    // "柔和" above 0.6, "利落" up to it.
    static QString softnessText(double smoothing);

    BoundSlider &speed() const { return *speed_; }
    BoundSlider &softness() const { return *softness_; }
    QString speedValue() const;
    QString softnessValue() const;
    StatusLine &status() const { return *status_; }
    QPushButton &tryButton() const { return *try_; }

private:
    QWidget *buildDirectionCard();
    QWidget *buildSmoothingCard();
    QWidget *buildStatusRow();
    QWidget *switchRow(const char *title, bool LunketCore::InputPreferences::*field, int points, int weight,
                       const char *identifier);
    QWidget *sliderRow(const char *title, BoundSlider *slider, QLabel *value, QLabel **shownTitle = nullptr);
    void update();
    // The softness row's texts in the faded ink of a disabled control while smoothing is off.
    void fadeSoftness(bool faded);

    InputModel &input_;
    BoundSlider *speed_ = nullptr;
    BoundSlider *softness_ = nullptr;
    QLabel *speedValue_ = nullptr;
    QLabel *softnessValue_ = nullptr;
    QLabel *softnessTitle_ = nullptr;
    bool softnessFaded_ = false;
    StatusLine *status_ = nullptr;
    QPushButton *try_ = nullptr;
};

} // namespace Tavrin
