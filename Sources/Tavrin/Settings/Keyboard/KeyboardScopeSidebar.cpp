/*
 * Sets up the generic scope list for keyboard rules, supplying a header with an add menu, a rule
 * count for each scope, a removal action and the removal texts. The base class is given these as
 * callbacks on the model, so the model must outlive the list. Model signals then trigger a redraw.
 */
#include "Tavrin/Settings/Keyboard/KeyboardScopeSidebar.h"

#include "Tavrin/Keyboard/AppModel.h"
#include "Tavrin/Settings/Kit/SettingsStyle.h"
#include "Tavrin/Settings/Rules/ApplicationScopeMenu.h"

#include <QHBoxLayout>
#include <QLabel>

#include <algorithm>

namespace Tavrin {

namespace {

QWidget *header(Platform::Desktop &desktop, AppModel &model) {
    auto *header = new QWidget;
    auto *line = new QHBoxLayout(header);
    line->setContentsMargins(10, 15, 10, 6);
    line->addWidget(SettingsStyle::label(SettingsStyle::text(KeyboardScopeSidebar::heading), 10,
                                         SettingsStyle::Tone::secondary, 600));
    line->addStretch();
    line->addWidget(new ApplicationScopeMenu(
        desktop, [&model](std::vector<std::string> urls) { model.addApplications(std::move(urls)); }, true));
    return header;
}

ScopeList::Source source(AppModel &model) {
    const auto count = [&model](const std::string &scope) {
        const auto &rules = model.configuration().rules;
        // A rule for all applications has no bundleID, so that scope's id is turned into nullopt
        // before comparing. With two global rules and one for an application, the rows count 2 and
        // 1; global rules are not added to an application's number.
        const auto bundleID =
            scope == AppModel::allApplications ? std::nullopt : std::optional<std::string>(scope);
        return int(std::count_if(rules.begin(), rules.end(),
                                 [&](const auto &rule) { return rule.bundleID == bundleID; }));
    };
    return ScopeList::sourceOf(model, count, [&model](const LunketCore::AppScope &scope) {
        // removeCurrentApp() takes no scope, so the one to remove must be selected first.
        model.setSelectedScope(scope.id);
        model.removeCurrentApp();
    });
}

} // namespace

KeyboardScopeSidebar::KeyboardScopeSidebar(Platform::Desktop &desktop, AppModel &model, QWidget *parent)
    : ScopeList(desktop, header(desktop, model), source(model),
                {SettingsStyle::text(removeItem), SettingsStyle::text(removeTitle),
                 [](const LunketCore::AppScope &scope) {
                     return SettingsStyle::text(removeMessage).arg(SettingsStyle::bounded(scope.name));
                 }},
                ScopeRow::keyboardLook, parent) {
    for (auto signal :
         {&AppModel::configurationChanged, &AppModel::selectedScopeChanged, &AppModel::readingChanged})
        connect(&model, signal, this, &KeyboardScopeSidebar::update);
}

} // namespace Tavrin
