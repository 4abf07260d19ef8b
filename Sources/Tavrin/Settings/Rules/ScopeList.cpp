#include "Tavrin/Settings/Rules/ScopeList.h"

#include "Domvel/Scope.h"
#include "Platform/Desktop.h"
#include "Tavrin/Settings/Kit/SettingsStyle.h"
#include "Tavrin/Settings/Rules/ApplicationDropTarget.h"
#include "Tavrin/Settings/Rules/ApplicationScopeMenu.h"

#include <QMenu>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace Tavrin {

namespace {

constexpr const char *allApplications = Domvel::globalScope;

} // namespace

ScopeList::ScopeList(Platform::Desktop &desktop, QWidget *header, Source source, Removal removal,
                     ScopeRow::Look look, QWidget *parent)
    : QWidget(parent), desktop_(desktop), source_(std::move(source)), removal_(std::move(removal)),
      look_(look) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(5);
    layout->addWidget(header);
    global_ = makeRow(std::nullopt);
    layout->addWidget(global_);
    auto *listWidget = new QWidget;
    list_ = new QVBoxLayout(listWidget);
    list_->setContentsMargins(0, 0, 0, 0);
    list_->setSpacing(4);
    list_->addStretch();
    auto *scroll = SettingsStyle::scrollPage(listWidget);
    scroll->setMinimumHeight(40);
    layout->addWidget(scroll, 1);
    layout->addWidget(new ApplicationScopeMenu(desktop_, source_.add, false), 0, Qt::AlignLeft);
    drop_ = new ApplicationDropTarget(desktop_, this, source_.add);
    update();
}

ScopeRow *ScopeList::makeRow(std::optional<LunketCore::AppScope> scope) {
    auto *row = new ScopeRow(desktop_, scope, look_);
    connect(row, &QPushButton::clicked, this, [this, id = row->identifier()] { source_.select(id); });
    if (scope) {
        row->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(row, &QWidget::customContextMenuRequested, this,
                [this, row, scope = *scope](const QPoint &at) {
                    QMenu menu;
                    menu.addAction(removal_.item, this, [this, scope] { confirmRemoval(scope); });
                    menu.exec(row->mapToGlobal(at));
                });
    }
    return row;
}

ScopeRow *ScopeList::row(const std::string &id) const {
    const auto found = rows_.find(id);
    return found == rows_.end() ? nullptr : found->second;
}

void ScopeList::update() {
    const std::string selected = source_.selected();
    global_->present(source_.count(allApplications), selected == allApplications);
    std::map<std::string, ScopeRow *> kept;
    ordered_.clear();
    for (const auto &app : source_.apps()) {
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
        list_->insertWidget(int(ordered_.size()), shown);
        shown->present(source_.count(app.id), selected == app.id);
        kept[app.id] = shown;
        ordered_.push_back(shown);
        rows_.erase(app.id);
    }
    for (auto &[id, gone] : rows_)
        delete gone;
    rows_ = std::move(kept);
}

QCoro::Task<void> ScopeList::confirmRemoval(LunketCore::AppScope scope) {
    QPointer<ScopeList> self(this);
    Platform::AlertOptions alert;
    alert.style = Platform::AlertStyle::warning;
    alert.message = removal_.title.toStdString();
    alert.informativeText = removal_.message(scope).toStdString();
    // "取消" first, the default: a Return pressed out of habit removes nothing.
    alert.buttons = {SettingsStyle::text("取消").toStdString(), SettingsStyle::text("移除").toStdString()};
    const int answer = co_await desktop_.alerts().run(std::move(alert));
    if (!self || answer != 1)
        co_return;
    source_.remove(scope);
}

} // namespace Tavrin
