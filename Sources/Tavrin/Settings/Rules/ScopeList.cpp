#include "Tavrin/Settings/Rules/ScopeList.h"

#include "Domvel/Scope.h"
#include "Ombrisk/Widgets/NativeFocusRing.h"
#include "Platform/Desktop.h"
#include "Tavrin/Settings/Kit/ContextMenus.h"
#include "Tavrin/Settings/Kit/RowFocus.h"
#include "Tavrin/Settings/Kit/SettingsStyle.h"
#include "Tavrin/Settings/Rules/ApplicationDropTarget.h"
#include "Tavrin/Settings/Rules/ApplicationScopeMenu.h"

#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <utility>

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
    scroll_ = SettingsStyle::scrollPage(listWidget);
    scroll_->setMinimumHeight(40);
    // While the column scrolls, its rows stop short of the scroll bar by the focus ring's room and
    // as much ground again: a ring laid over the bar stood out of it by 2.5:1 in dark.
    connect(scroll_->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this](int, int most) {
        list_->setContentsMargins(0, 0, most > 0 ? 2 * Ombrisk::NativeFocusRing::reach : 0, 0);
        // A row just listed is laid out by now.
        if (std::exchange(revealing_, false))
            reveal();
    });
    layout->addWidget(scroll_, 1);
    reading_ = ApplicationScopeMenu::readingLine(QStringLiteral("scopes.reading"));
    layout->addWidget(reading_);
    layout->addWidget(new ApplicationScopeMenu(desktop_, source_.add, false), 0, Qt::AlignLeft);
    drop_ = new ApplicationDropTarget(desktop_, this, source_.add);
    update();
}

ScopeRow *ScopeList::makeRow(std::optional<LunketCore::AppScope> scope) {
    auto *row = new ScopeRow(desktop_, scope, look_, this);
    connect(row, &QPushButton::clicked, this, [this, id = row->identifier()] { source_.select(id); });
    if (scope)
        connect(row, &ScopeRow::menuRequested, this,
                [this, scope = *scope](QPoint at, bool byKeyboard) { showMenu(scope, at, byKeyboard); });
    return row;
}

void ScopeList::showMenu(const LunketCore::AppScope &scope, QPoint at, bool byKeyboard) {
    auto *menu = new QMenu(this);
    // Titled by its row, so a screen reader names the menu it enters.
    if (const auto *shown = row(scope.id))
        menu->setTitle(shown->accessibleName());
    menu->addAction(removal_.item, this, [this, scope] { confirmRemoval(scope); });
    popUpContextMenu(*menu, at, byKeyboard);
}

ScopeRow *ScopeList::row(const std::string &id) const {
    const auto found = rows_.find(id);
    return found == rows_.end() ? nullptr : found->second;
}

void ScopeList::update() {
    const std::string selected = source_.selected();
    ApplicationScopeMenu::showReading(*reading_, source_.reading());
    global_->present(source_.count(allApplications), selected == allApplications);
    const std::vector<ScopeRow *> before = ordered_;
    std::vector<ScopeRow *> gone;
    std::map<std::string, ScopeRow *> kept;
    ordered_.clear();
    for (const auto &app : source_.apps()) {
        if (kept.contains(app.id))
            continue;
        auto *existing = row(app.id);
        // A scope whose name or path changed gets a new row.
        if (existing && existing->scope() != app) {
            rows_.erase(app.id);
            gone.push_back(existing);
            existing = nullptr;
        }
        auto *shown = existing ? existing : makeRow(app);
        list_->insertWidget(int(ordered_.size()), shown);
        shown->present(source_.count(app.id), selected == app.id);
        kept[app.id] = shown;
        ordered_.push_back(shown);
        rows_.erase(app.id);
    }
    for (auto &[id, row] : rows_)
        gone.push_back(row);
    // A row removed with the focus on it (its scope removed from the keyboard) hands the focus on.
    handOnRowFocus(std::vector<QWidget *>(before.begin(), before.end()),
                   std::vector<QWidget *>(ordered_.begin(), ordered_.end()), global_, Toward::next);
    for (ScopeRow *row : gone)
        delete row;
    rows_ = std::move(kept);
    if (selected != revealed_) {
        revealed_ = selected;
        revealing_ = true;
        reveal();
    }
}

void ScopeList::reveal() {
    if (auto *chosen = row(revealed_))
        scroll_->ensureWidgetVisible(chosen, 0, Ombrisk::NativeFocusRing::reach);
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
