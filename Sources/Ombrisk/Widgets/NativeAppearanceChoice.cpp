/*
 * Measures and paints one choice card by hand, with no child widgets or layout. The setters store
 * the state and ask for a repaint; paintEvent reads it back through text(), font() and selected_.
 * sizeHint and paintEvent build on the same paddings and spacings, so a change to the arrangement
 * has to be made in both.
 */
#include "Ombrisk/Widgets/NativeAppearanceChoice.h"

#include "Ombrisk/Widgets/QtColor.h"
#include "Platform/AccessibilityProperties.h"

#include <QPainter>
#include <QPainterPath>

namespace Ombrisk {

namespace {

constexpr double checkSide = 16;

} // namespace

NativeAppearanceChoice::NativeAppearanceChoice(NativeAccentPalette palette, QIcon icon, QWidget *parent)
    : QAbstractButton(parent), palette_(palette), icon_(std::move(icon)) {
    setFixedHeight(cardHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    QFont titleFont = font();
    titleFont.setPointSizeF(12);
    setFont(titleFont);
}

void NativeAppearanceChoice::setSelected(bool selected) {
    selected_ = selected;
    // Starting from the current font keeps the 12 points set in the constructor, so only the
    // weight changes.
    QFont titleFont = font();
    titleFont.setWeight(selected ? QFont::DemiBold : QFont::Normal);
    setFont(titleFont);
    update();
}

void NativeAppearanceChoice::setTexts(const QString &title, const QString &accessibleName,
                                      const QString &accessibleValue) {
    setText(title);
    setAccessibleName(accessibleName);
    // Read by the desktop's Accessibility bridge as the choice's value.
    setProperty(Platform::AccessibilityProperties::value, accessibleValue);
    update();
}

QSize NativeAppearanceChoice::sizeHint() const {
    // Beside the text the card needs 2 * 11 + 38 + 3 * 10 + 16 = 106 pixels. Painting uses two of
    // the three spacings, which leaves the title 10 pixels to spare at this width.
    const int textWidth = fontMetrics().horizontalAdvance(text());
    return {2 * sidePadding + iconSide + 3 * spacing + textWidth + int(checkSide), cardHeight};
}

void NativeAppearanceChoice::paintEvent(QPaintEvent *) {
    const QColor color = toQColor(palette_.color());
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const double line = selected_ ? 1.5 : 1;
    // A pen is centred on its outline, so the card is inset by half the line width, 0.75 for a
    // line of 1.5; otherwise the border would be cut at the widget's edge.
    const QRectF card = QRectF(rect()).adjusted(line / 2, line / 2, -line / 2, -line / 2);
    painter.setPen(QPen(withOpacity(color, selected_ ? 0.62 : 0.12), line));
    painter.setBrush(withOpacity(color, selected_ ? 0.12 : 0.045));
    painter.drawRoundedRect(card, cornerRadius, cornerRadius);

    const int middle = cardHeight / 2;
    icon_.paint(&painter, QRect(sidePadding, middle - iconSide / 2, iconSide, iconSide));
    const QRectF check(width() - sidePadding - checkSide, middle - checkSide / 2, checkSide, checkSide);
    // The title ends before the check mark's box even when no mark is drawn, so selecting a card
    // does not change the room for its title.
    const QRectF title(sidePadding + iconSide + spacing, 0,
                       check.left() - spacing - (sidePadding + iconSide + spacing), cardHeight);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(title, Qt::AlignLeft | Qt::AlignVCenter,
                     fontMetrics().elidedText(text(), Qt::ElideRight, int(title.width())));
    if (selected_)
        paintCheckMark(painter, check);
}

// A filled circle in the palette's colour with a white tick, as the system's check-mark symbol.
void NativeAppearanceChoice::paintCheckMark(QPainter &painter, const QRectF &box) const {
    painter.setPen(Qt::NoPen);
    painter.setBrush(toQColor(palette_.color()));
    painter.drawEllipse(box);
    QPainterPath tick;
    // The corners are fractions of the box: at 16 pixels they lie at (4.48, 8.32), (7.04, 10.88)
    // and (11.52, 5.44) from its top left.
    tick.moveTo(box.left() + box.width() * 0.28, box.top() + box.height() * 0.52);
    tick.lineTo(box.left() + box.width() * 0.44, box.top() + box.height() * 0.68);
    tick.lineTo(box.left() + box.width() * 0.72, box.top() + box.height() * 0.34);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(tick);
}

} // namespace Ombrisk
