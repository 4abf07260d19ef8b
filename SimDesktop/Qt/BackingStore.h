#pragma once

#include <qpa/qplatformbackingstore.h>

#include <QImage>
#include <QObject>

#include <cstdint>

namespace SimDesktopQt {

// A window's pixels: premultiplied ARGB at the window's size times its screen's scale, so
// translucent panels and overlays composite with alpha.
class BackingStore : public QPlatformBackingStore {
public:
    explicit BackingStore(QWindow *window);
    ~BackingStore() override;

    QPaintDevice *paintDevice() override { return &image_; }
    void resize(const QSize &size, const QRegion &staticContents) override;
    void beginPaint(const QRegion &region) override;
    void flush(QWindow *window, const QRegion &region, const QPoint &offset) override;
    QImage toImage() const override { return image_; }

    const QImage &image() const { return image_; }
    std::uint64_t frames() const { return frames_; }

    // The store of a window of this process, by window number; null when there is none.
    static BackingStore *forWindow(std::uint32_t windowId);

private:
    void exportFrame();

    QImage image_;
    std::uint64_t frames_ = 0;
    std::uint32_t windowId_ = 0;
    bool exportPending_ = false;
    // Context of the export timer: it dies with the store, so no timer outlives it.
    QObject exportContext_;
};

} // namespace SimDesktopQt
