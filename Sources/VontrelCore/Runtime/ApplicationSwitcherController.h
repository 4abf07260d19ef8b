#pragma once

#include "Platform/Desktop.h"
#include "Platform/Subscription.h"
#include "VontrelCore/ApplicationActivationFailure.h"
#include "VontrelCore/ApplicationSwitcherPresenting.h"
#include "VontrelCore/KeyboardGesture.h"
#include "VontrelCore/RecentApps.h"
#include "VontrelCore/Runtime/ApplicationActivationCoordinator.h"
#include "VontrelCore/Runtime/ApplicationIconCache.h"
#include "VontrelCore/Runtime/ApplicationInitials.h"
#include "VontrelCore/SwitchSession.h"

#include <QObject>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace VontrelCore {

// The heart of the Command-Tab replacement: takes the switcher's key actions one at a time, opens
// a session over the running regular applications in recency order, steps, jumps by initial,
// commits when Command is let go, keeps the open session in step with applications that quit, and
// hands the choice to the activation coordinator. It knows its panel only as a presenter.
//
// Main thread only. Late work (an activation result, a delayed letter commit, an icon fill) is
// dropped when the session or the activation it was started for is no longer current.
class ApplicationSwitcherController {
public:
    static constexpr int confirmationAttempts = 5;
    static constexpr int refreshMilliseconds = 100;
    using Scheduler = std::function<void(double seconds, std::function<void()> work)>;

    // `initialsWorker` runs the initials' work off the main thread (ApplicationInitials).
    ApplicationSwitcherController(Platform::Desktop &desktop, ApplicationSwitcherPresenting &panel,
                                  ApplicationInitials::Worker initialsWorker = {});
    ~ApplicationSwitcherController();
    ApplicationSwitcherController(const ApplicationSwitcherController &) = delete;
    ApplicationSwitcherController &operator=(const ApplicationSwitcherController &) = delete;

    void start();
    void stop();
    // Whether the switcher used the action.
    bool route(const KeyboardGesture::Action &action);
    // False, and dismissed, when no application is a candidate.
    bool openSession(bool backwards);
    // Closes the session and the panel; harmless when none is open.
    void dismiss();
    // A click on a tile.
    void select(std::int32_t pid);

    const std::optional<SwitchSession> &session() const { return session_; }
    const ApplicationInitials &initials() const { return initials_; }

    std::function<bool()> canOpen = [] { return true; };
    std::function<void(const std::optional<SwitchSession> &)> onSessionChange;
    std::function<void()> onDismiss;
    std::function<void(ApplicationActivationFailure)> onFailure;
    std::function<void(const Platform::ApplicationRef &)> onActivated;
    std::function<void(std::int32_t)> onActivationRequest;
    // Defers the commit of a letter jump with several matches; a main-thread timer by default.
    Scheduler schedule;

private:
    // Initials worked out and names drawn ahead, off the main thread.
    void prepare(const std::vector<std::string> &names);
    bool routeTab(bool backwards);
    bool routeLetter(const std::string &letter);
    bool routeRelease();
    void setSession(std::optional<SwitchSession> session);
    // While a session is open a mouse press outside the panel ends it without switching, also for
    // a session opened without Command held, which no release of Command would end.
    void watchClicks(bool on);
    void clickedOutside();
    void abandonPendingActivation();
    std::vector<Platform::ApplicationRef> candidates();
    void beginSession(std::vector<AppEntry> entries, bool backwards);
    void startSessionApplicationRefresh();
    void refreshSessionApplications();
    void takeLateInitials();
    void removeCandidate(std::int32_t pid);
    IconMap cachedIcons(const std::vector<Platform::ApplicationRef> &candidates,
                        std::vector<Platform::ApplicationRef> &missing);
    void fillMissingIcons(std::vector<Platform::ApplicationRef> missing, IconMap icons,
                          std::uint64_t identity);
    void activate(std::int32_t pid, bool hideWhenReady);
    void activationEnded(std::int32_t pid, bool hideWhenReady, std::uint64_t sessionIdentity,
                         const ApplicationActivationCoordinator::Outcome &outcome);

    Platform::Desktop &desktop_;
    ApplicationSwitcherPresenting &panel_;
    std::optional<SwitchSession> session_;
    ApplicationActivationCoordinator activationCoordinator_;
    RecentApps recent_;
    ApplicationInitials initials_;
    ApplicationIconCache iconCache_;
    std::vector<Platform::Subscription> observers_;
    std::vector<Platform::Subscription> clickWatch_;
    std::uint64_t sessionIdentity_ = 0;
    std::uint64_t activationIdentity_ = 0;
    // Timers and queued work are tied to it, so nothing runs after the controller is gone.
    QObject context_;
    QTimer sessionApplicationTimer_;
};

} // namespace VontrelCore
