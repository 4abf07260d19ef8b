/*
 * Turns key actions and tile clicks into changes of one switch session and hands the chosen
 * application to the activation coordinator. Each change is made on a copy of the session, which
 * setSession stores and announces before the panel is redrawn. Work that finishes later carries
 * the sessionIdentity_ or activationIdentity_ it started with and is dropped when that counter has
 * moved on. dismiss moves both, so closing a session makes its letter commits, icon fills and
 * activation results stale together. start must run before launches, activations and quits are
 * observed; stop ends that and closes the session.
 */
#include "VontrelCore/Runtime/ApplicationSwitcherController.h"

#include "Platform/FileWork.h"
#include "Platform/GlobalMonitors.h"
#include "Platform/LocalMonitors.h"
#include "SystemValues/EventConstants.h"

#include <QMetaObject>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>

namespace VontrelCore {

namespace {

using Platform::ApplicationRef;
using Platform::WorkspaceNotification;

constexpr const char *fallbackName = "App";

// The switch is the user's own request, made by keystroke, while the program itself is never in
// front: asked without options, co-operative activation would accept and move nothing, and every
// switch would wait for the workspace's reopen.
constexpr std::uint32_t activationOptions = Platform::RunningApplication::activateIgnoringOtherApps;

// Without a localised name the bundle's file name is used, less its last extension, so
// /Applications/Sample.app gives Sample. A missing or empty path leads to the fixed fallback word.
std::string displayName(const Platform::RunningApplication &application) {
    if (auto name = application.localizedName())
        return *name;
    if (auto path = application.bundlePath(); path && !path->empty())
        return std::filesystem::path(*path).stem().string();
    return fallbackName;
}

// The null test comes first because the others read the application. Background and accessory
// applications fail the policy test, and the switcher's own process is left out by its identifier.
bool isCandidate(const ApplicationRef &application, pid_t own) {
    return application && !application->isTerminated() && application->processIdentifier() != own &&
           application->activationPolicy() == Platform::ActivationPolicy::regular;
}

} // namespace

ApplicationSwitcherController::ApplicationSwitcherController(Platform::Desktop &desktop,
                                                             ApplicationSwitcherPresenting &panel,
                                                             ApplicationInitials::Worker initialsWorker)
    : desktop_(desktop), panel_(panel),
      activationCoordinator_(desktop.workspace(), desktop.accessibility(), activationOptions),
      initials_(std::move(initialsWorker)), iconCache_(desktop.workspace()) {
    schedule = [this](double seconds, std::function<void()> work) {
        QTimer::singleShot(std::chrono::milliseconds(std::llround(seconds * 1000)), &context_,
                           std::move(work));
    };
    sessionApplicationTimer_.setInterval(refreshMilliseconds);
    QObject::connect(&sessionApplicationTimer_, &QTimer::timeout, &context_,
                     [this] { refreshSessionApplications(); });
    panel_.model().onSelect = [this](std::int32_t pid) { select(pid); };
}

ApplicationSwitcherController::~ApplicationSwitcherController() {
    // The panel is only referenced and may outlive the controller, while its handler holds a bare
    // this, so a later tile click must find no handler.
    panel_.model().onSelect = nullptr;
}

void ApplicationSwitcherController::start() {
    if (!observers_.empty())
        return;
    // The initials of the running applications, and of each one that launches, are worked out
    // now, off the main thread, and the panel draws their names there, so that no Command-Tab
    // waits for either. Every running application's name goes, candidate or not: a name too many
    // costs only the worker.
    std::vector<std::string> names;
    for (const auto &application : desktop_.workspace().runningApplications())
        if (application)
            names.push_back(displayName(*application));
    prepare(names);
    auto &workspace = desktop_.workspace();
    observers_.push_back(workspace.observe(WorkspaceNotification::didLaunchApplication,
                                           [this](const ApplicationRef &application) {
                                               if (application)
                                                   prepare({displayName(*application)});
                                           }));
    observers_.push_back(workspace.observe(
        WorkspaceNotification::didActivateApplication, [this](const ApplicationRef &application) {
            if (application && application->activationPolicy() == Platform::ActivationPolicy::regular)
                recent_.activate(application->processIdentifier());
        }));
    observers_.push_back(workspace.observe(WorkspaceNotification::didTerminateApplication,
                                           [this](const ApplicationRef &application) {
                                               if (application)
                                                   removeCandidate(application->processIdentifier());
                                           }));
    observers_.push_back(workspace.observe(WorkspaceNotification::sessionDidResignActive,
                                           [this](const ApplicationRef &) { dismiss(); }));
}

void ApplicationSwitcherController::prepare(const std::vector<std::string> &names) {
    initials_.prepare(names);
    panel_.prepare(names);
}

void ApplicationSwitcherController::stop() {
    dismiss();
    observers_.clear();
}

// Cancel, release and a letter return false without a session, which tells the caller that the
// switcher had no use for the key. Tab alone can open a session.
bool ApplicationSwitcherController::route(const KeyboardGesture::Action &action) {
    using Kind = KeyboardGesture::Action::Kind;
    switch (action.kind()) {
    case Kind::tab:
        return routeTab(action.backwards());
    case Kind::letter:
        return routeLetter(action.letterText());
    case Kind::cancel:
        if (!session_)
            return false;
        dismiss();
        return true;
    case Kind::release:
        return routeRelease();
    }
    return false;
}

bool ApplicationSwitcherController::routeTab(bool backwards) {
    if (!session_)
        return canOpen() && openSession(backwards);
    auto session = *session_;
    session.step(backwards);
    setSession(std::move(session));
    // Stepping on withdraws a letter commit still waiting and an activation under way, which would
    // otherwise switch to the earlier choice.
    abandonPendingActivation();
    panel_.model().setFailedID(std::nullopt);
    panel_.update(*session_);
    return true;
}

bool ApplicationSwitcherController::routeLetter(const std::string &letter) {
    if (!session_)
        return false;
    auto session = *session_;
    const auto pid = session.letter(letter);
    setSession(std::move(session));
    if (!pid)
        return true;
    panel_.model().setFailedID(std::nullopt);
    panel_.update(*session_);
    if (session_->matchCount(letter) == 1) {
        activate(*pid, true);
        return true;
    }
    // Another press of the letter may follow: commit only once the double-click interval passed
    // with no other action.
    abandonPendingActivation();
    // Both counters are copied after the older commit was abandoned. If one press takes activation
    // 7 and the next takes 8, the first timer finds 7 against 8 and does nothing, so only the last
    // press commits. The selection is compared too, because removing an entry changes the session
    // without moving either counter.
    const auto activation = activationIdentity_;
    const auto sessionIdentity = sessionIdentity_;
    schedule(desktop_.settings().doubleClickInterval(), [this, activation, sessionIdentity, pid = *pid] {
        if (activation == activationIdentity_ && sessionIdentity == sessionIdentity_ && session_ &&
            session_->selectedID() == pid)
            activate(pid, true);
    });
    return true;
}

bool ApplicationSwitcherController::routeRelease() {
    if (!session_)
        return false;
    // The target is read before dismiss clears the session, and the activation starts after it,
    // because dismiss would cancel it. The panel is hidden by then, so nothing is left to hide
    // when the result comes, hence false.
    const auto target = session_->commitTarget();
    dismiss();
    if (target)
        activate(*target, false);
    return true;
}

// session_ is assigned nowhere else, which keeps the click monitors and the listener in step with
// it. The panel is not redrawn here; callers do that afterwards.
void ApplicationSwitcherController::setSession(std::optional<SwitchSession> session) {
    session_ = std::move(session);
    watchClicks(session_.has_value());
    if (onSessionChange)
        onSessionChange(session_);
}

void ApplicationSwitcherController::watchClicks(bool on) {
    // Returns when the watch is already as wanted. With on true and monitors in place, empty() is
    // false, the two differ and nothing happens; with on true and no monitors they are equal and
    // the code goes on to add them. A step within an open session therefore leaves its monitors
    // alone.
    if (on != clickWatch_.empty())
        return;
    clickWatch_.clear();
    if (!on)
        return;
    using namespace SystemValues::EventType;
    const std::uint64_t presses = SystemValues::eventMaskBit(LeftMouseDown) |
                                  SystemValues::eventMaskBit(RightMouseDown) |
                                  SystemValues::eventMaskBit(OtherMouseDown);
    if (auto *monitors = desktop_.globalMonitors())
        clickWatch_.push_back(
            monitors->addGlobalMonitor(presses, [this](const SystemValues::Event &) { clickedOutside(); }));
    // Global monitors report presses that go to other applications, local ones those that go to
    // this one. A press in the panel's own window does not end the session, so that a tile can
    // take it, and the event is handed back unchanged so that it still reaches its window.
    if (auto *monitors = desktop_.localMonitors())
        clickWatch_.push_back(monitors->addLocalMonitor(presses, [this](const SystemValues::AppEvent &event) {
            if (event.windowNumber != panel_.windowNumber())
                clickedOutside();
            return std::optional<SystemValues::AppEvent>(event);
        }));
}

// Later, from the main loop: the monitor that saw the click is ended with the session.
void ApplicationSwitcherController::clickedOutside() {
    QMetaObject::invokeMethod(
        &context_,
        [this, identity = sessionIdentity_] {
            // A second press queued before the first was handled finds the counter moved by
            // dismiss, and so cannot close a session opened since.
            if (identity == sessionIdentity_ && session_)
                dismiss();
        },
        Qt::QueuedConnection);
}

void ApplicationSwitcherController::abandonPendingActivation() {
    ++activationIdentity_;
    activationCoordinator_.cancel();
}

std::vector<ApplicationRef> ApplicationSwitcherController::candidates() {
    auto &workspace = desktop_.workspace();
    const auto own = workspace.currentApplication();
    const pid_t ownPid = own ? own->processIdentifier() : 0;
    auto running = workspace.runningApplications();
    std::erase_if(running,
                  [ownPid](const ApplicationRef &application) { return !isCandidate(application, ownPid); });
    return running;
}

bool ApplicationSwitcherController::openSession(bool backwards) {
    abandonPendingActivation();
    const auto applications = candidates();
    if (applications.empty()) {
        dismiss();
        return false;
    }
    // The application in front is noted as active even if no notice for it has arrived, and this
    // must happen before ordered arranges the entries.
    if (const auto front = desktop_.workspace().frontmostApplication())
        recent_.activate(front->processIdentifier());
    std::vector<AppEntry> entries;
    entries.reserve(applications.size());
    for (const auto &application : applications)
        entries.push_back(initials_.entry(application->processIdentifier(), displayName(*application)));
    beginSession(recent_.ordered(std::move(entries)), backwards);
    startSessionApplicationRefresh();
    std::vector<ApplicationRef> missing;
    auto icons = cachedIcons(applications, missing);
    panel_.show(*session_, icons);
    // The identity passed on is the one beginSession has just set, by which a late fill can tell
    // whether this session is still open.
    fillMissingIcons(std::move(missing), std::move(icons), sessionIdentity_);
    return true;
}

void ApplicationSwitcherController::beginSession(std::vector<AppEntry> entries, bool backwards) {
    abandonPendingActivation();
    ++sessionIdentity_;
    setSession(SwitchSession(std::move(entries), backwards));
}

void ApplicationSwitcherController::startSessionApplicationRefresh() {
    sessionApplicationTimer_.start();
}

void ApplicationSwitcherController::refreshSessionApplications() {
    if (!session_)
        return;
    // A termination notice can be late; the timer notices a quit within a tenth of a second.
    auto running = desktop_.workspace().runningApplications();
    // Identifiers are collected first, because removeCandidate replaces session_ and would pull
    // the entries from under this loop.
    std::vector<std::int32_t> gone;
    for (const auto &entry : session_->apps()) {
        const bool alive =
            std::any_of(running.begin(), running.end(), [&entry](const ApplicationRef &application) {
                return application && application->processIdentifier() == entry.id() &&
                       !application->isTerminated() &&
                       application->activationPolicy() == Platform::ActivationPolicy::regular;
            });
        if (!alive)
            gone.push_back(entry.id());
    }
    for (const auto pid : gone)
        removeCandidate(pid);
    takeLateInitials();
}

// An entry opened before its initial was known takes it in place: the badge appears and the
// letter leads to it, the selection and the letter cycle stay as they were.
void ApplicationSwitcherController::takeLateInitials() {
    if (!session_)
        return;
    std::optional<SwitchSession> session;
    for (const auto &entry : session_->apps()) {
        if (!entry.initialPending() || !initials_.knows(entry.name()))
            continue;
        // The copy is made only at the first entry with news, so a tick without any neither
        // notifies the listener nor redraws the panel. Replacing in the copy also leaves the
        // entries being looped over untouched.
        if (!session)
            session = *session_;
        session->replace(initials_.entry(entry.id(), entry.name()));
    }
    if (!session)
        return;
    setSession(std::move(session));
    panel_.update(*session_);
}

void ApplicationSwitcherController::removeCandidate(std::int32_t pid) {
    if (!session_)
        return;
    const auto &apps = session_->apps();
    if (std::none_of(apps.begin(), apps.end(), [pid](const AppEntry &entry) { return entry.id() == pid; }))
        return;
    auto session = *session_;
    session.remove(pid);
    const bool empty = session.apps().empty();
    setSession(std::move(session));
    if (empty)
        dismiss();
    else
        panel_.update(*session_);
}

IconMap ApplicationSwitcherController::cachedIcons(const std::vector<ApplicationRef> &candidates,
                                                   std::vector<ApplicationRef> &missing) {
    std::vector<ApplicationIconIdentity> identities;
    identities.reserve(candidates.size());
    for (const auto &application : candidates)
        identities.push_back(ApplicationIconCache::identity(*application));
    // Pruning against all candidates first drops the icons of applications that have quit. A
    // relaunched application has a new identity, so its old icon goes and it lands in missing.
    iconCache_.retain(identities);
    IconMap icons;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        auto icon = iconCache_.cached(identities[i]);
        if (icon.isEmpty())
            missing.push_back(candidates[i]);
        else
            icons.emplace(candidates[i]->processIdentifier(), std::move(icon));
    }
    return icons;
}

void ApplicationSwitcherController::fillMissingIcons(std::vector<ApplicationRef> missing, IconMap icons,
                                                     std::uint64_t identity) {
    if (missing.empty())
        return;
    // After the panel is up: loading never delays showing it. Which bundles are still there is
    // asked on the file worker, since a bundle may lie on a share that answers late or never.
    std::vector<ApplicationIconIdentity> identities;
    for (const auto &application : missing)
        identities.push_back(ApplicationIconCache::identity(*application));
    // The worker gets its own copy of the identities and answers in the same order, one answer per
    // entry of missing, so one index serves all three lists.
    Platform::FileWork::answer<std::vector<char>>([identities] {
        std::vector<char> present;
        for (const auto &identity : identities)
            present.push_back(ApplicationIconCache::bundlePresent(identity));
        return present;
    })
        .then(&context_, [this, missing = std::move(missing), identities, icons = std::move(icons),
                          identity](const std::vector<char> &present) mutable {
            if (identity != sessionIdentity_ || !session_)
                return;
            const auto &apps = session_->apps();
            for (std::size_t at = 0; at < missing.size(); ++at) {
                const auto &application = missing[at];
                const auto pid = application->processIdentifier();
                // An application may have quit while the file worker was busy, and its icon would
                // then be loaded for a tile that is gone.
                if (application->isTerminated() ||
                    std::none_of(apps.begin(), apps.end(),
                                 [pid](const AppEntry &e) { return e.id() == pid; }))
                    continue;
                auto icon = iconCache_.load(identities[at], present[at] != 0, [&application] {
                    return ApplicationIconCache::decode(application->icon());
                });
                if (!icon.isEmpty())
                    icons[pid] = std::move(icon);
            }
            if (identity == sessionIdentity_)
                panel_.update(icons);
        });
}

void ApplicationSwitcherController::dismiss() {
    // Both counters move first, so whatever the callbacks below set off, work started earlier is
    // already stale. onDismiss comes last, when session and panel are both closed.
    ++sessionIdentity_;
    ++activationIdentity_;
    activationCoordinator_.cancel();
    sessionApplicationTimer_.stop();
    setSession(std::nullopt);
    panel_.hide();
    if (onDismiss)
        onDismiss();
}

void ApplicationSwitcherController::select(std::int32_t pid) {
    if (!session_)
        return;
    auto session = *session_;
    session.select(pid);
    // If the selection did not land on pid, for instance because its application has just left the
    // session, the click is dropped and the stored session stays as it was.
    if (session.selectedID() != pid)
        return;
    setSession(std::move(session));
    panel_.update(*session_);
    activate(pid, true);
}

void ApplicationSwitcherController::activate(std::int32_t pid, bool hideWhenReady) {
    const auto activation = ++activationIdentity_;
    activationCoordinator_.cancel();
    // The request is announced before the coordinator starts, because the coordinator may complete
    // at once for an application that is gone, and the failure would then be heard before the
    // request.
    if (onActivationRequest)
        onActivationRequest(pid);
    const auto sessionIdentity = sessionIdentity_;
    activationCoordinator_.activate(pid, confirmationAttempts,
                                    [this, activation, pid, hideWhenReady, sessionIdentity](
                                        const ApplicationActivationCoordinator::Outcome &outcome) {
                                        if (activation == activationIdentity_)
                                            activationEnded(pid, hideWhenReady, sessionIdentity, outcome);
                                    });
}

void ApplicationSwitcherController::activationEnded(
    std::int32_t pid, bool hideWhenReady, std::uint64_t sessionIdentity,
    const ApplicationActivationCoordinator::Outcome &outcome) {
    if (const auto *failure = std::get_if<ApplicationActivationFailure>(&outcome)) {
        // An unavailable application loses its entry in whichever session is open; another failure
        // only marks the tile, and only in the session that asked. A failure does not itself close
        // the panel, though removing the last entry does.
        if (*failure == ApplicationActivationFailure::unavailable)
            removeCandidate(pid);
        else if (sessionIdentity == sessionIdentity_)
            panel_.model().setFailedID(pid);
        if (onFailure)
            onFailure(*failure);
        return;
    }
    if (sessionIdentity == sessionIdentity_ && session_) {
        auto session = *session_;
        session.activationSucceeded(pid);
        setSession(std::move(session));
    }
    if (onActivated)
        onActivated(std::get<ApplicationRef>(outcome));
    // Compared again because onActivated may have closed the session or opened another, which must
    // not be dismissed in its place.
    if (hideWhenReady && sessionIdentity == sessionIdentity_)
        dismiss();
}

} // namespace VontrelCore
