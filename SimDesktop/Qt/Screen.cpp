/*
 * Presents one session display to Qt, taking its geometry from the stored Display and window grabs
 * from the in-memory backing stores instead of a real screen.
 */
#include "SimDesktop/Qt/Screen.h"

#include "SimDesktop/Qt/BackingStore.h"
#include "SimDesktop/Qt/Cursor.h"
#include "SimDesktop/Qt/WindowSystem.h"

#include <QPixmap>

namespace SimDesktopQt {

namespace {

QRect toRect(const SimDesktop::Rect &r) {
    return QRect(qRound(r.x), qRound(r.y), qRound(r.width), qRound(r.height));
}

} // namespace

Screen::Screen(const SimDesktop::Display &display) : display_(display), cursor_(std::make_unique<Cursor>()) {}

Screen::~Screen() = default;

QRect Screen::geometry() const {
    return toRect(display_.cgFrame);
}

QRect Screen::availableGeometry() const {
    return toRect(display_.cgVisibleFrame);
}

QString Screen::name() const {
    return QString::number(display_.displayId);
}

QList<QPlatformScreen *> Screen::virtualSiblings() const {
    QList<QPlatformScreen *> siblings;
    if (auto *system = WindowSystem::instance())
        for (Screen *s : system->screens())
            siblings.append(s);
    // Qt expects a screen among its own siblings, so it adds itself when the window system is
    // absent or does not list it yet.
    if (!siblings.contains(const_cast<Screen *>(this)))
        siblings.append(const_cast<Screen *>(this));
    return siblings;
}

QPlatformCursor *Screen::cursor() const {
    return cursor_.get();
}

QPixmap Screen::grabWindow(WId window, int x, int y, int width, int height) const {
    BackingStore *store = BackingStore::forWindow(static_cast<std::uint32_t>(window));
    if (!store)
        return QPixmap();
    const QImage &image = store->image();
    const qreal dpr = image.devicePixelRatio();
    // Arguments are logical pixels, the image device pixels: at ratio 2, x 10 and width 100 become
    // 20 and 200. A negative size stands for the image's full width or height.
    const int w = width < 0 ? image.width() : qRound(width * dpr);
    const int h = height < 0 ? image.height() : qRound(height * dpr);
    QPixmap grabbed = QPixmap::fromImage(image.copy(qRound(x * dpr), qRound(y * dpr), w, h));
    grabbed.setDevicePixelRatio(dpr);
    return grabbed;
}

} // namespace SimDesktopQt
