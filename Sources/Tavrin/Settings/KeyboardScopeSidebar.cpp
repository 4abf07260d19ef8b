/*
 * Shows a column of scope rows that follows the model. Clicks, add menus, drops and confirmed
 * removals only call the model; its two change signals then run `update()`, which reconciles the
 * rows with the configuration. `rows_` holds the application rows by id, while the global row
 * stands outside it and is made once. Removal is a coroutine that waits for the user's answer
 * before it touches the model.
 */
#include "Tavrin/Settings/KeyboardScopeSidebar.h"

#include "Platform/Desktop.h"
#include "Tavrin/Keyboard/AppModel.h"
#include "Tavrin/Settings/ApplicationDropTarget.h"
#include "Tavrin/Settings/ApplicationScopeMenu.h"
#include "Tavrin/Settings/ScopeRow.h"
#include "Tavrin/Settings/SettingsStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace Tavrin {

KeyboardScopeSidebar::KeyboardScopeSidebar(Platform::Desktop &desktop, AppModel &model, QWidget *parent)
    : QWidget(parent), desktop_(desktop), model_(model) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(5);
    layout->addWidget(buildHeader());
    global_ = makeRow(std::nullopt);
    layout->addWidget(global_);
    auto *listWidget = new QWidget;
    list_ = new QVBoxLayout(listWidget);
    list_->setContentsMargins(0, 0, 0, 0);
    list_->setSpacing(4);
    // Rows are inserted from index 0, so this stretch stays last and keeps a short list packed at
    // the top.
    list_->addStretch();
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setMinimumHeight(40);
    scroll->setWidget(listWidget);
    scroll->viewport()->setAutoFillBackground(false);
    listWidget->setAutoFillBackground(false);
    layout->addWidget(scroll, 1);
    const auto add = [this](const std::string &url) { model_.addApplication(url); };
    layout->addWidget(new ApplicationScopeMenu(desktop_, add, false), 0, Qt::AlignLeft);
    drop_ = new ApplicationDropTarget(desktop_, this, add);
    for (auto signal : {&AppModel::configurationChanged, &AppModel::selectedScopeChanged})
        connect(&model_, signal, this, &KeyboardScopeSidebar::update);
    // The signals report only later changes, so the first fill is made by hand, once `global_` and
    // `list_` exist.
    update();
}

QWidget *KeyboardScopeSidebar::buildHeader() {
    auto *header = new QWidget;
    auto *line = new QHBoxLayout(header);
    line->setContentsMargins(10, 15, 10, 6);
    line->addWidget(SettingsStyle::label(SettingsStyle::text(heading), 10, SettingsStyle::Tone::secondary, 600));
    line->addStretch();
    line->addWidget(new ApplicationScopeMenu(
        desktop_, [this](const std::string &url) { model_.addApplication(url); }, true));
    return header;
}

ScopeRow *KeyboardScopeSidebar::makeRow(std::optional<LunketCore::AppScope> scope) {
    auto *row = new ScopeRow(desktop_, scope);
    connect(row, &QPushButton::clicked, this, [this, id = row->identifier()] {
        model_.setSelectedScope(id);
        model_.setSearch("");
    });
    // The row for all applications has no scope and so gets no removal menu.
    if (scope) {
        row->setContextMenuPolicy(Qt::CustomContextMenu);
        // The scope is copied into the handler, since the parameter is gone by the time the menu
        // opens.
        connect(row, &QWidget::customContextMenuRequested, this, [this, row, scope = *scope](const QPoint &at) {
            QMenu menu;
            menu.addAction(SettingsStyle::text(removeItem), this, [this, scope] { confirmRemoval(scope); });
            menu.exec(row->mapToGlobal(at));
        });
    }
    return row;
}

ScopeRow *KeyboardScopeSidebar::row(const std::string &id) const {
    const auto found = rows_.find(id);
    return found == rows_.end() ? nullptr : found->second;
}

void KeyboardScopeSidebar::update() {
    const auto &configuration = model_.configuration();
    const auto countOf = [&](const std::optional<std::string> &bundleID) {
        // An empty `bundleID` equals only another empty one, so `std::nullopt` counts the global
        // rules alone.
        return int(std::count_if(configuration.rules.begin(), configuration.rules.end(),
                                 [&](const auto &rule) { return rule.bundleID == bundleID; }));
    };
    global_->present(countOf(std::nullopt), model_.selectedScope() == AppModel::allApplications);
    std::map<std::string, ScopeRow *> kept;
    int index = 0;
    for (const auto &app : configuration.apps) {
        // The first of two entries with one id wins. Its row has already left `rows_`, so a second
        // pass would make another row and lose track of the first.
        if (kept.contains(app.id))
            continue;
        auto *existing = row(app.id);
        // A scope whose name or path changed gets a new row.
        if (existing && existing->scope() != app) {
            rows_.erase(app.id);
            delete existing;
            existing = nullptr;
        }
        auto *shown = existing ? existing : makeRow(app);
        // Inserting a widget the layout already holds moves it. With rows A, B, C and B gone from
        // the configuration, A goes to 0 and C to 1, leaving B behind them to be deleted below.
        list_->insertWidget(index++, shown);
        shown->present(countOf(app.id), model_.selectedScope() == app.id);
        kept[app.id] = shown;
        rows_.erase(app.id);
    }
    // Rows still in use were taken out of `rows_` above, so what remains has no application any
    // more.
    for (auto &[id, gone] : rows_)
        delete gone;
    rows_ = std::move(kept);
}

// `scope` is taken by value because the coroutine outlives the menu handler that starts it.
QCoro::Task<void> KeyboardScopeSidebar::confirmRemoval(LunketCore::AppScope scope) {
    QPointer<KeyboardScopeSidebar> self(this);
    Platform::AlertOptions alert;
    alert.style = Platform::AlertStyle::warning;
    alert.message = SettingsStyle::text(removeTitle).toStdString();
    alert.informativeText = SettingsStyle::text(removeMessage).arg(QString::fromStdString(scope.name)).toStdString();
    // "取消" first: an alert that cannot be shown answers its first button, which must remove nothing.
    alert.buttons = {SettingsStyle::text("取消").toStdString(), SettingsStyle::text("移除").toStdString()};
    const int answer = co_await desktop_.alerts().run(std::move(alert));
    // The sidebar may be destroyed while the alert is open, so `self` is tested before any member
    // is used. Answer 1 is the second button, the removal.
    if (!self || answer != 1)
        co_return;
    // `removeCurrentApp()` takes no scope, so the confirmed one is selected first, whatever was
    // selected meanwhile.
    model_.setSelectedScope(scope.id);
    model_.removeCurrentApp();
}

} // namespace Tavrin
