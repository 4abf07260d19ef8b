#include "Tavrin/Trackpad/Store.h"

#include "Platform/Trust.h"
#include "SystemValues/EventConstants.h"
#include "Tavrin/Launch/LaunchOptions.h"
#include "Tavrin/Scopes/ApplicationScopeSource.h"
#include "Tavrin/Trackpad/TrackpadFrameQueue.h"
#include "Trelkit/Resolver.h"
#include "Vessprin/Bridge.h"

#include <QPointer>

#include <QCoro/QCoroTask>

#include <algorithm>
#include <cmath>
#include <unistd.h>

namespace Tavrin {

using Trelkit::GestureEngine;
using Trelkit::Mapping;

namespace {

// The started store: the only one that frames reach.
QPointer<Store> activeStore;

bool isVerification(const std::vector<std::string> &arguments) {
    return LaunchOptions(arguments).has(LaunchOptions::isolated);
}

std::chrono::milliseconds milliseconds(double seconds) {
    return std::chrono::milliseconds(static_cast<long>(std::ceil(seconds * 1000)));
}

bool sameTrigger(const Mapping &a, const Mapping &b) {
    return a.bundleID == b.bundleID && a.gesture == b.gesture && a.modifiers == b.modifiers;
}

} // namespace

Store::Store(Platform::Desktop &desktop, const std::vector<std::string> &arguments,
             std::shared_ptr<ActionRunner> runner, QObject *parent)
    : Store(desktop, arguments, dataFolder(desktop.paths(), arguments, getpid()), std::move(runner), parent) {
}

Store::Store(Platform::Desktop &desktop, const std::vector<std::string> &arguments,
             std::filesystem::path folder, std::shared_ptr<ActionRunner> runner, QObject *parent)
    : QObject(parent), desktop_(desktop),
      log_(desktop.logging(), desktop.workspace().ownBundleIdentifier().value_or(""), logCategory),
      runner_(runner ? std::move(runner) : std::make_shared<ActionRunner>(desktop)),
      trusted_(desktop.trust().isProcessTrusted()), file_(std::move(folder)),
      verification_(isVerification(arguments)) {
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &Store::connectBridge);
    gestureTimer_.setSingleShot(true);
    gestureTimer_.setTimerType(Qt::PreciseTimer);
    connect(&gestureTimer_, &QTimer::timeout, this, [this] { flushPending(now()); });
    load();
}

// The bridge is process-wide: a store that was never started (or was replaced) leaves it alone.
Store::~Store() {
    if (isStarted())
        stop();
}

std::filesystem::path Store::dataFolder(Platform::Paths &paths, const std::vector<std::string> &arguments,
                                        pid_t pid) {
    if (isVerification(arguments))
        return paths.temporary() / ("tavrin-verification-" + std::to_string(pid));
    return paths.applicationSupport() / "Tavrin";
}

double Store::now() {
    return desktop_.clock().uptime();
}

// ---- lifecycle ----

void Store::start() {
    activeStore = this;
    Vessprin::setSystemRoot(desktop_.systemPaths().root());
    auto &queue = TrackpadFrameQueue::shared();
    queue.discard(); // frames from before this start belong to no store
    frames_ = std::make_unique<QSocketNotifier>(queue.descriptor(), QSocketNotifier::Read);
    connect(frames_.get(), &QSocketNotifier::activated, this, &Store::takeFrames);
    reconnect();
    const auto reconnect = [this] { this->reconnect(); };
    deviceMonitor_ = std::make_unique<TrackpadDeviceMonitor>(desktop_.deviceNotifications(), reconnect);
    deviceMonitor_->start();
    if (auto *monitors = desktop_.globalMonitors())
        clickMonitor_ =
            monitors->addGlobalMonitor(SystemValues::eventMaskBit(SystemValues::EventType::LeftMouseDown),
                                       [this](const SystemValues::Event &) { click(); });
    wakeObserver_ =
        desktop_.workspace().observe(Platform::WorkspaceNotification::didWake,
                                     [reconnect](const Platform::ApplicationRef &) { reconnect(); });
    log_.debug("event=started devices=%{public}d", devices_);
}

void Store::stop() {
    if (deviceMonitor_)
        deviceMonitor_->stop();
    deviceMonitor_.reset();
    tavrin_stop();
    timer_.stop();
    gestureTimer_.stop();
    clickMonitor_.reset();
    wakeObserver_.reset();
    frames_.reset();
    if (activeStore == this) {
        activeStore = nullptr;
        log_.debug("event=stopped");
    }
}

bool Store::isStarted() const {
    return activeStore == this;
}

void Store::refresh() {
    setTrusted(desktop_.trust().isProcessTrusted());
}

void Store::reconnect() {
    reconnectAttempt_ = 0;
    connectBridge();
}

void Store::permission() {
    desktop_.trust().isProcessTrustedWithPrompt(true);
    desktop_.workspace().openURL(Platform::accessibilitySettingsURL);
}

// ---- connecting ----

void Store::connectBridge() {
    discardEngines();
    clearTouches();
    gestureTimer_.stop();
    setDevices(tavrin_start(&TrackpadFrameQueue::receiveFrame));
    scheduleReconnectIfNeeded();
}

void Store::setDevices(int devices) {
    if (devices_ == devices)
        return;
    log_.debug("event=devices count=%{public}d", devices);
    devices_ = devices;
    emit devicesChanged();
}

// With no device the store tries again after 2, 5, 15 and 30 s, then waits for the device
// monitor, a wake or a new start. An unavailable framework (-1) is not retried.
void Store::scheduleReconnectIfNeeded() {
    timer_.stop();
    if (devices_ != 0 || reconnectAttempt_ >= reconnectDelays.size())
        return;
    timer_.start(milliseconds(reconnectDelays[reconnectAttempt_++]));
}

// ---- frames ----

void Store::takeFrames() {
    auto &queue = TrackpadFrameQueue::shared();
    queue.acknowledge();
    static TrackpadFrameQueue::Frame frame; // main thread only; too large for every turn's stack
    while (queue.take(frame))
        if (activeStore)
            activeStore->receive(frame.device, frame.points(), activeStore->now());
}

void Store::receive(std::uintptr_t device, std::span<const Trelkit::Touch> points, double time) {
    if (page_ == recognitionPage)
        publishTouches(points, time);
    GestureEngine &engine = recognizers_[device];
    engine.setThreshold(threshold_);
    trackTarget(device, !points.empty(), engine);
    const auto expected = targetOf(device);
    engine.setDoubleTapEnabled(doubleTapMatters());
    const auto gestures = engine.feed(points, time);
    if (points.empty() && !engine.pendingFlushTime())
        pendingTargets_.erase(device);
    for (const auto &gesture : gestures)
        dispatch(gesture, expected);
    scheduleGestureFlush(time);
}

std::optional<pid_t> Store::targetOf(std::uintptr_t device) const {
    const auto target = pendingTargets_.find(device);
    return target == pendingTargets_.end() ? std::nullopt : std::optional<pid_t>(target->second);
}

// A touch sequence is aimed at the application in front when it began; a pending tap aimed at
// another application is dropped with the engine.
void Store::trackTarget(std::uintptr_t device, bool touching, GestureEngine &engine) {
    if (!touching) {
        contactingDevices_.erase(device);
        return;
    }
    if (!contactingDevices_.insert(device).second)
        return;
    const auto front = desktop_.workspace().frontmostApplication();
    const auto recorded = pendingTargets_.find(device);
    if (recorded != pendingTargets_.end() && (!front || front->processIdentifier() != recorded->second)) {
        engine = GestureEngine();
        engine.setThreshold(threshold_);
    }
    if (front)
        pendingTargets_[device] = front->processIdentifier();
    else
        pendingTargets_.erase(device);
}

// Taps wait for a second tap only when a double tap could matter.
bool Store::doubleTapMatters() const {
    return page_ == recognitionPage || std::ranges::any_of(mappings_, [](const Mapping &mapping) {
               return mapping.enabled && mapping.gesture.motion == Trelkit::Motion::doubleTap;
           });
}

void Store::publishTouches(std::span<const Trelkit::Touch> points, double time) {
    if (std::ranges::equal(points, touches_))
        return;
    if (!points.empty() && !touches_.empty() && time - lastTouchPublishTime_ < touchPublishInterval)
        return;
    touches_.assign(points.begin(), points.end());
    lastTouchPublishTime_ = time;
    emit touchesChanged();
}

void Store::clearTouches() {
    if (touches_.empty())
        return;
    touches_.clear();
    emit touchesChanged();
}

// The switch and the threshold are read by the engines: a change of either makes them afresh.
void Store::engage() {
    log_.debug("event=configuration mappings=%{public}zu enabled=%{bool,public}d threshold=%{public}f",
               mappings_.size(), enabled_, threshold_);
    discardEngines();
}

void Store::discardEngines() {
    recognizers_.clear();
    pendingTargets_.clear();
    contactingDevices_.clear();
}

void Store::click() {
    Reported clicks;
    for (auto &[device, engine] : recognizers_)
        if (const auto gesture = engine.click())
            clicks.emplace_back(*gesture, targetOf(device));
    dispatchAll(clicks);
    scheduleGestureFlush(now());
}

void Store::scheduleGestureFlush(double now) {
    gestureTimer_.stop();
    std::optional<double> earliest;
    for (const auto &[device, engine] : recognizers_)
        if (const auto due = engine.pendingFlushTime(); due && (!earliest || *due < *earliest))
            earliest = due;
    if (earliest)
        gestureTimer_.start(milliseconds(std::max(*earliest - now, minimumFlushDelay)));
}

void Store::flushPending(double time) {
    Reported due;
    for (auto &[device, engine] : recognizers_) {
        const auto expected = targetOf(device);
        for (const auto &gesture : engine.flush(time))
            due.emplace_back(gesture, expected);
        if (!contactingDevices_.contains(device) && !engine.pendingFlushTime())
            pendingTargets_.erase(device);
    }
    dispatchAll(due);
    scheduleGestureFlush(time);
}

// ---- dispatch ----

// Dispatching publishes state, and an observer may discard the engines in turn: gestures are
// collected while the engines are walked and dispatched afterwards.
void Store::dispatchAll(const Reported &reported) {
    for (const auto &[gesture, expected] : reported)
        dispatch(gesture, expected);
}

void Store::setLastGesture(std::string title) {
    lastGesture_ = std::move(title);
    emit lastGestureChanged();
}

void Store::dispatch(const Trelkit::Gesture &gesture, std::optional<pid_t> expected) {
    setLastGesture(gesture.title());
    if (page_ == recognitionPage)
        return setFeedback(previewFeedback);
    if (!enabled_ || !globallyEnabled_)
        return setFeedback(pausedFeedback);
    if (!trusted_)
        return setFeedback(untrustedFeedback);
    const auto front = desktop_.workspace().frontmostApplication();
    if (refuses(front, expected))
        return setFeedback(notHereFeedback);
    const std::uint64_t modifiers = desktop_.events().flagsState(SystemValues::SourceState::CombinedSession) &
                                    SystemValues::EventFlag::ModifierMask;
    const auto mapping =
        Trelkit::Resolver::resolve(mappings_, front->bundleIdentifier().value_or(""), gesture, modifiers);
    if (!mapping)
        return setFeedback(unmappedFeedback);
    if (verification_)
        return setFeedback(verificationFeedback);
    log_.debug("event=dispatch gesture=%{public}s action=%{public}s", lastGesture_,
               mapping->action.rawValue());
    run(*mapping, front);
}

// Gestures run only for the application that was in front when the touch began, and never over
// this program's own windows.
bool Store::refuses(const Platform::ApplicationRef &front, std::optional<pid_t> expected) {
    if (!front || !expected || front->processIdentifier() != *expected)
        return true;
    const auto own = desktop_.workspace().currentApplication();
    return front->processIdentifier() == (own ? own->processIdentifier() : getpid());
}

void Store::run(const Mapping &mapping, const Platform::ApplicationRef &front) {
    auto body = [](QPointer<Store> store, std::shared_ptr<ActionRunner> runner, Mapping mapping,
                   TargetApplication target) -> QCoro::Task<void> {
        std::string outcome;
        bool ran = false;
        try {
            co_await runner->run(
                mapping.action, target,
                LunketCore::Shortcut(mapping.keyCode,
                                     mapping.keyModifiers & SystemValues::EventFlag::ModifierMask,
                                     mapping.keyLabel),
                mapping.resource, mapping.applicationBundleID, mapping.hideOnRepeat.value_or(false));
            outcome = target.localizedName.value_or(fallbackApplicationName) + " · " +
                      std::string(mapping.action.title());
            ran = true;
        } catch (const Base::Cancellation &) {
            co_return;
        } catch (const std::exception &error) {
            outcome = error.what();
        }
        if (!store)
            co_return;
        store->setFeedback(std::move(outcome));
        if (ran && mapping.showCursor.value_or(false) && store->onCursorHint)
            store->onCursorHint();
    };
    body(this, runner_, mapping, TargetApplication::of(*front));
}

void Store::setFeedback(std::string feedback) {
    feedback_ = std::move(feedback);
    emit feedbackChanged();
}

// ---- published state ----

void Store::setTrusted(bool trusted) {
    if (trusted_ == trusted)
        return;
    trusted_ = trusted;
    emit trustedChanged();
}

void Store::setSelected(std::string selected) {
    if (selected_ == selected)
        return;
    selected_ = std::move(selected);
    emit selectedChanged();
}

void Store::setPage(std::string page) {
    if (page_ == page)
        return;
    page_ = std::move(page);
    emit pageChanged();
    if (page_ != recognitionPage)
        clearTouches();
}

void Store::setError(std::optional<std::string> error) {
    if (error_ == error)
        return;
    error_ = std::move(error);
    emit errorChanged();
}

// ---- settings ----

void Store::load() {
    try {
        const auto settings = file_.load();
        mappings_ = settings.mappings;
        apps_ = settings.apps;
        enabled_ = settings.enabled;
        threshold_ = settings.threshold;
    } catch (const Base::Error &error) {
        loadFailed_ = true;
        setError(std::string(loadFailureText) + error.description());
        log_.log("event=loadFailed");
    }
    save();
}

// A load failure holds every save until a configuration is adopted, so the unreadable file is never
// replaced. Other errors (an invalid application, a failed save) do not: the next successful save
// clears them.
bool Store::save() {
    if (loadFailed_)
        return true;
    if (onConfigurationChange) {
        const bool saved = onConfigurationChange();
        if (saved)
            setError(std::nullopt);
        return saved;
    }
    try {
        file_.save(portableConfiguration());
    } catch (const Base::Error &error) {
        setError(std::string(saveFailureText) + error.description());
        setEnabled(false);
        return false;
    }
    setError(std::nullopt);
    return true;
}

bool Store::setMappings(std::vector<Mapping> mappings) {
    mappings_ = std::move(mappings);
    emit mappingsChanged();
    return save();
}

bool Store::setApps(std::vector<Quenlar::TrackpadScope> apps) {
    apps_ = std::move(apps);
    emit appsChanged();
    return save();
}

bool Store::setEnabled(bool enabled) {
    if (enabled_ == enabled)
        return true;
    enabled_ = enabled;
    engage();
    emit enabledChanged();
    return save();
}

bool Store::setThreshold(double threshold) {
    threshold_ = threshold;
    engage();
    emit thresholdChanged();
    return save();
}

bool Store::upsert(const Mapping &mapping) {
    if (mapping.action.validationError(mapping.resource, mapping.applicationBundleID))
        return false;
    if (mapping.enabled && mapping.gesture.motion == Trelkit::Motion::unassigned)
        return false;
    const auto conflicts = [&mapping](const Mapping &other) {
        return other.enabled && other.id != mapping.id && sameTrigger(other, mapping);
    };
    if (mapping.enabled && std::ranges::any_of(mappings_, conflicts))
        return false;
    auto mappings = mappings_;
    const auto same = std::ranges::find(mappings, mapping.id, &Mapping::id);
    if (same == mappings.end())
        mappings.push_back(mapping);
    else
        *same = mapping;
    return setMappings(std::move(mappings));
}

void Store::setEnabled(const Base::Uuid &id, bool enabled) {
    const auto found = std::ranges::find(mappings_, id, &Mapping::id);
    if (found == mappings_.end() || found->gesture.motion == Trelkit::Motion::unassigned)
        return;
    const Mapping chosen = *found;
    auto mappings = mappings_;
    for (auto &mapping : mappings)
        if (mapping.id == id)
            mapping.enabled = enabled;
        else if (enabled && sameTrigger(mapping, chosen))
            mapping.enabled = false;
    setMappings(std::move(mappings));
}

void Store::addApplication(std::string_view url) {
    const auto scope = ApplicationScopeSource::application(desktop_, url);
    if (!scope)
        return setError(ApplicationScopeSource::invalidApplicationText);
    if (std::ranges::none_of(apps_, [&scope](const auto &app) { return app.id == scope->id; })) {
        auto apps = apps_;
        apps.push_back({scope->id, scope->name});
        setApps(std::move(apps));
    }
    setSelected(scope->id);
}

// The section is the one on disk: it is put in force once and never saved back.
void Store::applyConfiguration(const Quenlar::TrackpadConfiguration &configuration) {
    const bool switched = enabled_ != configuration.enabled;
    mappings_ = configuration.mappings;
    apps_ = configuration.apps;
    enabled_ = configuration.enabled;
    threshold_ = configuration.threshold;
    loadFailed_ = false;
    engage();
    emit mappingsChanged();
    emit appsChanged();
    if (switched)
        emit enabledChanged();
    emit thresholdChanged();
    setError(std::nullopt);
    if (selected_ != allApplications &&
        std::ranges::none_of(apps_, [this](const auto &app) { return app.id == selected_; }))
        setSelected(allApplications);
}

Quenlar::TrackpadConfiguration Store::portableConfiguration() const {
    Quenlar::TrackpadConfiguration configuration;
    configuration.mappings = mappings_;
    configuration.apps = apps_;
    configuration.enabled = enabled_;
    configuration.threshold = threshold_;
    return configuration;
}

} // namespace Tavrin
