/*
 * Feeds a ScopeList with what mouse gestures need: the heading, a source built on the
 * MouseGestureStore, the texts of the removal question and the row look. The source counts rules
 * and removes scopes directly in the store, and the store's change signals lead back to update.
 */
#include "Tavrin/Settings/Mouse/MouseGestureScopeSidebar.h"

#include "Tavrin/Pointer/MouseGestureStore.h"
#include "Tavrin/Settings/Kit/SettingsStyle.h"

#include <QLabel>

#include <algorithm>

namespace Tavrin {

namespace {

using SettingsStyle::text;

QWidget *header() {
    auto *header = SettingsStyle::label(text(MouseGestureScopeSidebar::heading), 10,
                                        SettingsStyle::Tone::secondary, 600);
    header->setContentsMargins(10, 10, 10, 10);
    return header;
}

// The lambdas hold the store by reference and run after this call has returned, so the store must
// outlive the list.
ScopeList::Source source(MouseGestureStore &model) {
    const auto count = [&model](const std::string &scope) {
        const auto &rules = model.configuration().rules;
        return int(std::count_if(rules.begin(), rules.end(),
                                 [&](const auto &rule) { return rule.bundleID == scope; }));
    };
    // The application and its rules go in one commit, so no rule is left behind for a scope that
    // is gone.
    return ScopeList::sourceOf(model, count, [&model](const LunketCore::AppScope &scope) {
        const bool removed = model.commit([&](auto &configuration) {
            std::erase_if(configuration.apps, [&](const auto &app) { return app.id == scope.id; });
            std::erase_if(configuration.rules, [&](const auto &rule) { return rule.bundleID == scope.id; });
        });
        // The selection moves only once the commit has succeeded; after a failed one the scope is
        // still there and stays selected.
        if (removed)
            model.setSelectedScope(MouseGestureStore::allApplications);
    });
}

} // namespace

MouseGestureScopeSidebar::MouseGestureScopeSidebar(Platform::Desktop &desktop, MouseGestureStore &model,
                                                   QWidget *parent)
    : ScopeList(desktop, header(), source(model),
                {text(removeItem), text(removeTitle),
                 [](const LunketCore::AppScope &) { return text(removeMessage); }},
                ScopeRow::mouseGestureLook, parent) {
    connect(&model, &MouseGestureStore::configurationChanged, this, &MouseGestureScopeSidebar::update);
    connect(&model, &MouseGestureStore::selectedScopeChanged, this, &MouseGestureScopeSidebar::update);
    connect(&model, &MouseGestureStore::readingChanged, this, &MouseGestureScopeSidebar::update);
}

} // namespace Tavrin
