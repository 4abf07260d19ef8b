#pragma once

#include <QColor>
#include <QWidget>

#include <functional>

class QPalette;

namespace Ombrisk {

// The drawn ring of `NativeFocusRing`: a view laid over a control and the band around it, letting
// every click through, that fills the band between the control's rounded outline and that outline
// widened by the ring's width.
class NativeFocusRingView : public QWidget {
public:
    // How far the ring reaches out from the control's edge; its two edges take `edge` of it.
    static constexpr double width = 4;
    static constexpr double edge = 1;
    // What a focus indicator needs against the colours next to it.
    static constexpr double leastContrast = 3;
    // The band around a control the ring covers, its smoothed edge included.
    static constexpr int reach = 5;
    // The strongest faint fills the ring is kept apart from: the accent's tint of a chosen row and
    // the ink's shade of a sidebar, as shares of the window's colour.
    static constexpr double tintedShare = 0.15;
    static constexpr double shadedShare = 0.05;

    // The ring's accent, opaque, and the colour of its outer and inner edge: the accent itself
    // where it stands out of every ground of `palette` (window, field and button, and the window
    // under a chosen row's tint and a sidebar's shade) by
    // `leastContrast`, else the accent's shade moved toward the ink until it does. Around a control
    // whose face is filled with the accent (`accentFace`) the inner edge stands out of that face
    // by `leastContrast` instead: else the ring would only make the control look fatter.
    struct Colours {
        QColor accent, edge, inner;
    };
    static Colours colours(QColor accent, const QPalette &palette, bool accentFace = false);

    NativeFocusRingView(std::function<QColor()> accent, QWidget *parent);

    // Covers `control` (in the parent's coordinates) and the band around it; `radius` is the
    // control's own corner radius, `accentFace` whether its face is filled with the accent. Only
    // what falls inside `allowed` (in the parent's coordinates too) is drawn; by default, all of it.
    void surround(const QRect &control, double radius, bool accentFace = false, QRect allowed = {});

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::function<QColor()> accent_;
    double radius_ = 0;
    bool accentFace_ = false;
    QRect allowed_;
};

} // namespace Ombrisk
