#pragma once

#include <QColor>
#include <QRectF>

#include <chrono>

class QPainter;

namespace Ombrisk {

// The quiet secondary button of the settings pages: an accent-tinted rounded rectangle with a
// hairline accent border, a soft white top highlight and a faint shadow, which sinks by one point
// while pressed and fades when disabled.
class NativeSoftButtonStyle {
public:
    static constexpr double cornerRadius = 8;
    static constexpr double fontPointSize = 13;
    static constexpr double horizontalPadding = 14;
    static constexpr double verticalPadding = 8;
    static constexpr std::chrono::milliseconds pressAnimation{120};

    // What the style reads from where the button stands.
    struct Environment {
        bool enabled = true;
        bool reduceMotion = false;
        bool dark = false;
    };
    // Opacities of each layer and the label's offset, for a button `pressed` from 0 (resting) to 1.
    struct Look {
        double fill = 0, border = 0, highlight = 0, shadow = 0, offset = 0, opacity = 1;
        friend bool operator==(const Look &, const Look &) = default;
    };

    explicit NativeSoftButtonStyle(QColor accent) : accent_(accent) {}

    // A disabled button never looks pressed; with reduced motion it changes colour but does not move.
    Look look(double pressed, const Environment &environment) const;
    // Shadow, fill, border and highlight of the button's shape (before its offset is applied).
    void paint(QPainter &painter, const QRectF &shape, const Look &look) const;

private:
    QColor accent_;
};

} // namespace Ombrisk
