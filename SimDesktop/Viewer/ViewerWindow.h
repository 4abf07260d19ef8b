#pragma once

#include "Compositor.h"

#include <QImage>
#include <QTimer>
#include <QWidget>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace SimDesktopViewer {

// The interactive view: the session's screen scaled into the window, redrawn about thirty times a
// second; while it has focus, host keys (by physical position) and mouse input go to the session
// as hardware input, and losing focus releases everything held.
class ViewerWindow : public QWidget {
public:
    ViewerWindow(SimDesktop::Client &control, Compositor &compositor, bool swapControlAndSuper);

protected:
    void paintEvent(QPaintEvent *) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void refresh();
    void send(const std::vector<std::string> &argv);
    QPointF sessionPoint(QPointF widgetPoint) const;
    QRectF target() const;
    int macKey(QKeyEvent *event) const;
    // A press on the menu-bar strip goes to what is drawn there (a status item, a menu title),
    // never to the windows below; true when `at` is on the strip.
    bool pressOnStrip(QPointF at, const std::string &button);
    // A press on what the desktop draws itself (window buttons, title bars, the Dock) is handled
    // here and never reaches the session; true when `at` is on such a part.
    bool pressOnDesktop(QPointF at, Qt::MouseButton button);
    bool releaseOnDesktop(QPointF at, Qt::MouseButton button);

    SimDesktop::Client &control_;
    Compositor &compositor_;
    bool swap_;
    QImage frame_;
    QRectF bounds_;
    QTimer timer_;
    std::set<int> heldKeys_;
    std::set<std::string> heldButtons_;
    // The status item a button went down on, so its up goes there too.
    std::map<std::string, std::size_t> stripPresses_;
    // A left press on a window button or a Dock tile, which acts when the click ends on it too.
    std::optional<Press> desktopPress_;
    // A title bar being dragged: the window and where the press was in it.
    std::optional<std::pair<std::uint32_t, QPointF>> titleDrag_;
};

} // namespace SimDesktopViewer
