#pragma once

#include "SimDesktop/Protocol/Frame.h"
#include "SimDesktop/Protocol/WindowMessages.h"
#include "SimDesktop/Server/Loop/Connection.h"
#include "SimDesktop/Server/Model/Model.h"

#include <nlohmann/json.hpp>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace SimDesktop {

class Loop;
class Connections;
class SessionConfig;
class Apps;
class Displays;
class Trust;
class Accessibility;
class PanelScript;

// The window model beyond what delivery needs: the owner's full set of fields and ordering
// operations, minimise and full screen, key-window notices, the on-screen window list with its
// test hooks, changes made "as the user", and the journal of window changes. The records
// themselves live in `Apps` (one model); every change made from outside is pushed to the owner
// in the order it happened.
class Windows {
public:
    Windows(Loop &loop, Connections &connections, const SessionConfig &config, Apps &apps,
            const Displays &displays, Trust &trust);
    ~Windows();

    // The owner's fields and ordering operations of a create or update request.
    void applyOwnerFields(WindowEntry &w, const nlohmann::json &args);

    // ---- changes from outside (Accessibility, the user hook) ----
    void setFrame(WindowEntry &w, double x, double y, double width, double height, const std::string &cause,
                  const std::string &attribute = {});
    // Returns false when nothing changed.
    bool setMinimised(WindowEntry &w, bool minimised, const std::string &cause);
    // Between the user's frame and the standard frame (the visible frame of its display), as the
    // window's zoom button does; the owner learns the frame.
    void zoom(WindowEntry &w);
    // To the front of its app's windows, without activating the app.
    void raise(WindowEntry &w);
    void notifyOwner(const WindowEntry &w, const std::string &cause, const std::string &attribute = {});
    // While a hold lasts, an owner hears of each window it changed once, when the last hold ends,
    // with the state the window is left in: a change made of several writes reaches it as one.
    class [[nodiscard]] OwnerNoticeHold {
    public:
        explicit OwnerNoticeHold(Windows &windows) : windows_(&windows) { ++windows.noticeHolds_; }
        OwnerNoticeHold(const OwnerNoticeHold &) = delete;
        OwnerNoticeHold &operator=(const OwnerNoticeHold &) = delete;
        ~OwnerNoticeHold() { windows_->releaseOwnerNotices(); }

    private:
        Windows *windows_;
    };
    OwnerNoticeHold holdOwnerNotices() { return OwnerNoticeHold(*this); }

    // A size kept inside `w`'s limits: its owner's, and with `withPolicy` also the ones its
    // Accessibility policy declares (which only writes from outside obey).
    void clampSize(const WindowEntry &w, double &width, double &height, bool withPolicy) const;
    // The sheet on screen attached to `parent`, if any (the front one).
    WindowEntry *attachedSheet(const WindowEntry &parent) const;

    // The owner's windows front to back (level, then z-order), ordered-out ones left out.
    std::vector<WindowEntry *> windowsOf(pid_t pid);
    // The height of the title bar the desktop draws above the window's content, 0 for none.
    static double titleBarInset(const WindowEntry &w);
    // A record's frame is its content; what others see of a window (Accessibility, the window
    // list) is the whole window, the title bar included, as on the real system.
    struct WholeFrame {
        double x, y, width, height;
    };
    static WholeFrame wholeFrame(const WindowEntry &w) {
        const double bar = titleBarInset(w);
        return {w.x, w.y - bar, w.width, w.height + bar};
    }
    static bool isDesktopElement(const WindowEntry &w) {
        return w.level <= WindowWire::DesktopElementLevelLimit;
    }

    // ---- the on-screen list ----
    // Throws std::runtime_error when a hook makes it unreadable.
    nlohmann::json onScreenList(bool excludeDesktopElements, std::optional<std::uint32_t> single);
    nlohmann::json fullRecord(const WindowEntry &w) const;

    // Sends key-window notices when the key window of the front app changed since the last call.
    void refreshKey();

    Accessibility &accessibility() { return *accessibility_; }

    // Requests of the window area; false when `op` is not one of them.
    bool handle(Connection &c, Op op, std::uint32_t id, const nlohmann::json &args);

    // ---- the harness's view and hooks ----
    WindowEntry *window(std::uint32_t id);
    // Every window's full record, front to back (level, then z-order), ordered-out ones included.
    nlohmann::json records() const;
    // The owner is asked to close `w`, as its close button would.
    void requestClose(const WindowEntry &w);
    // The next `count` single-window queries of the on-screen list leave `w` out (-1: always).
    void forceOffscreen(const WindowEntry &w, int count) { forcedOffscreen_[w.id] = count; }
    // The list reports `w` without its bounds.
    void dropBounds(const WindowEntry &w) { withoutBounds_.insert(w.id); }
    // The next `count` reads of the on-screen list fail (-1: always).
    void failLists(int count) { listFailures_ = count; }
    PanelScript &panels() { return *panels_; }

    void journal(nlohmann::json entry);
    // A window its owner has just brought on screen: a titled window keeps its title bar below
    // the menu bar, and the owner learns the frame it got.
    void shownByOwner(WindowEntry &w);
    const nlohmann::json &journalEntries() const { return journal_; }

private:
    // Where `w` must be after a change: inside its limits and, for a sheet, at the top centre of
    // its parent. False when nothing moved.
    bool constrain(WindowEntry &w, bool withPolicy);
    // A window ordered on screen keeps its title bar below the menu bar. False when nothing moved.
    bool keepTitleBarBelowMenuBar(WindowEntry &w);
    // A parent's sheets follow its frame and stay in front of it; their owners learn the frames.
    void placeSheetsOf(const WindowEntry &parent, bool raise, const std::string &cause, int depth = 0);
    // `key` ("cgFrame", "cgVisibleFrame") of the display holding the window's centre, else of the primary.
    nlohmann::json displayFrameOf(const WindowEntry &w, const char *key) const;

    Connections &connections_;
    Apps &apps_;
    const Displays &displays_;
    std::unique_ptr<Accessibility> accessibility_;
    std::unique_ptr<PanelScript> panels_;          // panels and alerts are windows the session may script
    std::map<std::uint32_t, int> forcedOffscreen_; // window -> single-window queries left
    std::set<std::uint32_t> withoutBounds_;
    int listFailures_ = 0;                                // -1: always
    std::map<std::uint32_t, nlohmann::json> savedFrames_; // before full screen
    std::map<std::uint32_t, nlohmann::json> zoomed_;      // {user, zoomed} frames of a zoomed window
    void releaseOwnerNotices();
    int noticeHolds_ = 0;
    struct HeldNotice {
        std::uint32_t window;
        std::string cause, attribute;
    };
    std::vector<HeldNotice> heldNotices_; // in the order the windows first changed
    std::uint32_t lastKey_ = 0;
    pid_t lastKeyOwner_ = 0;
    nlohmann::json journal_ = nlohmann::json::array();
};

} // namespace SimDesktop
