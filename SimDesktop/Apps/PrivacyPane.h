#pragma once

#include "SimDesktop/Client/Client.h"

#include <QImage>
#include <QObject>
#include <QTimer>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace SimDesktopApps {

// The Privacy & Security pane of the System Settings stand-in, at its Accessibility list: the
// applications that asked for trust, each with the switch that grants or revokes it through the
// session, as the system's own pane does. Only this pane exists; any privacy address opens it.
// Runs on the GUI thread; the session is asked on a control connection of its own, because trust
// is the session's to give. A switch flips on a pointer press on its row, on Space while it has
// the keyboard focus (Tab, Shift-Tab and the Up and Down arrows move it; the ring shows once they
// have), and on an Accessibility press (PrivacyPaneTree).
class PrivacyPane : public QObject {
public:
    PrivacyPane(SimDesktop::Client &client, std::filesystem::path frames);

    // Opens the window, or brings it forward, in the display's visible frame.
    void open(const SimDesktop::Display &display);
    bool owns(std::uint32_t windowId) const { return windowId != 0 && windowId == window_; }
    void closed();
    // Where the desktop put the window (its content frame, CG).
    void moved(const SimDesktop::Rect &frame) { frame_ = frame; }
    // A press on a row flips its switch.
    void pressed(SimDesktop::Point at);
    // A key down delivered to the window (flags as delivered); false when the pane has no use for it.
    bool keyDown(std::uint16_t code, std::uint64_t flags);
    // Paints once Qt is up; later the rows are read again each second while the window is open,
    // so a grant made elsewhere shows too.
    void paint(bool dark);

    struct Row {
        std::int32_t pid = 0;
        std::string name;
        std::string bundleId;
        bool trusted = false;
        friend bool operator==(const Row &, const Row &) = default;
        // What the row reads and shows: the application's name, else its identifier.
        const std::string &title() const { return name.empty() ? bundleId : name; }
    };

    std::uint32_t window() const { return window_; }
    const SimDesktop::Rect &frame() const { return frame_; }
    const std::vector<Row> &rows() const { return rows_; }
    // The row whose switch has the keyboard focus; none until something gave it.
    std::optional<std::size_t> focusedRow() const;
    // Grants or revokes the row's application, as its switch does.
    void flip(std::size_t row);
    // The row's switch takes the keyboard focus; `ring`: show it (keys and a screen reader move
    // focus visibly, a pointer press does not).
    void focus(std::size_t row, bool ring);

private:
    std::vector<Row> readRows();
    void refresh(bool force);
    void repaint();
    // Moves the focus `step` rows, round the ends with `wrap`.
    void moveFocus(int step, bool wrap);
    QImage picture() const;

    SimDesktop::Client &client_;
    std::unique_ptr<SimDesktop::Client> control_;
    std::filesystem::path frames_;
    std::uint32_t window_ = 0;
    SimDesktop::Rect frame_{};
    std::vector<Row> rows_;
    std::int32_t focusedPid_ = 0; // the focus follows its application when rows come and go
    bool ring_ = false;
    bool dark_ = false;
    double scale_ = 1;
    bool painting_ = false;
    QTimer poll_;
};

} // namespace SimDesktopApps
