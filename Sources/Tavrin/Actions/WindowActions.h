#pragma once

#include "Domvel/Action.h"
#include "Platform/Desktop.h"
#include "Tavrin/Actions/SavedFrames.h"
#include "Tavrin/Actions/TargetApplication.h"

#include <QCoro/QCoroTask>

#include <string>
#include <vector>

namespace Tavrin {

// The 13 actions that change a window frame and `minimize`, on the target's focused window through
// Accessibility. It remembers the frame a window had before its first layout change (for
// `restoreLayout`), writes a frame in the order that copes with applications that clamp or animate
// (size, position, size, then a position correction if the application shifted the window), and
// checks after a short settle that the window really went where it was sent.
//
// Frames are computed bottom-left (as displays give theirs); Accessibility speaks top-left. The
// conversion is keyed on the top edge of the first display of the system's list, here only.
//
// Threading: main thread only; the settle wait suspends.
class WindowActions {
public:
    explicit WindowActions(Platform::Desktop &desktop);

    // Throws `ActionFailure`; a destroyed (cancelled) run still puts the enhanced interface back.
    QCoro::Task<void> run(Domvel::Action action, TargetApplication app,
                          std::shared_ptr<Platform::CancelToken> cancel = {});

    // Each bounds its Accessibility calls by the actions' 1 s messaging time-out and puts the
    // default back.
    Platform::AXElementRef focusedWindow(const TargetApplication &app);
    SystemValues::BottomLeftRect frame(Platform::AXElement &window);
    // In display order: by left edge, then bottom edge.
    std::vector<SystemValues::BottomLeftRect> usableScreens();

    // "size", "position", "position-correction" as the last frame change wrote them.
    const std::vector<std::string> &lastFrameWriteSequence() const { return lastFrameWriteSequence_; }
    const SavedFrames &saved() const { return saved_; }

private:
    SystemValues::BottomLeftRect targetFrame(Domvel::Action action,
                                             const SystemValues::BottomLeftRect &current,
                                             const std::vector<SystemValues::BottomLeftRect> &screens,
                                             std::size_t screen, const Platform::AXElement &window,
                                             pid_t pid);
    void setFrame(const SystemValues::BottomLeftRect &target, const SystemValues::BottomLeftRect &current,
                  Platform::AXElement &window);
    Platform::AXElementRef applicationElement(const TargetApplication &app);
    Platform::AXElementRef focusedWindow(Platform::AXElement &application);
    bool isFullScreen(Platform::AXElement &window);
    double primaryTop();
    bool isRunning(pid_t pid);

    Platform::Desktop &desktop_;
    SavedFrames saved_;
    std::vector<std::string> lastFrameWriteSequence_;
};

} // namespace Tavrin
