/*
 * A button that shows the title of its current item and offers the rest in a menu. The items are
 * the actions of menu_, current_ is one of them or null, and an index is a position in that list,
 * separators included. Code chooses through setCurrentIndex, which refreshes the button and emits
 * currentIndexChanged. A user's press, arrow key or click opens the menu through showPopup; the
 * choice returns by the menu's signal to choose, which sets the index and then emits activated.
 */
#include "Ombrisk/Widgets/NativePopupButton.h"

#include "Ombrisk/Widgets/ChoosingKeys.h"
#include "Ombrisk/Widgets/NativeFocusRing.h"
#include "Ombrisk/Widgets/NativeMenu.h"
#include "Ombrisk/Widgets/NativeMenuRow.h"
#include "Ombrisk/Widgets/QtColor.h"
#include "Platform/AccessibilityProperties.h"
#include "Platform/AccessibilityRoles.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <algorithm>

namespace Ombrisk {

namespace {

constexpr double cornerRadius = 8;
constexpr double chevronOpacity = 0.5;

void drawUpDownChevron(QPainter &painter, const QRectF &box, const QColor &color) {
    QPainterPath path;
    const double middle = box.center().x();
    // In a box of 12 × 12 the upper stroke runs (2, 4.5), (6, 1), (10, 4.5) and the lower one
    // mirrors it from y = 7.5 to 11. The second moveTo keeps the two apart.
    path.moveTo(box.left() + 2, box.top() + 4.5);
    path.lineTo(middle, box.top() + 1);
    path.lineTo(box.right() - 2, box.top() + 4.5);
    path.moveTo(box.left() + 2, box.bottom() - 4.5);
    path.lineTo(middle, box.bottom() - 1);
    path.lineTo(box.right() - 2, box.bottom() - 4.5);
    painter.setPen(QPen(color, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
}

} // namespace

NativePopupButton::NativePopupButton(QWidget *parent) : QAbstractButton(parent) {
    setFocusPolicy(Qt::StrongFocus);
    ChoosingKeys::setArrows(*this, Qt::Vertical);
    NativeFocusRing::setRadius(*this, cornerRadius);
    // The layout keeps the button at its size hint, so every change of title has to announce new
    // geometry.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Read by the desktop's Accessibility bridge; the value follows the choice.
    setProperty(Platform::AccessibilityProperties::role,
                QString::fromLatin1(Platform::AccessibilityRoles::popUpButton));
    connect(&menu_, &QMenu::triggered, this, &NativePopupButton::choose);
    // A click is the button's own (a press through Accessibility); the pointer opens on press.
    connect(this, &QAbstractButton::clicked, this, &NativePopupButton::showPopup);
}

QAction *NativePopupButton::addItem(const QString &title, const QVariant &value) {
    auto *item = menu_.addAction(title);
    // Set before the item can become current, so a listener to currentIndexChanged already finds
    // its value.
    item->setData(value);
    // While nothing is current the new item becomes so: the first one added, or the next one after
    // the choice was cleared.
    if (!current_)
        setCurrentIndex(count() - 1);
    updateGeometry();
    return item;
}

void NativePopupButton::clear() {
    menu_.clear();
    // The menu deletes the actions it owns when cleared, so the pointer is dropped before
    // showCurrent reads a title. The signal goes out even if there was no choice before.
    current_ = nullptr;
    showCurrent();
    emit currentIndexChanged(-1);
}

int NativePopupButton::currentIndex() const {
    // Looked up each time, so the index stays right when items are inserted or removed ahead of
    // the current one.
    return current_ ? int(menu_.actions().indexOf(current_)) : -1;
}

void NativePopupButton::setCurrentIndex(int index) {
    const auto items = menu_.actions();
    // An index out of range, such as -1, clears the choice. A separator is refused and leaves it
    // as it was, and naming the current item again emits nothing.
    QAction *item = index >= 0 && index < items.size() ? items[index] : nullptr;
    if (item == current_ || (item && item->isSeparator()))
        return;
    current_ = item;
    showCurrent();
    emit currentIndexChanged(currentIndex());
}

QVariant NativePopupButton::currentData() const {
    return current_ ? current_->data() : QVariant();
}

bool NativePopupButton::setCurrentData(const QVariant &value) {
    const auto items = menu_.actions();
    // With equal values the first item wins. When none matches, the choice stays and the answer is
    // false; true means found, even if that item was already current.
    const auto found = std::find_if(items.begin(), items.end(), [&](QAction *item) {
        return !item->isSeparator() && item->data() == value;
    });
    if (found == items.end())
        return false;
    setCurrentIndex(int(found - items.begin()));
    return true;
}

QString NativePopupButton::currentText() const {
    return current_ ? current_->text() : QString();
}

int NativePopupButton::findText(const QString &title) const {
    const auto items = menu_.actions();
    // The title must match exactly, in case too; of several equal ones the first is given.
    const auto found = std::find_if(items.begin(), items.end(), [&](QAction *item) {
        return !item->isSeparator() && item->text() == title;
    });
    return found == items.end() ? -1 : int(found - items.begin());
}

void NativePopupButton::showCurrent() {
    setProperty(Platform::AccessibilityProperties::value, current_ ? QVariant(current_->text()) : QVariant());
    update();
    // The size hint depends on the current title, so a new choice can change the button's width.
    updateGeometry();
}

QSize NativePopupButton::sizeHint() const {
    // The same font as in paintEvent, so the measured title fits when drawn. Only the current
    // title counts, not the longest in the menu.
    const QFontMetrics metrics(NativeMenuRow::font(font()));
    return {std::max(metrics.horizontalAdvance(currentText()) + titleAllowance, minimumWidth), fixedHeight};
}

void NativePopupButton::showPopup() {
    if (!isEnabled() || menu_.isEmpty())
        return;
    expanded_ = true;
    // The shared menu outlives this button and keeps the callback, which may therefore run after
    // the button is gone.
    QPointer<NativePopupButton> self(this);
    // This callback covers a menu closed without a choice; after a choice, choose() resets the
    // flag itself.
    NativeMenu::shared().show(menu_, *this, current_, [self] {
        if (self)
            self->expanded_ = false;
    });
}

// The menu's `triggered` carries every choice, also of items the caller added to `menu()`.
void NativePopupButton::choose(QAction *item) {
    expanded_ = false;
    // An action that is not directly in this menu, such as one from a submenu, has the index -1
    // and changes nothing here.
    const int index = int(menu_.actions().indexOf(item));
    if (index < 0)
        return;
    setCurrentIndex(index);
    // Sent after the index is set, and also when the current item is chosen again, where
    // currentIndexChanged stays silent.
    emit activated(index);
}

void NativePopupButton::mousePressEvent(QMouseEvent *event) {
    // The base class is not called, so the button never goes down and the release sends no
    // `clicked`, which would open the menu a second time.
    if (event->button() == Qt::LeftButton)
        showPopup();
}

// Either arrow opens the menu rather than stepping through the items unseen; Return is left to a
// default button where the window has an enabled one.
void NativePopupButton::keyPressEvent(QKeyEvent *event) {
    if (ChoosingKeys::meaning(*event, *this, Qt::Vertical) != ChoosingKeys::Meaning::none) {
        showPopup();
        return;
    }
    // Other keys go to the base class; a click it makes of one opens the menu through `clicked`.
    QAbstractButton::keyPressEvent(event);
}

void NativePopupButton::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double width = this->width(), height = this->height();
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette().color(QPalette::Base));
    painter.drawRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    painter.setFont(NativeMenuRow::font(font()));
    painter.setPen(
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    // The title ends 26 before the right edge, 3 short of the chevron's box: at a width of 120 it
    // spans 12 to 94 and the chevron 97 to 109.
    const QRectF titleBox(12, (height - 17) / 2, width - 38, 18);
    painter.drawText(titleBox, Qt::AlignLeft | Qt::AlignVCenter,
                     painter.fontMetrics().elidedText(currentText(), Qt::ElideRight, int(titleBox.width())));
    drawUpDownChevron(painter, QRectF(width - 23, (height - 12) / 2, 12, 12),
                      withOpacity(palette().color(QPalette::WindowText), chevronOpacity));
}

} // namespace Ombrisk
