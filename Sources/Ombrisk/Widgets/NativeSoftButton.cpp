/*
 * Turns press and release into a press depth between 0 and 1 and paints the button from it. Both
 * signals lead to pressChanged, which either jumps to the target depth or animates towards it, and
 * each animated value is stored in pressed_ before a repaint is requested. Painting then combines
 * that depth with the enabled state, the motion setting and the palette to get the look it draws.
 * The reduce-motion source is a single function shared by the buttons of the process.
 */
#include "Ombrisk/Widgets/NativeSoftButton.h"

#include "Ombrisk/Widgets/NativeFocusRing.h"

#include <QPainter>

namespace Ombrisk {

namespace {

// Main thread only, like the buttons that read it.
std::function<bool()> &reduceMotionSource() {
    static std::function<bool()> installed;
    return installed;
}

QFont buttonFont(QFont font) {
    font.setPointSizeF(NativeSoftButtonStyle::fontPointSize);
    font.setWeight(QFont::Medium);
    return font;
}

} // namespace

NativeSoftButton::NativeSoftButton(const QString &text, QColor accent, QWidget *parent)
    : QAbstractButton(parent), style_(accent) {
    setText(text);
    setFont(buttonFont(font()));
    NativeFocusRing::setRadius(*this, NativeSoftButtonStyle::cornerRadius);
    animation_.setDuration(int(NativeSoftButtonStyle::pressAnimation.count()));
    animation_.setEasingCurve(QEasingCurve::OutCubic);
    connect(&animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        pressed_ = value.toDouble();
        update();
    });
    connect(this, &QAbstractButton::pressed, this, &NativeSoftButton::pressChanged);
    connect(this, &QAbstractButton::released, this, &NativeSoftButton::pressChanged);
}

void NativeSoftButton::setReduceMotionSource(std::function<bool()> source) {
    reduceMotionSource() = std::move(source);
}

void NativeSoftButton::setAccent(QColor accent) {
    style_ = NativeSoftButtonStyle(accent);
    update();
}

QSize NativeSoftButton::sizeHint() const {
    const QSize text = fontMetrics().size(Qt::TextSingleLine, this->text());
    // The padding counts on both sides: a title 60 wide and 16 high asks for 88 by 32.
    return {int(text.width() + 2 * NativeSoftButtonStyle::horizontalPadding),
            int(text.height() + 2 * NativeSoftButtonStyle::verticalPadding)};
}

bool NativeSoftButton::isDark() const {
    return palette().color(QPalette::Window).lightnessF() < 0.5;
}

NativeSoftButtonStyle::Look NativeSoftButton::currentLook() const {
    return style_.look(pressed_, {.enabled = isEnabled(), .reduceMotion = reduceMotion_, .dark = isDark()});
}

void NativeSoftButton::pressChanged() {
    const double target = isDown() ? 1 : 0;
    // The source is asked on the way down only, so the release that follows moves in the same
    // manner as its press even if the desktop setting changed in between.
    if (const auto &source = reduceMotionSource(); source && isDown())
        reduceMotion_ = source();
    animation_.stop();
    if (reduceMotion_) {
        pressed_ = target;
        update();
        return;
    }
    // Starts from the depth reached so far: a release at 0.4 runs from 0.4 back to 0 instead of
    // jumping to 1 first.
    animation_.setStartValue(pressed_);
    animation_.setEndValue(target);
    animation_.start();
}

void NativeSoftButton::paintEvent(QPaintEvent *) {
    const auto look = currentLook();
    QPainter painter(this);
    painter.setOpacity(look.opacity);
    const QRectF shape = QRectF(rect()).adjusted(0, 0, 0, -1); // room for the shadow below
    // Shape and title are both drawn after this shift, so they sink together.
    painter.translate(0, look.offset);
    style_.paint(painter, shape, look);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(shape, Qt::AlignCenter, text());
}

} // namespace Ombrisk
