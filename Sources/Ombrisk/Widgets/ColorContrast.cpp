/*
 * Measures the contrast of two colours and shifts an ink until it can be read on the given
 * grounds. The grounds' average luminance picks the far end, white or black; the ink is then
 * blended toward it in twentieths, with the least favourable ground measured again before each
 * step.
 */
#include "Ombrisk/Widgets/ColorContrast.h"

#include <algorithm>
#include <cmath>

namespace Ombrisk {

namespace {

double luminance(QColor c) {
    const auto channel = [](double v) {
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

double leastAgainst(QColor ink, std::initializer_list<QColor> grounds) {
    double least = 21;
    for (const QColor &ground : grounds)
        least = std::min(least, contrast(ink, ground));
    return least;
}

} // namespace

double contrast(QColor a, QColor b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor readable(QColor ink, std::initializer_list<QColor> grounds, double least) {
    double total = 0;
    for (const QColor &ground : grounds)
        total += luminance(ground);
    const bool dark = grounds.size() > 0 && total / double(grounds.size()) < 0.18;
    const QColor far = dark ? QColor(Qt::white) : QColor(Qt::black);
    QColor shown = ink;
    // Each step blends from the original ink, so `t` doesn't compound. Step 20 gives `far` itself,
    // which is returned even if it misses `least`.
    for (int step = 1; step <= 20 && leastAgainst(shown, grounds) < least; ++step) {
        const double t = step / 20.0;
        shown = QColor::fromRgbF(float(ink.redF() + (far.redF() - ink.redF()) * t),
                                 float(ink.greenF() + (far.greenF() - ink.greenF()) * t),
                                 float(ink.blueF() + (far.blueF() - ink.blueF()) * t));
    }
    return shown;
}

} // namespace Ombrisk
