#pragma once

#include <QColor>
#include <QWidget>

#include <functional>

namespace Ombrisk {

// The drawn ring of `NativeFocusRing`: a view laid over a control and the band around it, letting
// every click through, that strokes the control's rounded outline widened by the ring's width.
class NativeFocusRingView : public QWidget {
public:
    // How far the ring reaches out from the control's edge, and its opacity over the accent.
    static constexpr double width = 3;
    static constexpr double opacity = 0.55;
    // The band around a control the ring covers, its smoothed edge included.
    static constexpr int reach = 4;

    NativeFocusRingView(std::function<QColor()> accent, QWidget *parent);

    // Covers `control` (in the parent's coordinates) and the band around it; `radius` is the
    // control's own corner radius.
    void surround(const QRect &control, double radius);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::function<QColor()> accent_;
    double radius_ = 0;
};

} // namespace Ombrisk
