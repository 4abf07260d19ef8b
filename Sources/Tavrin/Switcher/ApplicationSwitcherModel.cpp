/*
 * Derives one runtime flag from the wish, the trust and the absence of a conflict, and turns the
 * controller's callbacks into the session, the result line and their signals. Launches,
 * terminations and, during a conflict, a timer lead to a new walk over the running applications. A
 * changed outcome is stored first, then the flag is recomputed, and the owner is told last. A new
 * wish or trust takes effect at the next `refreshRuntimeState`.
 */
#include "Tavrin/Switcher/ApplicationSwitcherModel.h"

#include <algorithm>

namespace Tavrin {

namespace {

using VontrelCore::ApplicationActivationFailure;

constexpr const char *initialResult = "开启后，按住 ⌘ 再按 Tab 呼出候选应用";
constexpr const char *switchedTo = "已切换到 ";
constexpr const char *unnamedTarget = "目标应用";
constexpr const char *notForward = "目标应用未能进入前台，请重试";
constexpr const char *noWindow = "应用已切换，但窗口未能打开，请重试";

std::optional<std::string> failureText(ApplicationActivationFailure failure) {
    switch (failure) {
    case ApplicationActivationFailure::unavailable:
        return std::nullopt; // the tile is gone; the last line stays
    case ApplicationActivationFailure::requestRejected:
    case ApplicationActivationFailure::foregroundTimeout:
        return notForward;
    case ApplicationActivationFailure::windowRestoreFailed:
    case ApplicationActivationFailure::reopenFailed:
        return noWindow;
    }
    // Reached only by a value that none of the cases names; like a missing tile, it leaves the
    // last line standing.
    return std::nullopt;
}

} // namespace

// `panel_` is declared before `switcher_`, so it exists when the controller is given a reference
// to it and is destroyed after the controller.
ApplicationSwitcherModel::ApplicationSwitcherModel(
    Platform::Desktop &desktop, std::unique_ptr<VontrelCore::ApplicationSwitcherPresenting> panel,
    const LaunchOptions &launch, Outputs outputs, QObject *parent)
    : QObject(parent), desktop_(desktop), outputs_(std::move(outputs)), panel_(std::move(panel)),
      switcher_(std::make_unique<VontrelCore::ApplicationSwitcherController>(desktop, *panel_)),
      simulateConflict_(launch.has(simulateConflictOption)), lastResult_(initialResult) {
    // Each timeout runs the conflict check once, and that check starts the timer again only if the
    // conflict is still there.
    conflictRecheck_.setSingleShot(true);
    conflictRecheck_.setInterval(conflictRecheckMilliseconds);
    connect(&conflictRecheck_, &QTimer::timeout, this, &ApplicationSwitcherModel::refreshConflictStatus);
    switcher_->canOpen = [this] { return runtimeEnabled_; };
    switcher_->onSessionChange = [this](const std::optional<VontrelCore::SwitchSession> &session) {
        session_ = session;
        emit sessionChanged();
    };
    switcher_->onActivated = [this](const Platform::ApplicationRef &application) {
        const auto name = application ? application->localizedName() : std::nullopt;
        // A null application and one without a name both end up as the generic target text.
        setLastResult(switchedTo + name.value_or(unnamedTarget));
    };
    switcher_->onFailure = [this](ApplicationActivationFailure failure) {
        if (auto text = failureText(failure))
            setLastResult(*text);
    };
}

ApplicationSwitcherModel::~ApplicationSwitcherModel() {
    // Stops while the members still exist, since the controller's callbacks use them.
    stop();
}

// The first match wins: a conflict hides missing trust, and secure input is named only while the
// switcher is enabled. With trust and no conflict, a switched-off wish leads to the last line's
// paused text.
std::string ApplicationSwitcherModel::statusTitle() const {
    if (conflictName_)
        return "已由 " + *conflictName_ + " 接管";
    if (!trusted_)
        return "需要辅助功能权限";
    if (runtimeEnabled_ && secureInputActive_)
        return "安全输入期间暂停，结束后自动恢复";
    return runtimeEnabled_ ? "首字母切换已开启" : "首字母切换已暂停";
}

void ApplicationSwitcherModel::start() {
    // The subscriptions double as the mark of having started; `stop` clears them, so a later start
    // registers again.
    if (!observers_.empty())
        return;
    // Which application comes or goes decides the walk's outcome only when it is the standalone
    // switcher: any other launch or end costs this look at its identifier, and a burst of them
    // costs the main thread nothing that grows with the applications already running.
    for (const auto notification : {Platform::WorkspaceNotification::didLaunchApplication,
                                    Platform::WorkspaceNotification::didTerminateApplication})
        observers_.push_back(
            desktop_.workspace().observe(notification, [this](const Platform::ApplicationRef &application) {
                // A notification without an application cannot be ruled out by its identifier, so
                // it costs a full check.
                if (!application || isStandaloneSwitcher(*application))
                    refreshConflictStatus();
            }));
    switcher_->start();
    // Finds a standalone switcher that was already running, whose launch these observers did not
    // see.
    refreshConflictStatus();
}

void ApplicationSwitcherModel::stop() {
    switcher_->stop();
    conflictRecheck_.stop();
    observers_.clear();
}

void ApplicationSwitcherModel::setTrusted(bool on) {
    if (on == trusted_)
        return;
    trusted_ = on;
    emit trustedChanged();
}

void ApplicationSwitcherModel::setSecureInputActive(bool on) {
    if (on == secureInputActive_)
        return;
    secureInputActive_ = on;
    emit secureInputActiveChanged();
}

void ApplicationSwitcherModel::refreshRuntimeState() {
    const bool mayRun = desiredEnabled_ && trusted_ && !conflictName_;
    if (mayRun != runtimeEnabled_) {
        runtimeEnabled_ = mayRun;
        emit runtimeEnabledChanged();
    }
    // Comes after the flag is set, so whatever the dismissal calls back already finds the switcher
    // disabled. It also runs when the flag was off before.
    if (!mayRun)
        switcher_->dismiss();
}

std::optional<std::string> ApplicationSwitcherModel::detectConflict() {
    if (simulateConflict_)
        return simulatedConflictName;
    const auto own = desktop_.workspace().currentApplication();
    const pid_t ownPid = own ? own->processIdentifier() : 0;
    for (const auto &application : desktop_.workspace().runningApplications()) {
        // An application that has ended but is still listed must not keep the conflict up, and
        // this process must not count as its own conflict.
        if (!application || application->isTerminated() || application->processIdentifier() == ownPid)
            continue;
        if (isStandaloneSwitcher(*application))
            return application->localizedName();
    }
    return std::nullopt;
}

bool ApplicationSwitcherModel::isStandaloneSwitcher(const Platform::RunningApplication &application) {
    const auto identifier = application.bundleIdentifier().value_or("");
    return std::find(conflictingBundleIdentifiers.begin(), conflictingBundleIdentifiers.end(), identifier) !=
           conflictingBundleIdentifiers.end();
}

void ApplicationSwitcherModel::refreshConflictStatus() {
    auto name = detectConflict();
    // Must precede the early return: while the same conflict lasts the name does not change, yet
    // the single-shot timer has to be started again for the next look.
    scheduleConflictRecheck(name.has_value());
    if (name == conflictName_)
        return;
    conflictName_ = std::move(name);
    emit conflictNameChanged();
    // If a conflict appears while the switcher is enabled, this turns the flag off and dismisses
    // the controller, so the owner told below already reads the new state.
    refreshRuntimeState();
    if (outputs_.onAvailabilityChange)
        outputs_.onAvailabilityChange();
}

// A countdown under way is left alone, so a burst of launches cannot keep pushing the next look
// back.
void ApplicationSwitcherModel::scheduleConflictRecheck(bool conflict) {
    // Besides every launch and termination, look again once a second while the conflict lasts.
    if (!conflict)
        conflictRecheck_.stop();
    else if (!conflictRecheck_.isActive())
        conflictRecheck_.start();
}

void ApplicationSwitcherModel::setLastResult(std::string text) {
    // Two switches in a row to the same application give the same text, and the second sends no
    // signal.
    if (text == lastResult_)
        return;
    lastResult_ = std::move(text);
    emit lastResultChanged();
}

} // namespace Tavrin
