/*
 * Builds the trackpad page from a control row and a SettingsView, both working on one Store. The
 * page and scope pickers read their value from the store and write it back through the store's
 * setters, so the pane holds no copy of either choice. Applications arrive through the menu or by
 * a drop on the row, and both end in addApplications. When the store reports a change of its
 * applications, the scope picker is replaced by a new one.
 */
#include "Tavrin/Settings/Trackpad/TouchpadPane.h"

#include "Tavrin/Settings/Kit/BoundCombo.h"
#include "Tavrin/Settings/Kit/BoundSegmentedControl.h"
#include "Tavrin/Settings/Kit/GesturePageKit.h"
#include "Tavrin/Settings/Kit/SettingsStyle.h"
#include "Tavrin/Settings/Rules/ApplicationDropTarget.h"
#include "Tavrin/Settings/Rules/ApplicationScopeMenu.h"
#include "Tavrin/Settings/Trackpad/SettingsView.h"
#include "Tavrin/Trackpad/Store.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace Tavrin {

using SettingsStyle::text;

TouchpadPane::TouchpadPane(Platform::Desktop &desktop, Store &store, QWidget *parent)
    : QWidget(parent), desktop_(desktop), store_(store) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(controlRow());
    view_ = new SettingsView(desktop, store_, true);
    layout->addWidget(view_, 1);
    // Connected once the row is built: rebuildScopes needs row_, which controlRow sets.
    connect(&store_, &Store::appsChanged, this, &TouchpadPane::rebuildScopes);
}

QWidget *TouchpadPane::controlRow() {
    auto *bar = new QWidget;
    row_ = new QHBoxLayout(bar);
    row_->setContentsMargins(28, 18, 28, 0);
    row_->addWidget(SettingsStyle::label(text(pagePickerTitle), 13));
    pages_ = new BoundSegmentedControl(
        text(pagePickerTitle),
        {{Store::mappingsPage, "手势映射"},
         {Store::recognitionPage, "手势识别"},
         {Store::settingsPage, "灵敏度与设备"}},
        {[this] { return store_.page(); }, [this](const std::string &page) { store_.setPage(page); }});
    pages_->setFixedWidth(340);
    GesturePageKit::setIdentifier(pages_->segment(Store::mappingsPage),
                                  QStringLiteral("trackpad.page.mappings"));
    GesturePageKit::setIdentifier(pages_->segment(Store::recognitionPage),
                                  QStringLiteral("trackpad.page.recognition"));
    GesturePageKit::setIdentifier(pages_->segment(Store::settingsPage),
                                  QStringLiteral("trackpad.page.settings"));
    follow(pages_, &store_, &Store::pageChanged);
    row_->addWidget(pages_);
    row_->addStretch();
    row_->addWidget(SettingsStyle::label(text(scopePickerTitle), 13));
    // The first picker is appended, so this call has to stay between the scope label and the menu.
    // Later calls swap the picker within that same slot.
    rebuildScopes();
    const auto add = [this](std::vector<std::string> urls) { store_.addApplications(std::move(urls)); };
    auto *menu = new ApplicationScopeMenu(desktop_, add, true);
    GesturePageKit::setIdentifier(menu, QStringLiteral("trackpad.addScope"));
    row_->addWidget(menu);
    auto *reading = ApplicationScopeMenu::readingLine(QStringLiteral("trackpad.reading"));
    row_->addWidget(reading);
    // The label is the connection's context, so the lambda and its bare pointer go when the label
    // is destroyed.
    connect(&store_, &Store::readingChanged, reading,
            [this, reading] { ApplicationScopeMenu::showReading(*reading, store_.reading()); });
    drop_ = new ApplicationDropTarget(desktop_, bar, add);
    return bar;
}

// The choices follow the store's scopes; the picker is made again when they change.
void TouchpadPane::rebuildScopes() {
    // The entry for all applications comes first and does not depend on the store's list, so the
    // picker has a choice even with no application added.
    Choices choices{{Store::allApplications, "所有应用"}};
    for (const auto &app : store_.apps())
        choices.push_back({app.id, app.name});
    auto *next = new BoundCombo(text(scopePickerTitle), std::move(choices),
                                {[this] { return store_.selected(); },
                                 [this](const std::string &scope) { store_.setSelected(scope); }});
    next->setFixedWidth(190);
    GesturePageKit::setIdentifier(next, QStringLiteral("trackpad.scope"));
    follow(next, &store_, &Store::selectedChanged);
    if (scopes_) {
        // replaceWidget hands back the old layout item, which the caller owns. Deleting the item
        // does not delete the picker, so that needs its own call. It is put off to the event loop,
        // so a handler of the old picker that is still running keeps its object.
        delete row_->replaceWidget(scopes_, next);
        scopes_->deleteLater();
    } else {
        row_->addWidget(next);
    }
    // scopePicker returns whatever is stored here, so a reference taken before a rebuild must be
    // fetched again.
    scopes_ = next;
}

} // namespace Tavrin
