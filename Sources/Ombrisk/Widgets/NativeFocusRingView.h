#pragma once

#include <QColor>
#include <QWidget>

#include <functional>

namespace Ombrisk {

// The drawn ring of `NativeFocusRing`: a view laid over a control and the band around it, letting
// every click through, that strokes the control's rounded outline widened by the ring's width.
class NativeFocusRingView : public QWidget {
public:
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
