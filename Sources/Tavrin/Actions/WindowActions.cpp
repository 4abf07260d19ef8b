/*
 * Puts an application's focused window into a computed frame through Accessibility and reports, by
 * exception, when it did not get there. A run finds the window, reads its frame, picks a screen,
 * works out the target, records the old frame, writes the new one, then waits and reads back.
 * Frames stay bottom-left throughout and are converted just before a write and just after a read.
 * The saved frames and the write sequence outlive a run; the count of open time-out scopes is
 * shared by the whole process.
 */
#include "Tavrin/Actions/WindowActions.h"

#include "Domvel/WindowLayout.h"
#include "Tavrin/Actions/ActionFailure.h"
#include "Tavrin/Actions/EnhancedInterfaceSuppression.h"

#include <QCoro/QCoroTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <utility>

namespace Tavrin {

using Domvel::Action;
using Domvel::WindowLayout;
using Platform::AXElement;
using Platform::AXError;
using Platform::AXValue;
using Platform::Display;

namespace {

// Applications move and resize asynchronously; this is how long the result is given to show.
constexpr std::chrono::milliseconds settleTime{120};
// Every Accessibility call of an action is bounded by this; 0 puts the system default back.
constexpr float callTimeoutSeconds = 1.0f;
// The three limits widen from step to step: a coordinate is written when it is off by more than 1,
// a position is sent again when off by more than 2, and the result is refused when off by more
// than 3. A window left 2.5 away is therefore corrected once, and still accepted if it stays
// there.
constexpr double writeTolerance = 1;
constexpr double correctionTolerance = 2;
constexpr double settledTolerance = 3;

// Turns an error code into the exception that ends the action, with the number in the text the
// user sees.
void check(AXError error) {
    if (error != AXError::success)
        throw ActionFailure("此窗口不支持该操作（" + std::to_string(static_cast<int>(error)) + "）");
}

// Strictly greater, so a difference equal to the tolerance still counts as the same.
bool differs(double a, double b, double tolerance) {
    return std::abs(a - b) > tolerance;
}

bool matches(const SystemValues::BottomLeftRect &a, const SystemValues::BottomLeftRect &b, double tolerance) {
    return !differs(a.x, b.x, tolerance) && !differs(a.y, b.y, tolerance) &&
           !differs(a.width, b.width, tolerance) && !differs(a.height, b.height, tolerance);
}

// "autohide" is the Boolean value of a number; a string or anything else counts as off.
bool numberIsTrue(const std::optional<SystemValues::PlistValue> &value) {
    if (!value)
        return false;
    if (const auto *b = value->get<bool>())
        return *b;
    if (const auto *i = value->get<std::int64_t>())
        return *i != 0;
    if (const auto *d = value->get<double>())
        return *d != 0;
    return false;
}

// Bounds every Accessibility call on an element for a scope, reads as well as writes, so an
// application that never answers holds the main thread for at most that per call. Scopes on one
// element nest (an action's whole run around its reads and writes) and share the bound; the
// system's default comes back when the last of them ends, on every way out.
class MessagingTimeout {
public:
    // Only the first scope on an element sets the bound. In a run the window's count goes to 1, a
    // nested frame() takes it to 2 and back to 1, and the end of the run takes it to 0.
    explicit MessagingTimeout(AXElement &element) : element_(element) {
        if (scopes()[&element_]++ == 0)
            element_.setMessagingTimeout(callTimeoutSeconds);
    }
    ~MessagingTimeout() {
        const auto it = scopes().find(&element_);
        if (--it->second == 0) {
            // Erased rather than left at zero, so the map holds no address of an element that may
            // since be gone.
            scopes().erase(it);
            element_.setMessagingTimeout(0);
        }
    }
    MessagingTimeout(const MessagingTimeout &) = delete;
    MessagingTimeout &operator=(const MessagingTimeout &) = delete;

private:
    // Main thread only, like the actions.
    static std::map<const AXElement *, int> &scopes() {
        // Keyed by the address of the element object, so two objects that stand for the same
        // window are counted apart.
        static std::map<const AXElement *, int> open;
        return open;
    }
    // A plain reference: the caller's AXElementRef has to be declared before the scope, so that
    // the destructor's last call still reaches a live element.
    AXElement &element_;
};

} // namespace

WindowActions::WindowActions(Platform::Desktop &desktop) : desktop_(desktop) {}

// The target and the token are taken by value because the coroutine outlives the call that started
// it; references could dangle across the settle wait.
QCoro::Task<void> WindowActions::run(Action action, TargetApplication app,
                                     std::shared_ptr<Platform::CancelToken> cancel) {
    const auto application = applicationElement(app);
    const MessagingTimeout applicationBound(*application);
    const auto window = focusedWindow(*application);
    const MessagingTimeout windowBound(*window);
    // Minimizing leaves before the full-screen and display checks and records no frame, since it
    // changes none.
    if (action == Action::minimize) {
        check(window->setAttribute("AXMinimized", true));
        co_return;
    }
    if (isFullScreen(*window))
        throw ActionFailure("请先退出全屏，再调整窗口布局");
    // This one reading serves as the frame to save, the base for deciding what to write, and the
    // size to go back to if the move is refused.
    const SystemValues::BottomLeftRect current = frame(*window);
    const auto screens = usableScreens();
    const auto screen = WindowLayout::screenIndex(current, screens);
    if (!screen)
        throw ActionFailure("没有可用显示器");
    saved_.prune([this](pid_t pid) { return isRunning(pid); });
    // Worked out before anything is saved or written, so an action that cannot apply, such as a
    // display change with one screen, leaves no trace.
    const SystemValues::BottomLeftRect target =
        targetFrame(action, current, screens, *screen, *window, app.pid);
    // Saved before the write, so a layout the application only half accepts can still be undone. A
    // restore is left out, as it would record the very frame it is leaving.
    if (action != Action::restoreLayout)
        saved_.remember(app.pid, window, current);

    // Lives to the end of the coroutine, so it covers the writes and the settle wait as well as
    // every throw after them.
    const EnhancedInterfaceSuppression suppression(application, desktop_.settings().voiceOverRunning());
    setFrame(target, current, *window);
    co_await QCoro::sleepFor(settleTime);
    // The frame is already written by now: a run that stops here leaves the window where it was
    // sent and its saved frame in place.
    Platform::CancelToken::check(cancel);
    if (!matches(frame(*window), target, settledTolerance))
        throw ActionFailure("应用限制了窗口大小或位置，未能完成指定布局；可用“恢复调整前布局”还原");
    // Reached only after the frame matched, so a restore that failed can be tried again.
    if (action == Action::restoreLayout)
        saved_.forget(*window);
}

// Display changes carry the current frame over to another screen, a restore starts from the saved
// frame, and every other action depends only on the usable area of the window's present screen.
SystemValues::BottomLeftRect
WindowActions::targetFrame(Action action, const SystemValues::BottomLeftRect &current,
                           const std::vector<SystemValues::BottomLeftRect> &screens, std::size_t screen,
                           const AXElement &window, pid_t pid) {
    if (action == Action::nextDisplay || action == Action::previousDisplay) {
        const std::size_t n = screens.size();
        if (n < 2)
            throw ActionFailure("需要连接至少两块独立显示器");
        // Wraps at both ends. With three screens, next from 2 gives 0 and previous from 0 gives (0
        // + 3 - 1) % 3 = 2; adding n first keeps the unsigned index from going below zero.
        const std::size_t next = action == Action::nextDisplay ? (screen + 1) % n : (screen + n - 1) % n;
        return WindowLayout::move(current, screens[screen], screens[next]);
    }
    if (action == Action::restoreLayout) {
        const auto saved = saved_.find(pid, window);
        if (!saved)
            throw ActionFailure("此窗口没有可恢复的布局");
        // The saved frame picks its own screen; when none is found for it, the window's present
        // screen is used.
        const std::size_t home = WindowLayout::screenIndex(*saved, screens).value_or(screen);
        return WindowLayout::fit(*saved, screens[home]);
    }
    return WindowLayout::frame(action, screens[screen]);
}

void WindowActions::setFrame(const SystemValues::BottomLeftRect &target,
                             const SystemValues::BottomLeftRect &current, AXElement &window) {
    const auto topLeft = Display::toCG(target, primaryTop());
    // Needed before the comparisons below: a NaN never compares as greater, so it would look like
    // no change and the action would pass without writing anything.
    if (!std::isfinite(topLeft.x) || !std::isfinite(topLeft.y) || !std::isfinite(target.width) ||
        !std::isfinite(target.height))
        throw ActionFailure("无法计算窗口布局");
    const SystemValues::Point position{topLeft.x, topLeft.y};
    const Platform::Size size{target.width, target.height};

    const MessagingTimeout bound(window);
    const bool moves =
        differs(current.x, target.x, writeTolerance) || differs(current.y, target.y, writeTolerance);
    const bool resizes = differs(current.width, target.width, writeTolerance) ||
                         differs(current.height, target.height, writeTolerance);
    // Cleared before the early return, so an empty sequence means that the last change had nothing
    // to write.
    lastFrameWriteSequence_.clear();
    // Size first, so a window clamped to its screen can move; size again, since a move may have
    // clamped the size. One message, so the window is never seen at the new size in the old place.
    std::vector<AXElement::AttributeWrite> writes;
    // Runs parallel to the writes, so that an error at index i can be traced to its attribute.
    std::vector<std::string> names;
    const auto add = [&](bool wanted, const char *name, AXElement::AttributeWrite write) {
        if (!wanted)
            return;
        writes.push_back(std::move(write));
        names.push_back(name);
    };
    // A move alone sends one write, a resize alone sends the size twice, and both together send
    // size, position, size.
    add(resizes, "size", {"AXSize", size});
    add(moves, "position", {"AXPosition", position});
    add(resizes, "size", {"AXSize", size});
    if (writes.empty())
        return;
    std::vector<AXError> errors;
    check(window.setAttributes(writes, errors));
    for (std::size_t i = 0; i < errors.size(); ++i) {
        if (errors[i] == AXError::success) {
            lastFrameWriteSequence_.push_back(names[i]);
            continue;
        }
        // A window that took the new size but cannot move gets its old size back.
        if (names[i] == "position" && resizes)
            window.setAttribute("AXSize", Platform::Size{current.width, current.height});
        // Always throws here, since successes have already continued the loop; the first failing
        // write decides the error.
        check(errors[i]);
    }
    // Some windows accept the position and still land elsewhere. With a target x of 100, a window
    // found at 103 is sent again and one at 102 is left. The second try is not read back here;
    // run() judges it after the settle wait.
    if (moves) {
        const SystemValues::BottomLeftRect placed = frame(window);
        if (differs(placed.x, target.x, correctionTolerance) ||
            differs(placed.y, target.y, correctionTolerance)) {
            check(window.setAttribute("AXPosition", position));
            lastFrameWriteSequence_.push_back("position-correction");
        }
    }
}

Platform::AXElementRef WindowActions::applicationElement(const TargetApplication &app) {
    auto *accessibility = desktop_.accessibility();
    auto element = accessibility ? accessibility->applicationElement(app.pid) : nullptr;
    if (!element)
        throw ActionFailure("当前应用没有可操作的窗口");
    return element;
}

Platform::AXElementRef WindowActions::focusedWindow(const TargetApplication &app) {
    // The temporary element lives until the end of this statement, long enough for the call that
    // uses it.
    return focusedWindow(*applicationElement(app));
}

Platform::AXElementRef WindowActions::focusedWindow(AXElement &application) {
    const MessagingTimeout bound(application);
    AXValue value;
    if (application.copyAttribute("AXFocusedWindow", value) != AXError::success)
        throw ActionFailure("当前应用没有可操作的窗口");
    // A successful call may still carry another type or an empty reference; both count as having
    // no window.
    const auto *window = std::get_if<Platform::AXElementRef>(&value);
    if (!window || !*window)
        throw ActionFailure("当前应用没有可操作的窗口");
    return *window;
}

SystemValues::BottomLeftRect WindowActions::frame(AXElement &window) {
    const MessagingTimeout bound(window);
    AXValue position;
    AXValue size;
    check(window.copyAttribute("AXPosition", position));
    check(window.copyAttribute("AXSize", size));
    const auto isAccessibilityValue = [](const AXValue &v) {
        return std::holds_alternative<SystemValues::Point>(v) || std::holds_alternative<Platform::Size>(v);
    };
    // Anything but a point or a size in either slot fails here; a point and a size in each other's
    // place fail at the next test.
    if (!isAccessibilityValue(position) || !isAccessibilityValue(size))
        throw ActionFailure("无法读取窗口位置");
    const auto *point = std::get_if<SystemValues::Point>(&position);
    const auto *extent = std::get_if<Platform::Size>(&size);
    if (!point || !extent)
        throw ActionFailure("无法读取窗口大小");
    return Display::toCocoa({point->x, point->y, extent->width, extent->height}, primaryTop());
}

std::vector<SystemValues::BottomLeftRect> WindowActions::usableScreens() {
    const auto dock = desktop_.preferences().domain("com.apple.dock");
    dock->synchronize();
    const bool autohide = numberIsTrue(dock->object("autohide"));
    const std::string orientation = dock->string("orientation").value_or("bottom");

    // Sorting works on a copy. Displays at x 1440, 0 and -1920 become -1920, 0, 1440, and this
    // order is what next and previous display step through. Equal origins keep the system's order.
    auto displays = desktop_.displays().displays();
    std::stable_sort(displays.begin(), displays.end(), [](const Display &a, const Display &b) {
        return a.frame.x != b.frame.x ? a.frame.x < b.frame.x : a.frame.y < b.frame.y;
    });
    std::vector<SystemValues::BottomLeftRect> screens;
    for (const Display &display : displays)
        screens.push_back(
            WindowLayout::usableFrame(display.frame, display.visibleFrame, autohide, orientation));
    return screens;
}

bool WindowActions::isFullScreen(AXElement &window) {
    const MessagingTimeout bound(window);
    AXValue value;
    // A window that does not offer the attribute counts as not full screen, so it can still be
    // arranged.
    if (window.copyAttribute("AXFullScreen", value) != AXError::success)
        return false;
    const bool *on = std::get_if<bool>(&value);
    return on && *on;
}

// Takes the first display in the system's order, not in the sorted order of usableScreens(); both
// conversions must use the same edge.
double WindowActions::primaryTop() {
    const auto displays = desktop_.displays().displays();
    return displays.empty() ? 0 : displays.front().frame.maxY();
}

bool WindowActions::isRunning(pid_t pid) {
    const auto application = desktop_.workspace().runningApplication(pid);
    return application && !application->isTerminated();
}

} // namespace Tavrin
