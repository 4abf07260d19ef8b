/*
 * Draws a checkable push button in two ways: unchecked, it leaves the painting to QPushButton;
 * checked, it paints its own accent-filled rounded face and the title over it. The constructor
 * sets what Accessibility reads and gives the focus ring the corner radius the face is painted
 * with.
 */
#include "Tavrin/Settings/Kit/ToggleButton.h"

#include "Ombrisk/Widgets/ColorContrast.h"
#include "Ombrisk/Widgets/NativeFocusRing.h"
#include "Platform/AccessibilityProperties.h"
#include "Platform/AccessibilityRoles.h"
#include "Tavrin/Settings/Kit/Theme.h"

#include <QPainter>
#include <QPainterPath>

namespace Tavrin {

namespace {
constexpr double toggleCornerRadius = 6;
} // namespace

ToggleButton::ToggleButton(const QString &title, QWidget *parent) : QPushButton(title, parent) {
    setCheckable(true);
    setAccessibleName(title);
    // Read by the desktop's Accessibility bridge as the platform reads a toggle button.
    setProperty(Platform::AccessibilityProperties::role,
                QString::fromLatin1(Platform::AccessibilityRoles::checkBox));
    setProperty(Platform::AccessibilityProperties::subrole, QStringLiteral("AXToggle"));
    Ombrisk::NativeFocusRing::setRadius(*this, toggleCornerRadius);
}

// The accent is read at each paint, so a palette change shows at once.
void ToggleButton::paintEvent(QPaintEvent *event) {
    Ombrisk::NativeFocusRing::setAccentFace(*this, isChecked());
    if (!isChecked())
        return QPushButton::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor fill = Theme::accent();
    QPainterPath face;
    // Inset by one unit a side: a 60 by 24 button gets a 58 by 22 face, which leaves its
    // antialiased edge room inside the widget.
    face.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), toggleCornerRadius, toggleCornerRadius);
    painter.fillPath(face, isDown() ? fill.darker(115) : fill);
    const QColor white(Qt::white), black(Qt::black);
    // White wins a tie. The contrast is measured against the unpressed fill, so the title keeps
    // its colour while the button is held down.
    painter.setPen(Ombrisk::contrast(white, fill) >= Ombrisk::contrast(black, fill) ? white : black);
    QFont bold = font();
    bold.setWeight(QFont::DemiBold);
    painter.setFont(bold);
    painter.drawText(rect(), Qt::AlignCenter, text());
}

} // namespace Tavrin
