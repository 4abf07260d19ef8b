/*
 * Paints a rounded button by hand: the constructor sets the font, cursor and focus-ring radius,
 * `sizeHint` measures the title in that font, and `paintEvent` draws the fill, then the title over
 * it. Both colours are read from `Theme` at each paint, so the button keeps no copy that could go
 * stale.
 */
#include "Tavrin/Settings/Kit/SolidButton.h"

#include "Ombrisk/Widgets/NativeFocusRing.h"
#include "Tavrin/Settings/Kit/Theme.h"

#include <QPainter>
#include <QPainterPath>

namespace Tavrin {

namespace {
constexpr int horizontalPadding = 16;
constexpr int verticalPadding = 10;
constexpr double cornerRadius = 9;
constexpr double buttonDisabledStrength = 0.35;
} // namespace

SolidButton::SolidButton(const QString &text, QWidget *parent) : QPushButton(text, parent) {
    QFont font = this->font();
    font.setPixelSize(13);
    font.setWeight(QFont::Medium);
    setFont(font);
    setCursor(Qt::PointingHandCursor);
    Ombrisk::NativeFocusRing::setRadius(*this, cornerRadius);
}

// The padding exists only here, as painting just centres the title: one measuring 60 by 16 asks
// for 92 by 36.
QSize SolidButton::sizeHint() const {
    const auto text = fontMetrics().size(Qt::TextSingleLine, this->text());
    return {text.width() + 2 * horizontalPadding, text.height() + 2 * verticalPadding};
}

void SolidButton::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = Theme::accent();
    // Disabled, it fades as the system's controls do, so it never reads as pressable.
    const double strength = isEnabled() ? 1.0 : buttonDisabledStrength;
    // This replaces the accent's own alpha: 0.16 while pressed, 0.1 * 0.35 = 0.035 when disabled
    // at rest.
    fill.setAlphaF(float(fillOpacity() * strength));
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    painter.fillPath(shape, fill);
    QColor ink = Theme::ink();
    // The ink's own alpha is kept and scaled.
    ink.setAlphaF(float(ink.alphaF() * (isEnabled() ? 1.0 : buttonDisabledStrength)));
    painter.setPen(ink);
    painter.drawText(rect(), Qt::AlignCenter, text());
}

} // namespace Tavrin
