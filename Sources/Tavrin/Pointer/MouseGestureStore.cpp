#include "Tavrin/Pointer/MouseGestureStore.h"

#include "Base/Error.h"
#include "Base/Files.h"
#include "Base/Json.h"
#include "Base/Text.h"
#include "LunketCore/SettingsFile.h"
#include "Tavrin/Scopes/ApplicationScopeSource.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <algorithm>

namespace Tavrin {

namespace {

using Sorvik::MouseGestureConfiguration;
using Sorvik::MouseGestureRule;

} // namespace

MouseGestureStore::MouseGestureStore(Platform::Desktop &desktop, std::filesystem::path root,
                                     std::shared_ptr<ActionRunner> runner, QObject *parent)
    : QObject(parent), desktop_(desktop), tap_(MouseGestureTap::create(desktop)),
      runner_(runner ? std::move(runner) : std::make_shared<ActionRunner>(desktop)),
      file_(std::move(root) / fileName) {
    load();
    connectTap();
    tap_->setConfiguration(configuration_);
}

MouseGestureStore::~MouseGestureStore() {
    tap_->onTrace = nullptr;
    tap_->onFeedback = nullptr;
    tap_->onAction = nullptr;
    tap_->stop();
}

// A missing file is the first start: the presets stay and nothing is written. A file that cannot
// even be looked at is a failed load like an unreadable one: it is kept, never written over.
void MouseGestureStore::load() {
    try {
        const auto bytes = LunketCore::SettingsFile::read(file_);
        if (!bytes)
            return;
        const auto json = Base::Json::parse(*bytes);
        auto loaded = MouseGestureConfiguration::fromJson(Base::Json::Reader(json));
        loaded.validate();
        configuration_ = std::move(loaded);
    } catch (const std::exception &error) {
        error_ = loadFailedPrefix + std::string(error.what());
        loadFailed_ = true;
    }
}

// The tap's answer must not wait on the trail window, the pages or an action's first steps: each
// of those talks to the desktop, and on a loaded machine that can outlast the tap's time-out, which
// switches the tap off mid-stroke. They run in the next turn of the main loop, in order; a trail
// that is still waiting is replaced by the newer one.
void MouseGestureStore::connectTap() {
    QPointer<MouseGestureStore> store(this);
    tap_->onTrace = [store](const MouseGestureTap::Points &points) {
        if (store)
            store->showTrailLater(points);
    };
    tap_->onFeedback = [store](const std::string &text) {
        if (store)
            QMetaObject::invokeMethod(
                store, [store, text] { store->setFeedback(text); }, Qt::QueuedConnection);
    };
    tap_->onAction = [store](const MouseGestureRule &rule, const TargetApplication &application) {
        if (store)
            QMetaObject::invokeMethod(
                store, [store, rule, application] { store->run(rule, application); }, Qt::QueuedConnection);
    };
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

// ---- adopting, switching and committing ----

void MouseGestureStore::publish(MouseGestureConfiguration configuration) {
    configuration_ = std::move(configuration);
    tap_->setConfiguration(configuration_);
    emit configurationChanged();
}

void MouseGestureStore::applyConfiguration(MouseGestureConfiguration configuration) {
    publish(std::move(configuration));
    loadFailed_ = false;
    setError(std::nullopt);
    const bool scopeKnown =
        std::any_of(configuration_.apps.begin(), configuration_.apps.end(),
                    [&](const LunketCore::AppScope &app) { return app.id == selectedScope_; });
    if (selectedScope_ != allApplications && !scopeKnown)
        setSelectedScope(allApplications);
    refresh(allowed_);
}

void MouseGestureStore::refresh(bool allowed) {
    allowed_ = allowed;
    tap_->setEnabled(allowed && !loadFailed_);
    if (allowed && !loadFailed_ && configuration_.enabled && desktop_.trust().isProcessTrusted())
        tap_->start();
    else
        tap_->stop();
    setListening(tap_->isListening());
}

void MouseGestureStore::stop() {
    tap_->stop();
    setListening(false);
}

bool MouseGestureStore::commit(const std::function<void(MouseGestureConfiguration &)> &change) {
    if (loadFailed_)
        return false;
    auto copy = configuration_;
    change(copy);
    try {
        copy.validate();
        Base::Files::createDirectories(file_.parent_path());
        if (!onConfigurationChange)
            write(copy);
    } catch (const std::exception &error) {
        setError(error.what());
        return false;
    }
    publish(std::move(copy));
    setError(std::nullopt);
    refresh(allowed_);
    // A false answer leaves the change published: the storage re-applies its last good document.
    return onConfigurationChange ? onConfigurationChange() : true;
}

void MouseGestureStore::write(const MouseGestureConfiguration &configuration) const {
    Base::Files::writeAtomically(file_, Base::Json::write(configuration.toJson()));
}

// ---- editing ----

bool MouseGestureStore::save(const MouseGestureRule &rule) {
    return commit([&](MouseGestureConfiguration &c) {
        auto it =
            std::find_if(c.rules.begin(), c.rules.end(), [&](const auto &r) { return r.id == rule.id; });
        if (it != c.rules.end())
            *it = rule;
        else
            c.rules.push_back(rule);
    });
}

void MouseGestureStore::newRule() {
    MouseGestureRule rule(newRuleName, Sorvik::MousePattern::down, Domvel::Action::newTab);
    rule.bundleID = selectedScope_;
    rule.enabled = true;
    setEditing(std::move(rule));
}

void MouseGestureStore::addApplication(std::string_view url) {
    const auto scope = ApplicationScopeSource::application(desktop_, url);
    if (!scope) {
        setError(invalidApplication);
        return;
    }
    const bool known = std::any_of(configuration_.apps.begin(), configuration_.apps.end(),
                                   [&](const auto &app) { return app.id == scope->id; });
    if (!known && !commit([&](MouseGestureConfiguration &c) { c.apps.push_back(*scope); }))
        return;
    setSelectedScope(scope->id);
    setSearch({});
}

std::vector<MouseGestureRule> MouseGestureStore::rules() const {
    std::vector<MouseGestureRule> out;
    for (const auto &rule : configuration_.rules) {
        if (rule.bundleID != selectedScope_)
            continue;
        if (search_.empty() || Base::Text::containsCaseInsensitive(
                                   rule.name + " " + rule.gestureLabel() + " " + rule.note, search_))
            out.push_back(rule);
    }
    return out;
}

std::string MouseGestureStore::scopeName() const {
    for (const auto &app : configuration_.apps)
        if (app.id == selectedScope_)
            return app.name;
    return allApplicationsName;
}

// ---- published values ----

void MouseGestureStore::setSelectedScope(std::string scope) {
    if (scope == selectedScope_)
        return;
    selectedScope_ = std::move(scope);
    emit selectedScopeChanged();
}

void MouseGestureStore::setSearch(std::string search) {
    if (search == search_)
        return;
    search_ = std::move(search);
    emit searchChanged();
}

void MouseGestureStore::setEditing(std::optional<MouseGestureRule> rule) {
    editing_ = std::move(rule);
    emit editingChanged();
}

void MouseGestureStore::setFeedback(std::string text) {
    feedback_ = std::move(text);
    emit feedbackChanged();
}

void MouseGestureStore::setError(std::optional<std::string> error) {
    if (error == error_)
        return;
    error_ = std::move(error);
    emit errorChanged();
}

void MouseGestureStore::setListening(bool listening) {
    if (listening == listening_)
        return;
    listening_ = listening;
    emit listeningChanged();
}

} // namespace Tavrin
