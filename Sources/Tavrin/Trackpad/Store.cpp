/*
 * Holds the trackpad settings and page state, and carries each edit to the run time, to the
 * listening pages and to storage. A setter changes its field, hands what runs to dispatch_, emits
 * its signal and then calls save(), which asks the owner or, without one, writes the settings
 * file. Loading at construction and applyConfiguration() replace the settings as a whole.
 * loadFailed_ links the two: a failed load blocks saving until applyConfiguration() clears it.
 */
#include "Tavrin/Trackpad/Store.h"

#include "Tavrin/Scopes/ApplicationScopeSource.h"

#include <algorithm>
#include <unistd.h>

namespace Tavrin {

using Trelkit::Mapping;

namespace {

// The bundle is part of the trigger, so the same gesture and modifiers in two applications do not
// clash. Action and enabled state are left out; callers check those.
bool sameTrigger(const Mapping &a, const Mapping &b) {
    return a.bundleID == b.bundleID && a.gesture == b.gesture && a.modifiers == b.modifiers;
}

} // namespace

Store::Store(Platform::Desktop &desktop, TrackpadDispatch &dispatch, bool isolated, Outputs outputs,
             QObject *parent)
    : Store(desktop, dispatch, isolated, dataFolder(desktop.paths(), isolated, getpid()), std::move(outputs),
            parent) {}

Store::Store(Platform::Desktop &desktop, TrackpadDispatch &dispatch, bool isolated,
             std::filesystem::path folder, Outputs outputs, QObject *parent)
    : QObject(parent), desktop_(desktop), outputs_(std::move(outputs)), dispatch_(dispatch),
      log_(desktop.logging(), desktop.workspace().ownBundleIdentifier().value_or(""),
           TrackpadDispatch::logCategory),
      file_(std::move(folder)), verification_(isolated),
      reading_(desktop, [this] { emit readingChanged(); }) {
    // Signals are forwarded signal to signal, and the getters read dispatch_ directly, so the
    // store keeps no copy that could go stale.
    connect(&dispatch_, &TrackpadDispatch::touchesChanged, this, &Store::touchesChanged);
    connect(&dispatch_, &TrackpadDispatch::lastGestureChanged, this, &Store::lastGestureChanged);
    connect(&dispatch_, &TrackpadDispatch::feedbackChanged, this, &Store::feedbackChanged);
    connect(&dispatch_, &TrackpadDispatch::trustedChanged, this, &Store::trustedChanged);
    connect(&dispatch_, &TrackpadDispatch::devicesChanged, this, &Store::devicesChanged);
    load();
}

std::filesystem::path Store::dataFolder(Platform::Paths &paths, bool isolated, pid_t pid) {
    // Process 4242 gets "tavrin-verification-4242" in the temporary folder, which keeps isolated
    // runs apart from each other and from the user's settings.
    if (isolated)
        return paths.temporary() / ("tavrin-verification-" + std::to_string(pid));
    return paths.applicationSupport() / "Tavrin";
}

// ---- page state ----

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
    // Previewing follows the page before pageChanged is emitted, so a listener already finds the
    // run time in the right mode.
    dispatch_.setPreviewing(page_ == recognitionPage);
    emit pageChanged();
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
        // load() throws before any field is assigned, so a failure leaves the defaults in place,
        // with enabled_ false, and engage() below puts a switched-off configuration in force.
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
    engage();
    // The settings read here go back to their own file once (the migration), whoever saves the
    // changes that follow.
    if (!loadFailed_)
        writeFile();
}

void Store::engage() {
    dispatch_.setConfiguration(portableConfiguration());
}

// A load failure holds every save until a configuration is adopted, so the unreadable file is never
// replaced. Other errors (an invalid application, a failed save) do not: the next successful save
// clears them.
bool Store::save() {
    // Answers true although nothing is written, so edits made after a failed load still count as
    // accepted and stay in memory.
    if (loadFailed_)
        return true;
    if (!outputs_.onConfigurationChange)
        return writeFile();
    // When the owner's save fails, the error line is left as it is; only success clears it.
    const bool saved = outputs_.onConfigurationChange();
    if (saved)
        setError(std::nullopt);
    return saved;
}

bool Store::writeFile() {
    try {
        file_.save(portableConfiguration());
    } catch (const Base::Error &error) {
        setError(std::string(saveFailureText) + error.description());
        // Gestures are switched off after a failed write. setEnabled() saves again, but enabled_
        // is already false by then, so a second failure returns from it at once and the recursion
        // ends.
        setEnabled(false);
        return false;
    }
    setError(std::nullopt);
    return true;
}

bool Store::setMappings(std::vector<Mapping> mappings) {
    mappings_ = std::move(mappings);
    // Only the mappings are handed over, not the whole configuration as engage() does.
    dispatch_.setMappings(mappings_);
    emit mappingsChanged();
    return save();
}

bool Store::setApps(std::vector<Quenlar::TrackpadScope> apps) {
    apps_ = std::move(apps);
    emit appsChanged();
    return save();
}

bool Store::setEnabled(bool enabled) {
    // An unchanged switch counts as success without a save. This early return also ends the
    // recursion from writeFile().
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
    // A validation error refuses the mapping before anything changes, so a false from here leaves
    // the list untouched.
    if (mapping.action.validationError(mapping.resource, mapping.applicationBundleID))
        return false;
    // A mapping without an assigned motion can be stored, but only switched off.
    if (mapping.enabled && mapping.gesture.motion == Trelkit::Motion::unassigned)
        return false;
    // Excluding the mapping's own id lets an edit keep its trigger. A disabled mapping with the
    // same trigger is no conflict, and a new mapping that is itself disabled is not checked at
    // all.
    const auto conflicts = [&mapping](const Mapping &other) {
        return other.enabled && other.id != mapping.id && sameTrigger(other, mapping);
    };
    if (mapping.enabled && std::ranges::any_of(mappings_, conflicts))
        return false;
    // Edits a copy, so mappings_ changes only through setMappings(), which also informs the run
    // time and the pages.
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
    // With A and B on one trigger and B enabled, enabling A switches B off in the same pass, so at
    // most one of them runs. Disabling A changes A alone.
    for (auto &mapping : mappings)
        if (mapping.id == id)
            mapping.enabled = enabled;
        else if (enabled && sameTrigger(mapping, chosen))
            mapping.enabled = false;
    setMappings(std::move(mappings));
}

void Store::addApplications(std::vector<std::string> urls) {
    reading_.start(std::move(urls), [this](const ScopeReading::Scopes &scopes) { addScopes(scopes); });
}

void Store::addScopes(const ScopeReading::Scopes &scopes) {
    auto apps = apps_;
    // Points into scopes, not into the apps copy, whose elements move when it grows or is handed
    // to setApps().
    const std::string *added = nullptr;
    for (const auto &scope : scopes) {
        if (!scope)
            continue;
        if (std::ranges::none_of(apps, [&scope](const auto &app) { return app.id == scope->id; }))
            apps.push_back({scope->id, scope->name});
        // Set for an application already in the list too, so adding it again selects it.
        added = &scope->id;
    }
    // The loop only appends, so equal sizes mean nothing new, and neither a signal nor a save is
    // needed.
    if (apps.size() != apps_.size())
        setApps(std::move(apps));
    if (added)
        setSelected(*added);
    // Comes last because a successful save in setApps() clears the error line and would wipe this
    // message. One unusable bundle does not stop the others from being added.
    if (std::ranges::any_of(scopes, [](const auto &scope) { return !scope; }))
        setError(ApplicationScopeSource::invalidApplicationText);
}

// The section is the one on disk: it is put in force and never saved back.
void Store::applyConfiguration(const Quenlar::TrackpadConfiguration &configuration) {
    // The list an add was read for is replaced.
    reading_.drop();
    // Compared before enabled_ is overwritten; afterwards the two would always be equal.
    const bool switched = enabled_ != configuration.enabled;
    mappings_ = configuration.mappings;
    apps_ = configuration.apps;
    enabled_ = configuration.enabled;
    threshold_ = configuration.threshold;
    // Lets save() write again, since the settings held now come from a configuration that was
    // adopted.
    loadFailed_ = false;
    // All fields are set and in force before the first signal, so no listener sees a mix of old
    // and new settings.
    engage();
    emit mappingsChanged();
    emit appsChanged();
    if (switched)
        emit enabledChanged();
    emit thresholdChanged();
    setError(std::nullopt);
    // Checked against the new list: a selected application that is no longer in it falls back to
    // the scope for all applications.
    if (selected_ != allApplications &&
        std::ranges::none_of(apps_, [this](const auto &app) { return app.id == selected_; }))
        setSelected(allApplications);
}

// Leaves presetVersion alone; the settings file's save() sets it when writing.
Quenlar::TrackpadConfiguration Store::portableConfiguration() const {
    Quenlar::TrackpadConfiguration configuration;
    configuration.mappings = mappings_;
    configuration.apps = apps_;
    configuration.enabled = enabled_;
    configuration.threshold = threshold_;
    return configuration;
}

} // namespace Tavrin
