/*
 * Redraws an image as a square bitmap in which pixels near one hue move to another colour's hue,
 * while greys, distant hues and every alpha stay. The public method scales the image into a
 * premultiplied buffer, then takes each pixel through HSV and back in place. Hues are fractions of
 * a turn, not degrees.
 */
#include "Ombrisk/Widgets/NativeIconRecoloring.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace Ombrisk {

namespace {

struct HSV {
    double hue = 0;
    double saturation = 0;
    double value = 0;
};

HSV rgbToHSV(double red, double green, double blue) {
    const double value = std::max({red, green, blue});
    const double chroma = value - std::min({red, green, blue});
    // Greys and black leave here with hue 0, so neither division below meets a zero.
    if (chroma <= 0)
        return {0, 0, value};
    double raw = 0;
    if (value == red)
        raw = std::fmod((green - blue) / chroma, 6);
    else if (value == green)
        raw = (blue - red) / chroma + 2;
    else
        raw = (red - green) / chroma + 4;
    double hue = raw / 6 - std::trunc(raw / 6);
    // Reds leaning to blue come out negative: (1, 0, 0.5) gives raw −0.5 and hue −0.083, wrapped
    // to 0.917.
    if (hue < 0)
        hue += 1;
    return {hue, chroma / value, value};
}

struct RGB {
    double red, green, blue;
};

RGB hsvToRGB(HSV hsv) {
    const double h6 = hsv.hue * 6;
    const double i = std::floor(h6);
    const double f = h6 - i;
    const double v = hsv.value;
    const double p = v * (1 - hsv.saturation);
    const double q = v * (1 - hsv.saturation * f);
    const double t = v * (1 - hsv.saturation * (1 - f));
    // The remainder sends a hue rounded up to exactly 1 back to the red sector.
    switch (static_cast<int>(i) % 6) {
    case 0:
        return {v, t, p};
    case 1:
        return {q, v, p};
    case 2:
        return {p, v, t};
    case 3:
        return {p, q, v};
    case 4:
        return {t, p, v};
    default:
        return {v, p, q};
    }
}

// The signed distance from `base` around the colour circle, in −0.5…0.5.
double hueDistance(double hue, double base) {
    // One turn of correction is enough while both hues lie in 0…1: 0.95 against 0.05 gives 0.9,
    // then −0.1.
    double d = hue - base;
    if (d > 0.5)
        d -= 1;
    if (d < -0.5)
        d += 1;
    return d;
}

std::uint8_t premultipliedByte(double alpha, double component) {
    return static_cast<std::uint8_t>(std::clamp(std::round(alpha * component * 255), 0.0, 255.0));
}

// One pixel of an RGBA premultiplied buffer.
void recolour(std::uint8_t *pixel, double baseHue, HSV target) {
    const double a = pixel[3] / 255.0;
    if (a <= 0.01)
        return;
    // Divides the alpha out again; the cap absorbs rounding in faint pixels.
    const auto straight = [a](std::uint8_t byte) { return std::min(byte / 255.0 / a, 1.0); };
    const HSV hsv = rgbToHSV(straight(pixel[0]), straight(pixel[1]), straight(pixel[2]));
    if (hsv.saturation <= 0.18)
        return;
    const double d = hueDistance(hsv.hue, baseHue);
    if (std::abs(d) >= 0.24)
        return;
    // Keeps 0.18 of the pixel's offset, so neighbouring hues stay apart: d = 0.1 lands 0.018
    // beyond the target.
    double hue = target.hue + 0.18 * d;
    hue -= std::trunc(hue);
    if (hue < 0)
        hue += 1;
    // The value is kept, and with it the shading; the saturation has a floor taken from the
    // target.
    const RGB rgb = hsvToRGB({hue, std::max(0.82 * hsv.saturation, 0.72 * target.saturation), hsv.value});
    pixel[0] = premultipliedByte(a, rgb.red);
    pixel[1] = premultipliedByte(a, rgb.green);
    pixel[2] = premultipliedByte(a, rgb.blue);
}

} // namespace

QImage NativeIconRecoloring::replacingDominantHue(const QImage &image, double baseHue, const QColor &color,
                                                  int size) {
    const QColor rgb = color.toRgb();
    if (image.isNull() || size < 1 || size > maximumSize || !rgb.isValid())
        return image;
    // This format stores bytes as R, G, B, A on any machine, the order `recolour` indexes.
    QImage bitmap(size, size, QImage::Format_RGBA8888_Premultiplied);
    if (bitmap.isNull())
        return image;
    bitmap.fill(Qt::transparent);
    {
        // The scope ends the painting before the rows are written directly.
        QPainter painter(&bitmap);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRect(0, 0, size, size), image);
    }
    const HSV target = rgbToHSV(rgb.redF(), rgb.greenF(), rgb.blueF());
    for (int y = 0; y < size; ++y) {
        std::uint8_t *row = bitmap.scanLine(y);
        for (int x = 0; x < size; ++x)
            recolour(row + 4 * x, baseHue, target);
    }
    return bitmap;
}

} // namespace Ombrisk
