#pragma once

#include "Ombrisk/Widgets/MenuContentView.h"

#include <QPointer>
#include <QRect>
#include <QWidget>

namespace Ombrisk {

// The popover itself: a transient popup window under its anchor that holds one content view at a
// time and takes the size of the content it is given. A click elsewhere closes it (the desktop's
// popup grab); `closed` tells its owner, however it closed.
class MenuContentController : public QWidget {
    Q_OBJECT
public:
    explicit MenuContentController(QRect anchor);

    // Replaces the content, sizes the popover to it and places it under the anchor again.
    void setContent(MenuContentView *content);
    MenuContentView *content() const { return content_; }
    QRect anchor() const { return anchor_; }

    // Below this, a menu may cover its anchor rather than show only a few rows.
    static constexpr int minimumRoom = 200;

    // Centred under the anchor, above it when there is no room below and more above, and kept
    // inside the available area.
    static QPoint placement(const QRect &anchor, const QSize &size, const QRect &available);
    // The height a menu may take: the larger room beside the anchor (below or above it), or the
    // whole available height when neither holds `minimumRoom`. A taller menu scrolls.
    static int room(const QRect &anchor, const QRect &available);

signals:
    void closed();

protected:
    void hideEvent(QHideEvent *event) override;

private:
    QRect anchor_;
    QPointer<MenuContentView> content_;
};

} // namespace Ombrisk
