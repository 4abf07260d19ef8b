#pragma once

#include "Sorvik/MouseGestureButton.h"
#include "Tavrin/Settings/Mouse/RecordedMouseGesture.h"

#include <QPointF>
#include <QString>
#include <QWidget>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace Tavrin {

// The drawing surface of the practice and recording sheet: it takes the right- and middle-button
// events that reach it (the mouse-gesture tap leaves them alone while practice mode is on), keeps
// the points in its own coordinates (y down), draws the trail with a pink start dot and turns the
// finished stroke into a recording. Left-button events are not handled.
class PracticeCanvas : public QWidget {
    Q_OBJECT

public:
    using Result = std::function<void(const QString &status, const std::optional<RecordedMouseGesture> &)>;

    static constexpr std::size_t pointLimit = 1024;
    static constexpr double pointSpacing = 2;
    static constexpr double cornerRadius = 12;
    static constexpr double lineWidth = 4;
    static constexpr double startDot = 8;
    static constexpr const char *drawingText = "正在录制，松开鼠标完成…";
    static constexpr const char *cancelledText = "录制已取消：请在画板内完成较短的轨迹。";
    static constexpr const char *tooShortText = "轨迹太短，请按住右键画得更大一些。";
    static constexpr const char *clearedText = "已取消绘制";
    static constexpr const char *recordedPrefix = "已录制：";
    static constexpr const char *recordedSuffix = " · 一笔轨迹";

    explicit PracticeCanvas(QWidget *parent = nullptr);

    double minimumDistance = 28;
    // Called with the status text at the start of a stroke, its end, a cancellation and Escape.
    Result onResult;

    const std::optional<RecordedMouseGesture> &recorded() const { return recorded_; }
    const std::vector<QPointF> &points() const { return points_; }
    const std::optional<Sorvik::MouseGestureButton> &button() const { return button_; }
    std::uint64_t modifiers() const { return modifiers_; }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    // False when the location cancelled the stroke.
    bool follow(QPointF location);
    void finish();
    void report(const QString &status);

    std::optional<RecordedMouseGesture> recorded_;
    std::vector<QPointF> points_;
    std::optional<Sorvik::MouseGestureButton> button_;
    std::uint64_t modifiers_ = 0;
};

} // namespace Tavrin
