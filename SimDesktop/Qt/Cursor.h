#pragma once

#include <qpa/qplatformcursor.h>

namespace SimDesktopQt {

// The pointer is the server's: it moves only by posted or hardware mouse events, so setPos does
// nothing and pos() is the last location the server reported.
class Cursor : public QPlatformCursor {
public:
    void changeCursor(QCursor *, QWindow *) override {}
    QPoint pos() const override;
    void setPos(const QPoint &) override {}
};

} // namespace SimDesktopQt
