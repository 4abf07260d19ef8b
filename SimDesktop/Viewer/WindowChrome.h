#pragma once

#include <QPainter>
#include <QRectF>
#include <QString>

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace SimDesktopViewer {

// What the desktop draws around a window its owner paints: for a titled window a title bar above
// the content frame (window frames are content frames) with the title and the close, minimise and
// zoom buttons, a thin border and a shadow. A full-size-content window (transparent title bar) keeps
// its own top band and gets only the buttons over it, the border and the shadow; borderless windows,
// sheets, full-screen windows and desktop elements get nothing.
class WindowChrome {
public:
    enum class Button { Close, Minimise, Zoom };

    // From a record of `window list`.
    explicit WindowChrome(const nlohmann::json &record);

    std::uint32_t windowId() const { return windowId_; }
    std::int32_t owner() const { return owner_; }
    const QRectF &content() const { return content_; }
    bool decorated() const { return decorated_; }
    // Empty when the window draws its own top band.
    const QRectF &titleBar() const { return titleBar_; }
    // The button under `at` that acts (a button the style does not enable takes the press and does nothing).
    std::optional<Button> buttonAt(QPointF at) const;
    QRectF buttonFrame(Button button) const;
    // The control command a click on `button` runs.
    std::vector<std::string> command(Button button) const;

    void drawShadow(QPainter &p) const;
    void drawFrame(QPainter &p, bool dark) const;

private:
    bool enabled(Button button) const;

    std::uint32_t windowId_ = 0;
    std::int32_t owner_ = 0;
    QRectF content_;
    QRectF titleBar_;
    QPointF buttonsOrigin_; // the close button's centre
    QString title_;
    std::uint32_t style_ = 0;
    bool key_ = false;
    bool decorated_ = false;
};

} // namespace SimDesktopViewer
