#pragma once

#include <QImage>
#include <QString>

#include <cstdint>
#include <string>

class QWidget;

namespace SimDesktopQt {

// Window captures, content only (frames carry no decoration): no title bar, cursor, shadow or
// surroundings. A capture reports failure rather than an empty image.
struct CaptureResult {
    QImage image;
    std::string error; // empty on success
    bool ok() const { return error.empty(); }
};

class Capture {
public:
    // The widget's window content at `scale` (pending layouts applied first).
    static CaptureResult widget(QWidget *widget, double scale);
    // A visible top-level window of this process by its window number, at twice its frame in
    // points (fractions dropped).
    static CaptureResult windowNumber(std::uint32_t number, double scale = 2);
    // Writes a PNG and, only when the file was written, prints "SCREENSHOT: <path>".
    static bool writePng(const QImage &image, const QString &path);

    static constexpr const char *MissingWindow = "Window is missing from ScreenCaptureKit";
};

} // namespace SimDesktopQt
