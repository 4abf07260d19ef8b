#pragma once

#include "Platform/StatusBar.h"

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <memory>

class QByteArray;
class QImage;

namespace Platform::Simulated {

// An item of the desktop's menu bar for Qt code (Qt's tray icon has no menu bar to live in). The
// desktop places it: right-aligned in the primary display's strip, the newest leftmost, as wide
// as the strip is high when square. Clicks arrive as `clicked` on the GUI thread for the phases
// the item acts on (left and right mouse-up). The popover helpers place a `Qt::Popup` widget
// under the item and close it when the item goes away.
class StatusItem : public QObject {
    Q_OBJECT
public:
    enum class Phase { down, up };
    Q_ENUM(Phase)
    static constexpr double square = Platform::StatusBar::squareLength;

    // `bar` is the desktop's menu bar (null: none is served, and the item is never created).
    explicit StatusItem(Platform::StatusBar *bar, QObject *parent = nullptr);
    ~StatusItem() override;

    // Puts the item into the menu bar; false when it is there already or the desktop serves no
    // menu bar.
    bool create(double length = square);
    bool isCreated() const;
    // PNG bytes (empty: no image); false, with the old image kept, when they do not decode or the
    // item does not exist.
    bool setImage(const QByteArray &png, bool isTemplate);
    bool setImage(const QImage &image, bool isTemplate);
    void setAccessibilityLabel(const QString &label);
    // Global top-left coordinates; empty when the item does not exist.
    QRect frame() const;
    // Takes the item off the menu bar at once and closes its popover.
    void remove();

    // Shows `popup` (made a `Qt::Popup` if it is not one) under the item, or above it when it does
    // not fit below; `remove` closes it.
    void showPopover(QWidget *popup);
    QWidget *popover() const { return popover_; }
    // Where a popup of `size` goes for an anchor: centred under it, flipped above when the room
    // below in `available` is too small and above is larger, then kept inside `available`.
    static QPoint popoverPosition(const QRect &anchor, const QSize &size, const QRect &available);

signals:
    void clicked(Qt::MouseButton button, Platform::Simulated::StatusItem::Phase phase);

private:
    Platform::StatusBar *bar_;
    std::shared_ptr<Platform::StatusItem> item_;
    QPointer<QWidget> popover_;
};

} // namespace Platform::Simulated
