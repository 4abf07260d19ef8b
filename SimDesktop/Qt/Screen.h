#pragma once

#include "SimDesktop/Client/Types.h"

#include <qpa/qplatformscreen.h>

#include <memory>

namespace SimDesktopQt {

class Cursor;

// One display of the session: geometry and visible frame in global CG points, the display's
// scale as device pixel ratio, and 72 dpi, so that a point is a logical pixel and 13 pt is 13 px.
class Screen : public QPlatformScreen {
public:
    explicit Screen(const SimDesktop::Display &display);
    ~Screen() override;

    void update(const SimDesktop::Display &display) { display_ = display; }
    std::uint32_t displayId() const { return display_.displayId; }

    QRect geometry() const override;
    QRect availableGeometry() const override;
    int depth() const override { return 32; }
    QImage::Format format() const override { return QImage::Format_ARGB32_Premultiplied; }
    QDpi logicalDpi() const override { return {72, 72}; }
    QDpi logicalBaseDpi() const override { return {72, 72}; }
    qreal devicePixelRatio() const override { return display_.scale; }
    QString name() const override;
    QList<QPlatformScreen *> virtualSiblings() const override;
    QPlatformCursor *cursor() const override;
    QPixmap grabWindow(WId window, int x, int y, int width, int height) const override;

private:
    SimDesktop::Display display_;
    std::unique_ptr<Cursor> cursor_;
};

} // namespace SimDesktopQt
