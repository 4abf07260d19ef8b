#include "Tavrin/Pointer/MouseGestureStore.h"

#include "Base/Error.h"
#include "Base/Files.h"
#include "Base/Json.h"
#include "LunketCore/SettingsFile.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <algorithm>

namespace Tavrin {

namespace {

using Sorvik::MouseGestureConfiguration;
using Sorvik::MouseGestureRule;

} // namespace

MouseGestureStore::MouseGestureStore(Platform::Desktop &desktop, std::filesystem::path root,
                                     std::shared_ptr<ActionRunner> runner, Outputs outputs, QObject *parent)
    : ScopedRuleListModel(desktop, std::move(root) / fileName, MouseGestureConfiguration::presets(), "",
                          outputs, parent),
      tap_(MouseGestureTap::create(desktop, tapOutputs(std::move(outputs.isRecordingShortcut)))),
      runner_(runner ? std::move(runner) : std::make_shared<ActionRunner>(desktop)) {
    load(loadFailedPrefix, [this] { return readFile(); });
    tap_->setConfiguration(configuration());
}

MouseGestureStore::~MouseGestureStore() {
    tap_->stop();
}

// A missing file is the first start: the presets stay and nothing is written. A file that cannot
// even be looked at is a failed load like an unreadable one: it is kept, never written over.
std::optional<MouseGestureConfiguration> MouseGestureStore::readFile() const {
    const auto bytes = LunketCore::SettingsFile::read(file());
    if (!bytes)
        return std::nullopt;
    const auto json = Base::Json::parse(*bytes);
    auto loaded = MouseGestureConfiguration::fromJson(Base::Json::Reader(json));
    loaded.validate();
    return loaded;
}

void MouseGestureStore::write(const MouseGestureConfiguration &configuration) const {
    Base::Files::writeAtomically(file(), Base::Json::write(configuration.toJson()));
}

// The tap's answer must not wait on the trail window, the pages or an action's first steps: each
// of those talks to the desktop, and on a loaded machine that can outlast the tap's time-out, which
// switches the tap off mid-stroke. They run in the next turn of the main loop, in order; a trail
// that is still waiting is replaced by the newer one. Called before the store is whole: the hooks
// keep only a guarded pointer to it.
MouseGestureTap::Outputs MouseGestureStore::tapOutputs(std::function<bool()> isRecordingShortcut) {
    QPointer<MouseGestureStore> store(this);
    MouseGestureTap::Outputs tap;
    tap.isRecordingShortcut = std::move(isRecordingShortcut);
    tap.onTrace = [store](const MouseGestureTap::Points &points) {
        if (store)
            store->showTrailLater(points);
    };
    tap.onFeedback = [store](const std::string &text) {
        if (store)
            QMetaObject::invokeMethod(
                store, [store, text] { store->setFeedback(text); }, Qt::QueuedConnection);
    };
    tap.onAction = [store](const MouseGestureRule &rule, const TargetApplication &application) {
        if (store)
            QMetaObject::invokeMethod(
                store, [store, rule, application] { store->run(rule, application); }, Qt::QueuedConnection);
    };
    return tap;
}

void MouseGestureStore::showTrailLater(const MouseGestureTap::Points &points) {
    const bool waiting = pendingTrail_.has_value();
    pendingTrail_ = points;
    if (waiting)
        return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            const auto trail = std::move(*pendingTrail_);
            pendingTrail_.reset();
            overlay_.show(trail);
        },
        Qt::QueuedConnection);
}

// Each resolved stroke runs on its own: a new task neither waits for nor cancels an earlier one.
void MouseGestureStore::run(const MouseGestureRule &rule, const TargetApplication &application) {
    auto body = [](QPointer<MouseGestureStore> store, std::shared_ptr<ActionRunner> runner,
                   std::shared_ptr<int> running, MouseGestureRule rule,
                   TargetApplication application) -> QCoro::Task<void> {
        ++*running;
        std::optional<std::string> failure;
        try {
            co_await runner->run(rule.action, application, rule.shortcut, rule.resource,
                                 rule.applicationBundleID, rule.hideOnRepeat.value_or(false));
        } catch (const Base::Cancellation &) {
        } catch (const std::exception &error) {
            failure = error.what();
        }
        --*running;
        if (failure && store)
            store->setFeedback(actionFailedPrefix + *failure);
    };
    body(QPointer<MouseGestureStore>(this), runner_, runningActions_, rule, application);
}

// ---- switching ----

// The tap abandons a stroke in progress when its configuration changes.
void MouseGestureStore::engage() {
    tap_->setConfiguration(configuration());
    refresh(allowed_);
}

void MouseGestureStore::refresh(bool allowed) {
    allowed_ = allowed;
    tap_->setEnabled(allowed && !loadFailed());
    if (allowed && !loadFailed() && configuration().enabled && desktop_.trust().isProcessTrusted())
        tap_->start();
    else
        tap_->stop();
    setListening(tap_->isListening());
}

void MouseGestureStore::stop() {
    tap_->stop();
    setListening(false);
}

// ---- editing ----

void MouseGestureStore::newRule() {
    MouseGestureRule rule(newRuleName, Sorvik::MousePattern::down, Domvel::Action::newTab);
    rule.bundleID = selectedScope();
    rule.enabled = true;
    setEditing(std::move(rule));
}

std::string MouseGestureStore::searchText(const MouseGestureRule &rule) const {
    return rule.name + " " + rule.gestureLabel() + " " + rule.note;
}

// ---- published values ----

void MouseGestureStore::setFeedback(std::string text) {
    feedback_ = std::move(text);
    emit feedbackChanged();
}

} // namespace Tavrin
