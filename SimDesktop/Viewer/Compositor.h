#pragma once

#include <QImage>

#include <filesystem>

namespace SimDesktop {
class Client;
}

namespace SimDesktopViewer {

// The session's screen as one image: every display's desktop, the menu-bar strip on the primary
// display, and every visible window composited back to front with alpha from the frames its
// owner exports (a plain panel where none arrived yet). Global CG points times `scale`.
class Compositor {
public:
    Compositor(SimDesktop::Client &control, std::filesystem::path framesFolder)
        : control_(control), frames_(std::move(framesFolder)) {}

    // Throws SimDesktop::ClientError when the session does not answer.
    QImage render(double scale, bool withPointer);
    // The arrangement's bounds in global points (the union of the displays).
    QRectF bounds();

private:
    SimDesktop::Client &control_;
    std::filesystem::path frames_;
};

} // namespace SimDesktopViewer
