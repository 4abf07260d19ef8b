#pragma once

#include "SimDesktop/Protocol/Frame.h"
#include "SimDesktop/Server/Loop/Connection.h"

#include <nlohmann/json.hpp>

#include <array>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace SimDesktop {

class Connections;
class Logger;
class SessionConfig;
class Apps;
class Displays;

// The menu bar of the primary display: the status items of every application, right-aligned with
// the newest leftmost, and the main-menu titles each application publishes for the time it is in
// front. Items belong to the connection that made them and vanish with it. Frames are CG (top-left
// of the primary display, y down); whenever the strip changes, owners hear their items' new frames.
class StatusItems {
public:
    using Frame = std::array<double, 4>; // x, y, width, height

    StatusItems(Connections &connections, Logger &log, const SessionConfig &config, Apps &apps,
                const Displays &displays)
        : connections_(connections), log_(log), config_(config), apps_(apps), displays_(displays) {}

    // Requests of the menu bar (Op::StatusItem, Op::MainMenu); false when `op` is not one of them.
    bool handle(Connection &c, Op op, std::uint32_t id, const nlohmann::json &args);
    void connectionClosed(const Connection &c);
    // Tells owners about frames that moved since they last heard (after a removal, a display or
    // menu-bar height change); once per turn of the server's loop.
    void refreshFrames();

    // The strip across the top of the primary display; empty without displays.
    Frame strip() const;
    nlohmann::json list() const;

    // ---- the harness's clicks ----
    std::size_t count() const { return items_.size(); }
    // The item at `index` (< count()) is clicked with the button, in the phases given (down and
    // up when none) that its owner asked for: {itemId, sent}.
    nlohmann::json click(std::size_t index, bool right, const std::optional<std::string> &phase);
    // {png, template, imageHash} of the item at `index` (< count()), null without an image.
    nlohmann::json image(std::size_t index) const;
    // The strip, the front application and its menu titles, the items.
    nlohmann::json menuBar() const;
    // The front application is told its menu title at `index` was clicked at `location`; false
    // when it has no title there. Throws std::out_of_range when no front application can show it.
    bool clickTitle(std::size_t index, const nlohmann::json &location);

    // ---- Accessibility and the keyboard ----
    struct ItemView {
        std::uint32_t id = 0;
        pid_t owner = 0;
        std::string label;
        Frame frame{};
    };
    // Every item as the strip shows it, left to right; with `owner`, only that application's.
    std::vector<ItemView> itemsLeftToRight(std::optional<pid_t> owner = std::nullopt) const;
    // The item pressed as a left click; false when it is gone.
    bool press(std::uint32_t itemId);
    // The main-menu titles `pid` published; none when it published no menu.
    std::vector<std::string> titlesOf(pid_t pid) const;
    // The front application's title at `index` opened under itself, as a click on it does.
    bool openTitle(std::size_t index);
    // What the keyboard highlights on the strip (Control-F2, Control-F8): a title by its index or a
    // status item by its number; `menuBar()` reports it and the viewer draws it.
    struct Highlight {
        bool statusItem = false;
        std::uint32_t which = 0;
        friend bool operator==(const Highlight &, const Highlight &) = default;
    };
    const std::optional<Highlight> &highlight() const { return highlight_; }
    void setHighlight(std::optional<Highlight> highlight) { highlight_ = highlight; }

private:
    struct Item {
        std::uint32_t id = 0;
        pid_t owner = 0;
        std::uint64_t connection = 0;
        double length = -2;
        std::string image; // PNG bytes; empty: none
        bool isTemplate = false;
        std::string label;
        std::uint64_t actionMask = 0;
        Frame announced{}; // the frame the owner last heard of
    };
    struct MainMenu {
        pid_t pid = 0;
        std::vector<std::string> titles;
    };

    std::map<std::uint32_t, Frame> layout() const;
    Item &ownItem(const Connection &c, const nlohmann::json &args);
    void update(Item &item, const nlohmann::json &args);
    nlohmann::json record(const Item &item, const Frame &frame, std::size_t index) const;

    Connections &connections_;
    Logger &log_;
    const SessionConfig &config_;
    Apps &apps_;
    const Displays &displays_;
    std::vector<Item> items_; // in creation order: rightmost first
    std::uint32_t nextId_ = 1;
    std::map<std::uint64_t, MainMenu> menus_; // by connection
    std::optional<Highlight> highlight_;
};

} // namespace SimDesktop
