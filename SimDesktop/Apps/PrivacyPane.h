#pragma once

#include "SimDesktop/Client/Client.h"

#include <QImage>
#include <QObject>
#include <QTimer>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace SimDesktopApps {

// The Privacy & Security pane of the System Settings stand-in, at its Accessibility list: the
// applications that asked for trust, each with the switch that grants or revokes it through the
// session, as the system's own pane does. Only this pane exists; any privacy address opens it.
// Runs on the GUI thread; the session is asked on a control connection of its own, because trust
// is the session's to give.
class PrivacyPane : public QObject {
public:
    PrivacyPane(SimDesktop::Client &client, std::filesystem::path frames);

    // Opens the window, or brings it forward, in the display's visible frame.
    void open(const SimDesktop::Display &display);
    bool owns(std::uint32_t windowId) const { return windowId != 0 && windowId == window_; }
    void closed();
    // A press on a row flips its switch.
    void pressed(SimDesktop::Point at);
    // Paints once Qt is up; later the rows are read again each second while the window is open,
    // so a grant made elsewhere shows too.
    void paint(bool dark);

    struct Row {
        std::int32_t pid = 0;
        std::string name;
        std::string bundleId;
        bool trusted = false;
        friend bool operator==(const Row &, const Row &) = default;
    };

private:
    std::vector<Row> readRows();
    void refresh(bool force);
    QImage picture() const;

    SimDesktop::Client &client_;
    std::unique_ptr<SimDesktop::Client> control_;
    std::filesystem::path frames_;
    std::uint32_t window_ = 0;
    std::vector<Row> rows_;
    bool dark_ = false;
    double scale_ = 1;
    bool painting_ = false;
    QTimer poll_;
};

} // namespace SimDesktopApps
