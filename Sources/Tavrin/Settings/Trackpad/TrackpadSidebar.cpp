/*
 * Lays out a navigation column whose rows mirror the store's page, selected scope and list of
 * scopes. A click only writes to the store; the store's signals then come back to refresh, which
 * marks the active rows, or to rebuildScopes, which matches the scope rows to the stored list and
 * ends in refresh. Two parallel lists, the rows and the scopes they were made for, must keep the
 * same length and order. The constructor creates the fixed widgets first, because the first
 * rebuild already uses them.
 */
#include "Tavrin/Settings/Trackpad/TrackpadSidebar.h"

#include "Tavrin/Settings/Kit/GesturePageKit.h"
#include "Tavrin/Settings/Kit/RowFocus.h"
#include "Tavrin/Settings/Kit/SettingsStyle.h"
#include "Tavrin/Settings/Kit/Symbols.h"
#include "Tavrin/Settings/Kit/Theme.h"
#include "Tavrin/Settings/Rules/ApplicationDropTarget.h"
#include "Tavrin/Settings/Rules/ApplicationScopeMenu.h"
#include "Tavrin/Settings/Trackpad/TrackpadBrandMark.h"
#include "Tavrin/Settings/Trackpad/TrackpadNavigationRow.h"
#include "Tavrin/Trackpad/Store.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

namespace Tavrin {

using SettingsStyle::text;
using SettingsStyle::Tone;

namespace {

// One fixed navigation entry: key is the value written to the store and compared with its page,
// glyph is a symbol name that still has to pass through symbol().
struct Page {
    const char *key;
    const char *title;
    const char *glyph;
    const char *identifier;
};

// The order counts twice: the constructor adds the rows in it, and refresh pairs row i with entry
// i.
constexpr Page pages[]{
    {Store::mappingsPage, "手势映射", "slider.horizontal.3", "trackpad.sidebar.mappings"},
    {Store::recognitionPage, "手势识别", "hand.point.up.left", "trackpad.sidebar.recognition"},
    {Store::settingsPage, "通用设置", "gearshape", "trackpad.sidebar.settings"},
};

} // namespace

TrackpadSidebar::TrackpadSidebar(Platform::Desktop &desktop, Store &store, QWidget *parent)
    : QWidget(parent), desktop_(desktop), store_(store) {
    setObjectName(QStringLiteral("trackpadSidebar"));
    setFixedWidth(width);
    // A plain QWidget subclass paints a style sheet background only with this attribute. The
    // object name above is what the sheet's selector matches, which keeps the fill off the child
    // widgets.
    setAttribute(Qt::WA_StyledBackground);
    Theme::follow(*this, [] {
        return QStringLiteral("#trackpadSidebar { background: %1; }").arg(Theme::css(Theme::ink(), 0.025));
    });
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(7);
    column->addWidget(brand());
    for (const Page &page : pages) {
        auto *nav = row(ShownText::own(text(page.title)), page.glyph, QString::fromLatin1(page.identifier));
        // The key is copied into the closure, as page is only a reference of this loop.
        connect(nav, &QAbstractButton::clicked, this, [this, key = page.key] { store_.setPage(key); });
        column->addWidget(nav);
        pages_.push_back(nav);
    }
    auto *heading = new QHBoxLayout;
    heading->addWidget(SettingsStyle::label(text(scopesHeading), 10, Tone::secondary, 600));
    heading->addStretch();
    // The menu and the drop target get the same handler, so both ways of adding applications end
    // in one store call.
    const auto add = [this](std::vector<std::string> urls) { store_.addApplications(std::move(urls)); };
    auto *menu = new ApplicationScopeMenu(desktop_, add, true);
    GesturePageKit::setIdentifier(menu, QStringLiteral("trackpad.sidebar.addScope"));
    heading->addWidget(menu);
    column->addLayout(heading);
    // This row has to exist before the first rebuildScopes, which names it as the fallback for
    // keyboard focus, and before refresh, which uses it unchecked.
    all_ = row(ShownText::own(text("所有应用")), "square.grid.2x2",
               QStringLiteral("trackpad.sidebar.scope.all"));
    connect(all_, &QAbstractButton::clicked, this, [this] {
        store_.setSelected(Store::allApplications);
        store_.setPage(Store::mappingsPage);
    });
    column->addWidget(all_);
    // The scope rows have a layout of their own, so they can be taken out and added again without
    // counting positions among the fixed widgets around them.
    scopeList_ = new QVBoxLayout;
    scopeList_->setSpacing(7);
    column->addLayout(scopeList_);
    reading_ = ApplicationScopeMenu::readingLine(QStringLiteral("trackpad.sidebar.reading"));
    column->addWidget(reading_);
    column->addStretch();
    column->addWidget(footer());
    drop_ = new ApplicationDropTarget(desktop_, this, add);
    connect(&store_, &Store::appsChanged, this, &TrackpadSidebar::rebuildScopes);
    connect(&store_, &Store::pageChanged, this, &TrackpadSidebar::refresh);
    connect(&store_, &Store::selectedChanged, this, &TrackpadSidebar::refresh);
    connect(&store_, &Store::readingChanged, this,
            [this] { ApplicationScopeMenu::showReading(*reading_, store_.reading()); });
    Theme::onAppearanceChange(*this, [this] { tint(); });
    // Makes the rows for the scopes already stored; through refresh and tint it also sets the
    // first active row and the footer's colours.
    rebuildScopes();
}

QWidget *TrackpadSidebar::brand() {
    auto *block = new QWidget;
    auto *row = new QHBoxLayout(block);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    // The mark is given the accent function, not a colour, so it can ask for the current value
    // later.
    row->addWidget(new TrackpadBrandMark(GesturePageKit::accent));
    QBoxLayout *texts = nullptr;
    QWidget *stack = SettingsStyle::stack(Qt::Vertical, 0, 2, &texts);
    auto *name = SettingsStyle::label(QStringLiteral("Tavrin"), 23, Tone::primary, 700);
    auto *line = SettingsStyle::label(text(slogan), 10, Tone::secondary);
    GesturePageKit::setIdentifier(line, QStringLiteral("trackpad.sidebar.slogan"));
    texts->addWidget(name);
    texts->addWidget(line);
    row->addWidget(stack);
    row->addStretch();
    return block;
}

QWidget *TrackpadSidebar::footer() {
    // Kept as a member because tint rewrites its sheet; the object name must stay the one used in
    // the selector there.
    footer_ = new QWidget;
    footer_->setObjectName(QStringLiteral("trackpadFooter"));
    footer_->setAttribute(Qt::WA_StyledBackground);
    GesturePageKit::setIdentifier(footer_, QStringLiteral("trackpad.sidebar.footer"));
    auto *column = new QVBoxLayout(footer_);
    column->setContentsMargins(13, 13, 13, 13);
    column->setSpacing(6);
    sparkles_ = new QLabel(symbol("sparkles"));
    decorative(*sparkles_);
    column->addWidget(sparkles_);
    column->addWidget(SettingsStyle::label(text(footerTitle), 12, Tone::primary, 500));
    auto *note = SettingsStyle::label(text(footerText), 11, Tone::secondary);
    note->setWordWrap(true);
    column->addWidget(note);
    return footer_;
}

TrackpadNavigationRow *TrackpadSidebar::row(const ShownText &title, const char *glyph,
                                            const QString &identifier) {
    // Here this is the column whose sidebar rows share key handling, not the parent; the row gets
    // its parent when a layout takes it in.
    auto *nav = new TrackpadNavigationRow(title, symbol(glyph), GesturePageKit::accent, this);
    GesturePageKit::setIdentifier(nav, identifier);
    return nav;
}

// The rows follow the stored scopes, in their order; each knows its scope by identifier only. A
// scope that stays keeps its row, so a row removed with the keyboard focus on it hands the focus
// to the next row that stays, else to all applications, as the pages' scope columns do.
void TrackpadSidebar::rebuildScopes() {
    // before[i] is the row made for shown_[i], and kept starts as a copy of shown_, so an index
    // found in kept also picks the row. With rows A, B, C and stored scopes C, A, after becomes
    // the old rows of C and A, and B's row is dropped.
    const std::vector<TrackpadNavigationRow *> before = scopes_;
    std::vector<Quenlar::TrackpadScope> kept = shown_;
    std::vector<TrackpadNavigationRow *> after;
    for (const auto &app : store_.apps()) {
        const auto old = std::find(kept.begin(), kept.end(), app);
        if (old != kept.end()) {
            const auto at = std::size_t(old - kept.begin());
            after.push_back(before[at]);
            // The slot is blanked, not erased: erasing would shift the later indexes away from
            // before. It also marks the row as taken.
            kept[at] = {};
            continue;
        }
        // A scope's name is shown as it is stored, never looked up.
        auto *nav = row(ShownText::line(app.name), "app",
                        QStringLiteral("trackpad.sidebar.scope.") + QString::fromStdString(app.id));
        // The identifier is copied, since app refers to an entry of the store's list, which can
        // change before the click.
        connect(nav, &QAbstractButton::clicked, this, [this, id = app.id] {
            store_.setSelected(id);
            store_.setPage(Store::mappingsPage);
        });
        // The row owns the action, so both go together. Adding it to the row is what gives the row
        // a context menu; rows without actions ignore the event.
        auto *removal = new QAction(text(removeItem), nav);
        connect(removal, &QAction::triggered, this, [this, id = app.id] { remove(id); });
        nav->addAction(removal);
        after.push_back(nav);
    }
    // This comes before any row is hidden, because Qt moves the focus by itself once the focused
    // widget is hidden.
    handOnRowFocus(std::vector<QWidget *>(before.begin(), before.end()),
                   std::vector<QWidget *>(after.begin(), after.end()), all_, Toward::next);
    for (auto *shown : before) {
        // Rows that stay leave the layout too, so that adding them again below puts them in the
        // stored order.
        scopeList_->removeWidget(shown);
        if (std::find(after.begin(), after.end(), shown) == after.end()) {
            shown->hide();
            // Deletion is deferred because this may be running inside the row's own removal
            // action, which reaches here through remove and the store's signal.
            shown->deleteLater();
        }
    }
    for (auto *shown : after)
        scopeList_->addWidget(shown);
    // Both lists are replaced together, before refresh, so that row i and scope i match again.
    scopes_ = std::move(after);
    shown_ = store_.apps();
    refresh();
}

void TrackpadSidebar::remove(const std::string &scope) {
    // The edits are made on copies and handed back whole. Mappings go first, so none is left
    // behind for a scope that is already gone. The page is not changed, and all applications
    // become selected even if another scope was.
    auto mappings = store_.mappings();
    std::erase_if(mappings, [&](const Trelkit::Mapping &m) { return m.bundleID == scope; });
    store_.setMappings(std::move(mappings));
    auto apps = store_.apps();
    std::erase_if(apps, [&](const auto &app) { return app.id == scope; });
    store_.setApps(std::move(apps));
    store_.setSelected(Store::allApplications);
}

void TrackpadSidebar::refresh() {
    const std::string &page = store_.page();
    for (std::size_t i = 0; i < pages_.size(); ++i)
        pages_[i]->setActive(page == pages[i].key);
    // Scope rows can be active only on the mappings page. With the settings page open and a scope
    // still selected, just the settings row is marked, and the selection shows again on return.
    const bool listing = page == Store::mappingsPage;
    all_->setActive(listing && store_.selected() == Store::allApplications);
    const auto &apps = store_.apps();
    // The second bound covers a refresh that runs when the stored list is already shorter but the
    // rows are not yet rebuilt: with three rows and two scopes, the third is left alone.
    for (std::size_t i = 0; i < scopes_.size() && i < apps.size(); ++i)
        scopes_[i]->setActive(listing && store_.selected() == apps[i].id);
    tint();
}

// The accent is read again at each change of the store, the appearance or the palette; the brand
// and the rows read it as they paint.
void TrackpadSidebar::tint() {
    // The footer and its symbol hold the accent as text in their sheets, so these must be
    // rewritten, while the closing update() repaints the column for the parts that read it as they
    // paint.
    const QColor accent = GesturePageKit::accent();
    footer_->setStyleSheet(QStringLiteral("#trackpadFooter { background: %1; border-radius: 13px; }")
                               .arg(Theme::css(accent, 0.055)));
    sparkles_->setStyleSheet(QStringLiteral("font-size: 14px; color: %1;").arg(Theme::css(accent)));
    update();
}

} // namespace Tavrin
