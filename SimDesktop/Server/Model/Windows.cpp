/*
 * Applies owners' requests and changes from outside to the window records held by `Apps`. Changes
 * of geometry mostly take one path: `constrain` corrects the record, `journal` logs it,
 * `notifyOwner` tells the owner and `placeSheetsOf` brings attached sheets along. Two pieces of
 * state span calls: a hold count that gathers owner notices until `releaseOwnerNotices`, and the
 * last announced key window, against which `refreshKey` compares. Window lists and records are
 * built from the entries on each query. Accessibility and panel requests are passed on to helper
 * objects.
 */
#include "SimDesktop/Server/Model/Windows.h"

#include "SimDesktop/Server/Accessibility/Accessibility.h"
#include "SimDesktop/Server/Arguments/PeerText.h"
#include "SimDesktop/Server/Loop/Connections.h"
#include "SimDesktop/Server/Loop/Loop.h"
#include "SimDesktop/Server/Model/Apps.h"
#include "SimDesktop/Server/Model/Displays.h"
#include "SimDesktop/Server/Model/PanelScript.h"
#include "SimDesktop/Server/Model/Trust.h"
#include "SimDesktop/Server/System/SessionConfig.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <stdexcept>
#include <utility>

namespace SimDesktop {

namespace {

nlohmann::json frameOf(const WindowEntry &w) {
    return {w.x, w.y, w.width, w.height};
}

// Exact comparison on purpose: the smallest difference counts as a change that the owner should
// hear about.
bool sameFrame(const WindowEntry &w, const double f[4]) {
    return w.x == f[0] && w.y == f[1] && w.width == f[2] && w.height == f[3];
}

// A window that names itself as its parent is not a sheet, which keeps `constrain` from centring
// it on itself.
bool isSheet(const WindowEntry &w) {
    return w.parent && w.parent != w.id && w.parentRelation == "sheet";
}

} // namespace

// `Accessibility` receives `*this` while this object is still being built, so its constructor must
// not call back into it.
Windows::Windows(Loop &loop, Connections &connections, const SessionConfig &config, Apps &apps,
                 const Displays &displays, Trust &trust)
    : connections_(connections), apps_(apps), displays_(displays),
      accessibility_(
          std::make_unique<Accessibility>(loop, connections, config, apps, displays, trust, *this)),
      panels_(std::make_unique<PanelScript>(connections)) {}

// Defined here because std::unique_ptr needs the complete helper types to delete them.
Windows::~Windows() = default;

// Takes over just the keys present in `args`. The order counts: plain fields first, then
// minimising and full screen, then visibility and stacking, and the constraints last, so they see
// the new limits, parent and frame.
void Windows::applyOwnerFields(WindowEntry &w, const nlohmann::json &args) {
    // Read before anything changes, so a refused text leaves the window as it was.
    std::optional<std::string> title, label;
    if (args.contains("title"))
        title = PeerText::checked(args["title"], "the window title");
    if (args.contains("accessibilityLabel"))
        label = PeerText::checked(args["accessibilityLabel"], "the window's accessibility label");
    auto flag = [&](const char *key, bool &field) {
        if (args.contains(key))
            field = args[key].get<bool>();
    };
    for (const char *key : {"minSize", "maxSize"})
        if (args.contains(key)) {
            double width = 0, height = 0;
            if (!WindowWire::numberPair(args, key, width, height) || width < 0 || height < 0)
                throw std::invalid_argument(std::string(key) + " must be [width, height] of at least 0");
            // The second letter tells "minSize" from "maxSize".
            if (key[1] == 'i')
                w.minWidth = width, w.minHeight = height;
            else
                w.maxWidth = width, w.maxHeight = height;
        }
    if (args.contains("style")) {
        w.style = args["style"].get<std::uint32_t>();
        // A non-activating panel never takes the keyboard.
        if (w.style & WindowWire::Style::NonactivatingPanel) {
            w.canBecomeKey = false;
            w.canBecomeMain = false;
        }
    }
    // Read after the style, so an explicit flag in the same request overrides what the style just
    // set.
    flag("canBecomeKey", w.canBecomeKey);
    flag("canBecomeMain", w.canBecomeMain);
    flag("floating", w.floating);
    flag("hidesOnDeactivate", w.hidesOnDeactivate);
    flag("acceptsFirstMouse", w.acceptsFirstMouse);
    if (title)
        w.title = std::move(*title);
    if (args.contains("collectionBehavior"))
        w.collectionBehavior = args["collectionBehavior"].get<std::uint64_t>();
    if (args.contains("parent")) {
        // A parent sent without a relation makes the window a "child", so a sheet's owner has to
        // repeat "sheet" whenever it sends the parent.
        w.parent = args["parent"].get<std::uint32_t>();
        w.parentRelation = args.value("parentRelation", std::string("child"));
    }
    if (label)
        w.accessibilityLabel = std::move(*label);
    if (args.contains("axPolicy")) {
        if (!args["axPolicy"].is_object())
            throw std::invalid_argument("axPolicy must be an object");
        w.axPolicy = args["axPolicy"];
    }
    // With the cause "owner", `setMinimised` journals the change but sends no notice back to the
    // one who asked.
    if (args.contains("minimised"))
        setMinimised(w, args["minimised"].get<bool>(), "owner");
    if (args.contains("fullScreen")) {
        bool on = args["fullScreen"].get<bool>();
        // Only the change into full screen saves the frame; a repeated request would otherwise
        // overwrite it with the display's frame.
        if (on && !w.fullScreen) {
            savedFrames_[w.id] = frameOf(w);
            const nlohmann::json target = displayFrameOf(w, "cgFrame");
            w.x = target[0], w.y = target[1], w.width = target[2], w.height = target[3];
        } else if (!on && w.fullScreen) {
            // Without a saved frame the window keeps the one it has.
            if (auto it = savedFrames_.find(w.id); it != savedFrames_.end()) {
                const auto &f = it->second;
                w.x = f[0], w.y = f[1], w.width = f[2], w.height = f[3];
                savedFrames_.erase(it);
            }
        }
        // Set before `constrain` runs below: a full-screen window escapes its size limits, and one
        // that has just left is held to them again.
        w.fullScreen = on;
    }
    if (args.value("orderOut", false))
        w.visible = false;
    // Looked at after `orderOut`, so a request carrying both ends with the window shown.
    const bool ordered = args.value("orderFront", false) || args.value("orderFrontRegardless", false) ||
                         args.value("makeKey", false);
    if (ordered) {
        w.visible = true;
        w.order = apps_.nextWindowOrder();
    }
    // The owner asked for a frame its limits (or its parent, for a sheet) do not allow: it is
    // told the frame it got, as a real window server corrects a window.
    if (constrain(w, false)) {
        journal({{"change", "frame"}, {"window", w.id}, {"frame", frameOf(w)}, {"cause", "owner"}});
        notifyOwner(w, "owner");
    }
    // Runs even when `constrain` changed nothing, because the owner may have moved the parent
    // itself and its sheets must follow.
    placeSheetsOf(w, ordered, "owner");
    if (ordered)
        shownByOwner(w);
}

// Follows an ordering to the front; the owner hears of it only if the window had to be moved down.
void Windows::shownByOwner(WindowEntry &w) {
    if (keepTitleBarBelowMenuBar(w)) {
        journal({{"change", "frame"}, {"window", w.id}, {"frame", frameOf(w)}, {"cause", "owner"}});
        notifyOwner(w, "owner");
    }
}

// The maximum is applied after the minimum and the window's own limits after the policy's, so the
// later one wins a conflict. Width 300 with a policy minimum of 400 and an own maximum of 350
// becomes 400, then 350.
void Windows::clampSize(const WindowEntry &w, double &width, double &height, bool withPolicy) const {
    auto limit = [&](double minW, double minH, double maxW, double maxH) {
        // 0 is "no limit" on either side.
        if (minW > 0)
            width = std::max(width, minW);
        if (minH > 0)
            height = std::max(height, minH);
        if (maxW > 0)
            width = std::min(width, maxW);
        if (maxH > 0)
            height = std::min(height, maxH);
    };
    if (withPolicy) {
        double minW = 0, minH = 0, maxW = 0, maxH = 0;
        WindowWire::numberPair(w.axPolicy, "minSize", minW, minH);
        WindowWire::numberPair(w.axPolicy, "maxSize", maxW, maxH);
        limit(minW, minH, maxW, maxH);
    }
    limit(w.minWidth, w.minHeight, w.maxWidth, w.maxHeight);
}

// Of several sheets on screen the one with the highest order, the frontmost, is taken; null when
// there is none. Sheets attached to another sheet do not count for the window beneath.
WindowEntry *Windows::attachedSheet(const WindowEntry &parent) const {
    WindowEntry *front = nullptr;
    for (auto &s : apps_.windowEntries())
        if (isSheet(s) && s.parent == parent.id && s.onScreen() && (!front || s.order > front->order))
            front = &s;
    return front;
}

// Returns whether the record differs from what it was on entry, so a caller that has just written
// a requested frame learns if that request was corrected.
bool Windows::constrain(WindowEntry &w, bool withPolicy) {
    const double before[4] = {w.x, w.y, w.width, w.height};
    // The size comes before the position, since centring a sheet needs its final width.
    if (!w.fullScreen)
        clampSize(w, w.width, w.height, withPolicy);
    // A parent at x 100 and 801 wide puts a sheet 400 wide at 100 + floor(200.5) = 300, level with
    // the parent's top. If the parent is gone, the sheet stays where it is.
    if (isSheet(w))
        if (const WindowEntry *parent = apps_.window(w.parent)) {
            // Whole points, so Qt's integer geometry and the record agree.
            w.x = parent->x + std::floor((parent->width - w.width) / 2);
            w.y = parent->y;
        }
    return !sameFrame(w, before);
}

// How far the title bar reaches above the window's frame, which covers the content alone.
double Windows::titleBarInset(const WindowEntry &w) {
    // As the viewer decorates: no bar for full-size content, desktop elements, sheets or full screen.
    const bool titleBarAbove = (w.style & WindowWire::Style::Titled) &&
                               !(w.style & WindowWire::Style::FullSizeContentView) && !isDesktopElement(w) &&
                               !isSheet(w) && !w.fullScreen;
    return titleBarAbove ? WindowWire::TitleBarHeight : 0;
}

// Changes nothing but y, and only downwards; true means the window was moved and the caller has to
// report it.
bool Windows::keepTitleBarBelowMenuBar(WindowEntry &w) {
    // A window brought on screen with its title bar under the menu bar could never be dragged
    // again: like the real window server, move it down until the bar shows (the bottom may then
    // run behind the Dock).
    if (w.fullScreen || isSheet(w) || w.level != 0 || !(w.style & WindowWire::Style::Titled))
        return false;
    // If the visible frame starts at y 25 and the inset is 28, a window at y 30 moves to 53.
    const double top = displayFrameOf(w, "cgVisibleFrame")[1].get<double>() + titleBarInset(w);
    if (w.y >= top)
        return false;
    w.y = top;
    return true;
}

// Repositions the parent's sheets, then theirs in turn, and tells the owners of those that moved.
// Call it once the parent's own frame and order are set, because both are built upon here.
void Windows::placeSheetsOf(const WindowEntry &parent, bool raise, const std::string &cause, int depth) {
    // Sheets on sheets are a short chain; a cycle in what owners declared must not loop.
    if (depth > 8)
        return;
    for (auto &s : apps_.windowEntries()) {
        if (!isSheet(s) || s.parent != parent.id || &s == &parent)
            continue;
        // The parent drew its order before this call, so the sheet draws a later one and ends up
        // in front. A sheet that is not visible keeps its order but is still positioned below.
        if (raise && s.visible)
            s.order = apps_.nextWindowOrder();
        if (constrain(s, false)) {
            journal({{"change", "frame"}, {"window", s.id}, {"frame", frameOf(s)}, {"cause", cause}});
            notifyOwner(s, cause);
        }
        // After the sheet's own placement, since sheets attached to it are centred on its new
        // frame.
        placeSheetsOf(s, raise, cause, depth + 1);
    }
}

// `key` picks which rectangle of the display is returned; the search for the display itself goes
// by `cgFrame`.
nlohmann::json Windows::displayFrameOf(const WindowEntry &w, const char *key) const {
    // The display holding the window's centre, else the primary.
    const auto displays = displays_.list();
    // Without displays the answer is the window's own size at the origin, so callers still get
    // four numbers.
    nlohmann::json target = displays.empty() ? nlohmann::json{0, 0, w.width, w.height} : displays[0][key];
    const double cx = w.x + w.width / 2, cy = w.y + w.height / 2;
    for (const auto &d : displays) {
        const auto &f = d["cgFrame"];
        // The right and bottom edges are exclusive: with displays spanning 0 to 1440 and 1440 to
        // 2880, a centre at x 1440 belongs to the second alone.
        if (cx >= f[0].get<double>() && cx < f[0].get<double>() + f[2].get<double>() &&
            cy >= f[1].get<double>() && cy < f[1].get<double>() + f[3].get<double>())
            target = d[key];
    }
    return target;
}

// ---- changes from outside ----

void Windows::zoom(WindowEntry &w) {
    // The standard frame fills the visible frame; a titled window's title bar sits above its
    // content frame and must stay under the menu bar, where the window's buttons can be reached.
    const nlohmann::json visible = displayFrameOf(w, "cgVisibleFrame");
    const double inset = titleBarInset(w);
    // A visible frame of 0, 25, 1440, 800 and an inset of 28 give 0, 53, 1440, 772: the top moves
    // down and the bottom stays.
    const double standard[4] = {visible[0].get<double>(), visible[1].get<double>() + inset,
                                visible[2].get<double>(), visible[3].get<double>() - inset};
    // A second zoom puts the user's frame back; a window moved or resized since zooms again.
    if (auto it = zoomed_.find(w.id); it != zoomed_.end() && it->second.at("zoomed") == frameOf(w)) {
        // A copy, because the erase on the next line destroys the entry it comes from.
        const nlohmann::json user = it->second.at("user");
        zoomed_.erase(it);
        setFrame(w, user[0], user[1], user[2], user[3], "user");
        return;
    }
    const nlohmann::json user = frameOf(w);
    setFrame(w, standard[0], standard[1], standard[2], standard[3], "user");
    // Stores the frame the window really got. Size limits may have changed the standard frame, and
    // comparing with the uncorrected one would then keep a second zoom from being recognised.
    zoomed_[w.id] = {{"user", user}, {"zoomed", frameOf(w)}};
}

// Writes the wanted frame, corrects it under the policy's limits as well as the window's own, and
// reports the result. `attribute` goes into the owner's notice when it is not empty.
void Windows::setFrame(WindowEntry &w, double x, double y, double width, double height,
                       const std::string &cause, const std::string &attribute) {
    const double before[4] = {w.x, w.y, w.width, w.height};
    w.x = x, w.y = y, w.width = width, w.height = height;
    constrain(w, true);
    // Compared after the correction, so a request that the limits undo completely leaves no
    // journal entry and sends no notice.
    if (sameFrame(w, before))
        return;
    journal({{"change", "frame"}, {"window", w.id}, {"frame", frameOf(w)}, {"cause", cause}});
    notifyOwner(w, cause, attribute);
    placeSheetsOf(w, false, cause);
}

// False means the window was already in that state and nothing was journalled or sent.
bool Windows::setMinimised(WindowEntry &w, bool minimised, const std::string &cause) {
    if (w.minimised == minimised)
        return false;
    w.minimised = minimised;
    // A restored window comes back in front of the others on its level.
    if (!minimised)
        w.order = apps_.nextWindowOrder();
    journal({{"change", minimised ? "minimise" : "restore"}, {"window", w.id}, {"cause", cause}});
    if (cause != "owner")
        notifyOwner(w, cause, "AXMinimized");
    // Minimising or restoring may change which window holds the keyboard.
    refreshKey();
    return true;
}

// Sheets take their orders after the window, and the key window is worked out last, when the
// stacking is complete.
void Windows::raise(WindowEntry &w) {
    w.order = apps_.nextWindowOrder();
    placeSheetsOf(w, true, "user");
    journal({{"change", "raise"}, {"window", w.id}});
    refreshKey();
}

void Windows::notifyOwner(const WindowEntry &w, const std::string &cause, const std::string &attribute) {
    // While notices are held, each window has at most one waiting, with the latest cause and
    // attribute. No frame is stored: the body is built on release, so several moves reach the
    // owner as one notice with the final frame.
    if (noticeHolds_ > 0) {
        auto held = std::find_if(heldNotices_.begin(), heldNotices_.end(),
                                 [&](const HeldNotice &n) { return n.window == w.id; });
        if (held == heldNotices_.end())
            heldNotices_.push_back({w.id, cause, attribute});
        else
            *held = {w.id, cause, attribute};
        return;
    }
    Connection *c = apps_.connectionOf(w.owner);
    // An owner without a connection is skipped; the record keeps the change all the same.
    if (!c)
        return;
    nlohmann::json body = {{"name", WindowWire::WindowChanged},
                           {"windowId", w.id},
                           {"frame", frameOf(w)},
                           {"minimised", w.minimised},
                           {"fullScreen", w.fullScreen},
                           {"visible", w.visible},
                           {"cause", cause}};
    if (!attribute.empty())
        body["attribute"] = attribute;
    connections_.sendValue(*c, Op::Notice, 0, body);
}

void Windows::releaseOwnerNotices() {
    // Holds nest, so only the release that brings the count to zero sends anything. Call this once
    // for each hold taken.
    if (--noticeHolds_ > 0)
        return;
    // A window closed meanwhile is no news to its owner.
    for (const HeldNotice &n : std::exchange(heldNotices_, {}))
        if (const WindowEntry *w = apps_.window(n.window))
            notifyOwner(*w, n.cause, n.attribute);
}

// Front to back: higher levels first, then higher orders. Minimised windows are included. The
// pointers lead into the entries of `Apps`, so they should not be kept once windows come or go.
std::vector<WindowEntry *> Windows::windowsOf(pid_t pid) {
    std::vector<WindowEntry *> mine;
    for (auto &w : apps_.windowEntries())
        if (w.owner == pid && (w.visible || w.minimised))
            mine.push_back(&w);
    std::sort(mine.begin(), mine.end(), [](const WindowEntry *a, const WindowEntry *b) {
        return a->level != b->level ? a->level > b->level : a->order > b->order;
    });
    return mine;
}

// Works out the front application's key window and tells owners only if it changed since the last
// call; an id of 0 stands for none. When the key passes from window 5 to 9, the owner of 5 hears
// `key: false` before the owner of 9 hears `key: true`.
void Windows::refreshKey() {
    Apps &apps = apps_;
    pid_t front = apps.front();
    WindowEntry *key = front ? apps.keyWindow(front) : nullptr;
    std::uint32_t id = key ? key->id : 0;
    if (id == lastKey_)
        return;
    if (lastKey_) {
        // The owner was remembered along with the id, because the window itself may be closed by
        // now.
        if (Connection *c = apps_.connectionOf(lastKeyOwner_))
            connections_.sendValue(
                *c, Op::Notice, 0,
                {{"name", WindowWire::KeyWindowChanged}, {"windowId", lastKey_}, {"key", false}});
    }
    // Recorded whether or not an owner can be reached, so the same change is not announced again.
    lastKey_ = id;
    lastKeyOwner_ = key ? key->owner : 0;
    if (key)
        if (Connection *c = apps_.connectionOf(key->owner))
            connections_.sendValue(*c, Op::Notice, 0,
                                   {{"name", WindowWire::KeyWindowChanged}, {"windowId", id}, {"key", true}});
}

// ---- the on-screen list ----

nlohmann::json Windows::onScreenList(bool excludeDesktopElements, std::optional<std::uint32_t> single) {
    // A positive count fails that many reads: with 2, two calls throw and the third succeeds. A
    // negative count is not used up and fails every read.
    if (listFailures_ != 0) {
        if (listFailures_ > 0)
            --listFailures_;
        throw std::runtime_error("the window list cannot be read");
    }
    Apps &apps = apps_;
    auto entry = [&](const WindowEntry &w, bool onScreen) {
        const AppEntry *a = apps.byPid(w.owner);
        // An owner that is not a registered application gives an empty name; the window is still
        // listed.
        nlohmann::json e = {{WindowWire::Layer, w.level},
                            {WindowWire::OwnerPID, w.owner},
                            {WindowWire::OwnerName, a ? a->localizedName : std::string()},
                            {WindowWire::Number, w.id},
                            {WindowWire::Name, w.title},
                            {WindowWire::IsOnscreen, onScreen}};
        // Windows in `withoutBounds_` are listed without the bounds key.
        if (!withoutBounds_.count(w.id)) {
            const WholeFrame whole = wholeFrame(w);
            e[WindowWire::Bounds] = {
                {"X", whole.x}, {"Y", whole.y}, {"Width", whole.width}, {"Height", whole.height}};
        }
        return e;
    };
    // Being on screen is the window's own state; a hidden application also takes its windows out
    // of the list.
    auto shown = [&](const WindowEntry &w) {
        const AppEntry *a = apps.byPid(w.owner);
        return w.onScreen() && !(a && a->hidden);
    };
    nlohmann::json out = nlohmann::json::array();
    if (single) {
        // A query for one window returns it even when off screen, with the flag saying so; an
        // unknown id gives an empty list.
        if (WindowEntry *w = apps.window(*single)) {
            bool on = shown(*w);
            // A positive count is used up by single queries: with 1, this answer says off screen
            // and the next tells the real state. A count of 0 or less stays in force. The full
            // list does not look at this table.
            if (auto it = forcedOffscreen_.find(w->id); it != forcedOffscreen_.end()) {
                on = false;
                if (it->second > 0 && --it->second == 0)
                    forcedOffscreen_.erase(it);
            }
            out.push_back(entry(*w, on));
        }
        return out;
    }
    std::vector<const WindowEntry *> sorted;
    for (const auto &w : apps.windowEntries())
        if (shown(w) && !(excludeDesktopElements && isDesktopElement(w)))
            sorted.push_back(&w);
    // Front to back, with the level deciding before the order.
    std::sort(sorted.begin(), sorted.end(), [](const WindowEntry *a, const WindowEntry *b) {
        return a->level != b->level ? a->level > b->level : a->order > b->order;
    });
    for (const auto *w : sorted)
        out.push_back(entry(*w, true));
    return out;
}

// `key` is decided by comparing addresses, so `w` must be the entry held by `Apps`; a copy would
// not be reported as key.
nlohmann::json Windows::fullRecord(const WindowEntry &w) const {
    Apps &apps = apps_;
    const AppEntry *a = apps.byPidConst(w.owner);
    // Fresh, not the last notified key window: notices go out once per turn of the loop.
    const WindowEntry *key = apps.front() ? apps.keyWindow(apps.front()) : nullptr;
    // Null when no sheet is showing, which the record gives as `attachedSheet` 0.
    const WindowEntry *sheet = attachedSheet(w);
    return {{"windowId", w.id},
            {"ownerPid", w.owner},
            {"frame", frameOf(w)},
            {"level", w.level},
            {"order", w.order},
            {"title", w.title},
            {"style", w.style},
            {"canBecomeKey", w.canBecomeKey},
            {"canBecomeMain", w.canBecomeMain},
            {"visible", w.visible},
            {"minimised", w.minimised},
            {"fullScreen", w.fullScreen},
            {"hiddenWithApp", a && a->hidden},
            {"clickThrough", w.clickThrough},
            {"collectionBehavior", w.collectionBehavior},
            {"floating", w.floating},
            {"hidesOnDeactivate", w.hidesOnDeactivate},
            {"acceptsFirstMouse", w.acceptsFirstMouse},
            {"parent", w.parent},
            {"parentRelation", w.parentRelation},
            {"accessibilityLabel", w.accessibilityLabel},
            {"minSize", {w.minWidth, w.minHeight}},
            {"maxSize", {w.maxWidth, w.maxHeight}},
            {"attachedSheet", sheet ? sheet->id : 0u},
            {"key", key == &w},
            {"axPolicy", w.axPolicy}};
}

void Windows::journal(nlohmann::json entry) {
    constexpr std::size_t Limit = 10000;
    entry["time"] = Event::now();
    // At 10000 entries the oldest 1000 go at once, so the shift that erasing from the front causes
    // happens once in a thousand entries instead of at each one.
    if (journal_.size() >= Limit)
        journal_.erase(journal_.begin(), journal_.begin() + Limit / 10);
    journal_.push_back(std::move(entry));
}

// ---- requests ----

bool Windows::handle(Connection &c, Op op, std::uint32_t id, const nlohmann::json &args) {
    // True means the request belonged here, false that another part may take it. Refused arguments
    // leave by exception.
    switch (op) {
    case Op::WindowListQuery: {
        std::optional<std::uint32_t> single;
        if (args.contains("window"))
            single = args["window"].get<std::uint32_t>();
        // Only std::runtime_error, which `onScreenList` throws for a failed read, becomes a
        // failure reply here; malformed arguments throw other types and pass through to the
        // caller.
        try {
            if (args.contains("sheetOf")) {
                // The list of one: the sheet on screen attached to that window, if any.
                const WindowEntry *parent = apps_.window(args["sheetOf"].get<std::uint32_t>());
                // An unknown window and one without a sheet on screen both get an empty list, and
                // neither uses up a pending list failure because `onScreenList` is not called.
                const WindowEntry *sheet = parent ? attachedSheet(*parent) : nullptr;
                connections_.reply(c, id, sheet ? onScreenList(false, sheet->id) : nlohmann::json::array());
                return true;
            }
            connections_.reply(c, id, onScreenList(args.value("excludeDesktopElements", false), single));
        } catch (const std::runtime_error &e) {
            connections_.fail(c, id, ErrorCode::Failed, e.what());
        }
        return true;
    }
    case Op::AXCall:
        accessibility_->call(c, id, args);
        return true;
    case Op::Panel:
        panels_->request(c, id, args);
        return true;
    // This carries an answer from an application, so no reply is sent here.
    case Op::AXAnswer:
        accessibility_->answered(c, args);
        return true;
    case Op::AppAXState:
        // Serving its own tree is the connection's: the owner answers on it.
        if (args.value(WindowWire::ServesTree, false))
            c.servesTree = true;
        // Only these two settings need a registered application; a connection may declare that it
        // serves its tree before it registers.
        if (!apps_.byPid(c.pid) && (args.contains("enhancedUserInterface") || args.contains("policy")))
            throw std::domain_error("the process has not registered as an application");
        if (args.contains("enhancedUserInterface"))
            accessibility_->setEnhancedUserInterface(c.pid, args["enhancedUserInterface"].get<bool>());
        if (args.contains("policy")) {
            if (!args["policy"].is_object())
                throw std::invalid_argument("policy must be an object");
            accessibility_->setAppPolicy(c.pid, args["policy"]);
        }
        connections_.reply(c, id, nlohmann::json::object());
        return true;
    default:
        return false;
    }
}

WindowEntry *Windows::window(std::uint32_t id) {
    return apps_.window(id);
}

// Covers hidden, minimised and ordered-out windows too, unlike `onScreenList`, in the same order
// from front to back.
nlohmann::json Windows::records() const {
    std::vector<const WindowEntry *> sorted;
    for (const auto &w : apps_.windowEntries())
        sorted.push_back(&w);
    std::sort(sorted.begin(), sorted.end(), [](const WindowEntry *a, const WindowEntry *b) {
        return a->level != b->level ? a->level > b->level : a->order > b->order;
    });
    nlohmann::json out = nlohmann::json::array();
    for (const auto *w : sorted)
        out.push_back(fullRecord(*w));
    return out;
}

// Merely asks: the record stays until the owner acts, and without a connection to the owner
// nothing happens.
void Windows::requestClose(const WindowEntry &w) {
    if (Connection *c = apps_.connectionOf(w.owner))
        connections_.sendValue(*c, Op::Notice, 0, {{"name", "windowCloseRequested"}, {"windowId", w.id}});
}

} // namespace SimDesktop
