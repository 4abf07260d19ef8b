/*
 * Holds a window's pixels in one image that Qt paints into, and writes copies of it to a folder
 * derived from the client's socket path. Each flush registers the store under its window number
 * and makes sure one export timer is pending. The timer reads the image when it fires, so flushes
 * in between need no export of their own.
 */
#include "SimDesktop/Qt/BackingStore.h"

#include "SimDesktop/Frames/FrameExport.h"
#include "SimDesktop/Qt/WindowSystem.h"

#include "SimDesktop/Client/Client.h"

#include <QPainter>
#include <QTimer>
#include <QWindow>

#include <map>

namespace SimDesktopQt {

namespace FrameExport = SimDesktopFrames::FrameExport;

namespace {

// GUI thread only, like the stores themselves.
std::map<std::uint32_t, BackingStore *> stores;

} // namespace

BackingStore::BackingStore(QWindow *window) : QPlatformBackingStore(window) {}

BackingStore::~BackingStore() {
    // Matches by store rather than by the last number, so entries under earlier window numbers go
    // too and no dangling pointer stays behind.
    std::erase_if(stores, [this](const auto &entry) { return entry.second == this; });
}

void BackingStore::resize(const QSize &size, const QRegion &) {
    const qreal dpr = window()->devicePixelRatio();
    const QSize pixels = size * dpr;
    // An unchanged size keeps the painted pixels; otherwise they are dropped for a clear image. A
    // 200x100 window at ratio 2 gets 400x200 pixels.
    if (image_.size() == pixels && image_.devicePixelRatio() == dpr)
        return;
    image_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    image_.setDevicePixelRatio(dpr);
    image_.fill(Qt::transparent);
}

void BackingStore::beginPaint(const QRegion &region) {
    // Painting composes over what is there; a translucent window must start from clear pixels.
    QPainter painter(&image_);
    // The default mode would blend transparent over the old pixels and leave them as they were;
    // Source replaces them.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    for (const QRect &r : region)
        painter.fillRect(r, Qt::transparent);
}

void BackingStore::flush(QWindow *window, const QRegion &, const QPoint &) {
    ++frames_;
    if (!window || !window->handle())
        return;
    windowId_ = static_cast<std::uint32_t>(window->winId());
    stores[windowId_] = this;
    // The viewer's copy: at most ten frames a second, the latest one wins.
    if (!exportPending_) {
        exportPending_ = true;
        // The first flush exports on the next turn of the event loop, later ones after 100 ms.
        // Flushes at 0, 30 and 60 ms of that wait share a single export.
        QTimer::singleShot(frames_ == 1 ? 0 : 100, &exportContext_, [this] { exportFrame(); });
    }
}

void BackingStore::exportFrame() {
    // Cleared before the checks, so a skipped export does not block the ones after it.
    exportPending_ = false;
    auto *system = WindowSystem::instance();
    if (system && windowId_)
        FrameExport::write(FrameExport::folder(system->client().socketPath()), windowId_, image_);
}

BackingStore *BackingStore::forWindow(std::uint32_t windowId) {
    auto it = stores.find(windowId);
    return it == stores.end() ? nullptr : it->second;
}

} // namespace SimDesktopQt
