#pragma once

#include "Sorvik/MousePattern.h"
#include "Sorvik/MouseStroke.h"

#include <QPointF>
#include <QSizeF>
#include <QWidget>

#include <optional>
#include <span>
#include <vector>

namespace Tavrin {

// The picture of a mouse-gesture trigger: the recorded stroke when there is one, else the built-in
// pattern, scaled into the widget with an 8-point margin, in the accent colour, with a pink dot at
// the start so the user sees where to begin. Takes whatever size its parent gives it.
class MousePatternPreview : public QWidget {
    Q_OBJECT

public:
    static constexpr double margin = 8;
    static constexpr double lineWidth = 3;
    static constexpr double startDot = 6;
    static constexpr const char *recordedLabel = "已录制的鼠标轨迹，红点为起点";
    static constexpr const char *patternLabelFormat = "%@：%@，红点为起点";

    explicit MousePatternPreview(Sorvik::MousePattern pattern,
                                 std::optional<Sorvik::MouseStroke> recordedStroke = std::nullopt,
                                 QWidget *parent = nullptr);

    void setTrigger(Sorvik::MousePattern pattern, std::optional<Sorvik::MouseStroke> recordedStroke);
    Sorvik::MousePattern pattern() const { return pattern_; }
    const std::optional<Sorvik::MouseStroke> &recordedStroke() const { return recordedStroke_; }

    // The points drawn, placed in a canvas of `size`: scaled by the limiting axis, centred, y down.
    static std::vector<QPointF> place(std::span<const Sorvik::MousePoint> points, QSizeF size);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void updateAccessibleName();

    Sorvik::MousePattern pattern_;
    std::optional<Sorvik::MouseStroke> recordedStroke_;
};

} // namespace Tavrin
