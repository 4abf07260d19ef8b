/*
 * Builds the column of gesture scopes and keeps it in step with the model. Row clicks, the add
 * menu and drops change the model, not the rows; its two change signals then lead back to
 * update(), which recounts the rules and makes the application rows afresh. The row for all
 * applications is made once, in the constructor. Removal is a coroutine that asks first, then
 * takes out the application and its rules in one commit.
 */
#include "Tavrin/Settings/MouseGestureScopeSidebar.h"

#include "Tavrin/Pointer/MouseGestureStore.h"
#include "Tavrin/Settings/ApplicationDropTarget.h"
#include "Tavrin/Settings/ApplicationScopeMenu.h"
#include "Tavrin/Settings/ScopeRow.h"
#include "Tavrin/Settings/SettingsStyle.h"

#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace Tavrin {

using SettingsStyle::text;

MouseGestureScopeSidebar::MouseGestureScopeSidebar(Platform::Desktop &desktop, MouseGestureStore &model,
                                                   QWidget *parent)
    : QWidget(parent), desktop_(desktop), model_(model) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(5);
    auto *header = SettingsStyle::label(text(heading), 10, SettingsStyle::Tone::secondary, 600);
    header->setContentsMargins(10, 10, 10, 10);
    layout->addWidget(header);
    global_ = makeRow(std::nullopt);
    layout->addWidget(global_);
    auto *listWidget = new QWidget;
    list_ = new QVBoxLayout(listWidget);
    list_->setContentsMargins(0, 0, 0, 0);
    list_->setSpacing(4);
    // The stretch stays last because update() inserts rows by index from 0; it takes up the spare
    // height, so a short list stays at the top.
    list_->addStretch();
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setMinimumHeight(40);
    scroll->viewport()->setAutoFillBackground(false);
    listWidget->setAutoFillBackground(false);
    scroll->setWidget(listWidget);
    layout->addWidget(scroll, 1);
    const auto add = [this](const std::string &url) { model_.addApplication(url); };
    layout->addWidget(new ApplicationScopeMenu(desktop_, add, false), 0, Qt::AlignLeft);
    new ApplicationDropTarget(desktop_, this, add);
    // Both signals need the full update: a new configuration alters rows and counts, a new
    // selection alters which row is presented as selected.
    connect(&model_, &MouseGestureStore::configurationChanged, this, &MouseGestureScopeSidebar::update);
    connect(&model_, &MouseGestureStore::selectedScopeChanged, this, &MouseGestureScopeSidebar::update);
    update();
}

// Returns a row that is in no layout yet; the caller inserts it and calls present(). Without a
// scope it gets no context menu, so the row for all applications offers no removal.
ScopeRow *MouseGestureScopeSidebar::makeRow(std::optional<LunketCore::AppScope> scope) {
    auto *row = new ScopeRow(desktop_, scope);
    connect(row, &QPushButton::clicked, this, [this, id = row->identifier()] {
        model_.setSelectedScope(id);
        model_.setSearch("");
    });
    if (scope) {
        row->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(row, &QWidget::customContextMenuRequested, this,
                [this, row, scope = *scope](const QPoint &at) {
                    QMenu menu;
                    // The action holds its own copy of the scope, so it still names the right
                    // application if update() replaces the row meanwhile.
                    menu.addAction(text(removeItem), this, [this, scope] { confirmRemoval(scope); });
                    menu.exec(row->mapToGlobal(at));
                });
    }
    return row;
}

// The rows are made again from the scopes: a handful at most, and only when the configuration moved.
void MouseGestureScopeSidebar::update() {
    const auto &configuration = model_.configuration();
    const auto countOf = [&](const std::string &bundleID) {
        return int(std::count_if(configuration.rules.begin(), configuration.rules.end(),
                                 [&](const auto &rule) { return rule.bundleID == bundleID; }));
    };
    global_->present(countOf(MouseGestureStore::allApplications),
                     model_.selectedScope() == MouseGestureStore::allApplications);
    // A click reaches this point through setSelectedScope while the clicked row is still emitting
    // its signal, so the old rows are deleted later; deleting them at once would destroy the
    // sender.
    for (auto *gone : rows_)
        gone->deleteLater();
    rows_.clear();
    // Two applications go in at 0 and 1, ahead of the stretch and of old rows still awaiting
    // deletion.
    int index = 0;
    for (const auto &app : configuration.apps) {
        auto *row = makeRow(app);
        row->present(countOf(app.id), model_.selectedScope() == app.id);
        list_->insertWidget(index++, row);
        rows_.push_back(row);
    }
}

// The scope is taken by value because the coroutine outlives the call that starts it.
QCoro::Task<void> MouseGestureScopeSidebar::confirmRemoval(LunketCore::AppScope scope) {
    QPointer<MouseGestureScopeSidebar> self(this);
    Platform::AlertOptions alert;
    alert.style = Platform::AlertStyle::warning;
    alert.message = text(removeTitle).toStdString();
    alert.informativeText = text(removeMessage).toStdString();
    // "取消" first: an alert that cannot be shown answers its first button, which must remove nothing.
    alert.buttons = {text("取消").toStdString(), text("移除").toStdString()};
    // The answer is a button index: 0 is "取消", 1 is "移除". The column can be destroyed during the
    // wait, so self is tested before a member is used.
    const int answer = co_await desktop_.alerts().run(std::move(alert));
    if (!self || answer != 1)
        co_return;
    const bool removed = model_.commit([&](auto &configuration) {
        std::erase_if(configuration.apps, [&](const auto &app) { return app.id == scope.id; });
        std::erase_if(configuration.rules, [&](const auto &rule) { return rule.bundleID == scope.id; });
    });
    if (removed)
        model_.setSelectedScope(MouseGestureStore::allApplications);
}

} // namespace Tavrin
