#pragma once

#include <qpa/qplatformwindow.h>

#include <nlohmann/json.hpp>

#include <cstdint>

namespace SimDesktopQt {

class WindowSystem;

// A Qt window as a window of the simulated desktop. Frame = content (no decoration), positions
// in global CG points. Qt's requests go to the server at once and Qt sees its requested geometry
// immediately; changes the server makes (Accessibility writes, the user) come back as ordered
// notices and are applied without echo.
class Window : public QPlatformWindow {
public:
    Window(QWindow *window, WindowSystem &system);
    ~Window() override;

    WId winId() const override { return id_; }
    std::uint32_t number() const { return id_; }

    void setGeometry(const QRect &rect) override;
    void setVisible(bool visible) override;
    void setWindowTitle(const QString &title) override;
    void setWindowFlags(Qt::WindowFlags flags) override;
    void setWindowState(Qt::WindowStates state) override;
    void raise() override;
    void lower() override {}
    void requestActivateWindow() override;
    void propagateSizeHints() override;
    bool setMouseGrabEnabled(bool grab) override;
    bool setKeyboardGrabEnabled(bool grab) override;
    // The server ended our grab (another application came forward, or ours hid).
    void grabEnded();
    bool isExposed() const override;
    // The title bar the desktop draws above a titled window's content frame (none for a window
    // whose content reaches under it, a sheet or a full-screen window), so Qt's frame geometry is
    // what the desktop shows and keeps below the menu bar.
    QMargins frameMargins() const override;

    // The server's record changed (GUI thread).
    void serverChanged(const nlohmann::json &body);
    // Traits changed through the bridge: sends them again.
    void traitsChanged();
    // The fields sent at registration and on every flag or trait change.
    nlohmann::json traits() const;
    // The style bits of a titled window with these flags.
    static int titledStyle(Qt::WindowFlags flags);

private:
    void expose();

    WindowSystem &system_;
    std::uint32_t id_ = 0;
    bool visible_ = false;
    bool minimised_ = false;
    bool mouseGrab_ = false;
};

} // namespace SimDesktopQt
