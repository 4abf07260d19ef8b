/*
 * Wraps one menu bar item for Qt code: it creates the item, passes its clicks on as a signal, and
 * converts images and geometry between Qt's types and the platform's. Until create succeeds, and
 * again after remove, the setters and frame() do nothing or answer empty. A popover is placed from
 * the item's frame and is closed by remove, which the destructor also calls.
 */
#include "Platform/SimDesktop/Qt/StatusItem.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace Platform::Simulated {

StatusItem::StatusItem(Platform::StatusBar *bar, QObject *parent) : QObject(parent), bar_(bar) {}

StatusItem::~StatusItem() {
    remove();
}

bool StatusItem::create(double length) {
    if (item_)
        return false;
    if (!bar_)
        return false;
    item_ = bar_->createItem(length);
    if (!item_)
        return false;
    // The click handler is held by the item, so it checks a guarded pointer rather than rely on
    // this object being alive.
    QPointer<StatusItem> self = this;
    item_->onClick([self](Platform::StatusItemButton button, Platform::StatusItemPhase phase) {
        if (self)
            emit self->clicked(button == Platform::StatusItemButton::left ? Qt::LeftButton : Qt::RightButton,
                               phase == Platform::StatusItemPhase::down ? Phase::down : Phase::up);
    });
    return true;
}

bool StatusItem::isCreated() const {
    return item_ != nullptr;
}

bool StatusItem::setImage(const QByteArray &png, bool isTemplate) {
    // Empty bytes skip the decoding check, since they mean no image.
    if (!item_ || (!png.isEmpty() && QImage::fromData(png, "PNG").isNull()))
        return false;
    return item_->setImage(png.toStdString(), isTemplate);
}

bool StatusItem::setImage(const QImage &image, bool isTemplate) {
    if (image.isNull())
        return setImage(QByteArray(), isTemplate);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    return image.save(&buffer, "PNG") && setImage(png, isTemplate);
}

void StatusItem::setAccessibilityLabel(const QString &label) {
    if (item_)
        item_->setAccessibilityLabel(label.toStdString());
}

QRect StatusItem::frame() const {
    if (!item_)
        return {};
    const SystemValues::TopLeftRect f = item_->frame();
    // Rounds outward to whole pixels: x 10.5 with width 20 becomes x 10 with width 21.
    return QRectF(f.x, f.y, f.width, f.height).toAlignedRect();
}

void StatusItem::remove() {
    if (popover_)
        popover_->close();
    if (item_) {
        item_->remove();
        item_.reset();
    }
}

// For an anchor at (950, 0) of 30×24, a popup of 200×300 and an available area at (0, 24) of
// 1000×776, centring gives x 865, the right edge pulls it to 800, and y is 24.
QPoint StatusItem::popoverPosition(const QRect &anchor, const QSize &size, const QRect &available) {
    int x = anchor.x() + (anchor.width() - size.width()) / 2;
    const int below = anchor.y() + anchor.height();
    int y = below;
    const int roomBelow = available.y() + available.height() - below;
    const int roomAbove = anchor.y() - available.y();
    if (size.height() > roomBelow && roomAbove > roomBelow)
        y = anchor.y() - size.height();
    // The inner max keeps the upper bound from falling below the lower, which std::clamp requires;
    // a popup wider than the area starts at its left edge.
    x = std::clamp(x, available.x(),
                   std::max(available.x(), available.x() + available.width() - size.width()));
    y = std::clamp(y, available.y(),
                   std::max(available.y(), available.y() + available.height() - size.height()));
    return {x, y};
}

void StatusItem::showPopover(QWidget *popup) {
    const QRect anchor = frame();
    if (!popup || anchor.isEmpty())
        return;
    // Changing the flags hides a widget, so this comes before show().
    if (popup->windowType() != Qt::Popup)
        popup->setWindowFlags(Qt::Popup);
    // Sized first, because the position is computed from the popup's size.
    popup->adjustSize();
    QScreen *screen = QGuiApplication::screenAt(anchor.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : anchor;
    popup->move(popoverPosition(anchor, popup->size(), available));
    popup->show();
    popover_ = popup;
}

} // namespace Platform::Simulated
