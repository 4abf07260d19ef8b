/*
 * Shows the selected scope's mappings as a scrolling table under a toolbar, and keeps it in step
 * with the store. A change of mappings, scope, applications or search text leads to refresh, which
 * computes the visible mappings and passes them to placeRows. That reuses the row widgets by
 * mapping id and creates or retires the rest. Rows write their switch and checkbox changes to the
 * store themselves, while adding and editing go through the edit callback. The accent is applied
 * apart from this, by tint, after construction and at each palette change.
 */
#include "Tavrin/Settings/Trackpad/TrackpadMappingList.h"

#include "Ombrisk/Widgets/NativeSoftButton.h"
#include "Tavrin/Settings/Kit/BoundLineEdit.h"
#include "Tavrin/Settings/Kit/BoundSwitch.h"
#include "Tavrin/Settings/Kit/Card.h"
#include "Tavrin/Settings/Kit/ElidedLabel.h"
#include "Tavrin/Settings/Kit/GesturePageKit.h"
#include "Tavrin/Settings/Kit/RowFocus.h"
#include "Tavrin/Settings/Kit/SettingsStyle.h"
#include "Tavrin/Settings/Kit/Symbols.h"
#include "Tavrin/Settings/Trackpad/TrackpadMappingRow.h"
#include "Tavrin/Trackpad/Store.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace Tavrin {

using SettingsStyle::text;
using SettingsStyle::Tone;

namespace {

// A width of 0 leaves the label at its natural size, as for the action column, whose free room is
// taken by the stretch after it.
QLabel *header(const char *title, int width, Qt::Alignment alignment) {
    auto *label = SettingsStyle::label(text(title), 10, Tone::secondary, 500);
    if (width > 0)
        label->setFixedWidth(width);
    label->setAlignment(alignment | Qt::AlignVCenter);
    return label;
}

QWidget *indentedDivider() {
    auto *holder = new QWidget;
    auto *layout = new QHBoxLayout(holder);
    layout->setContentsMargins(TrackpadMappingList::dividerIndent, 0, 0, 0);
    layout->addWidget(SettingsStyle::divider());
    return holder;
}

} // namespace

// The order matters: toolbar makes the title, hint and search field, and table makes the empty
// state and the rows' layout. refresh uses all of them, so the signals are connected and the first
// refresh run only after both.
TrackpadMappingList::TrackpadMappingList(Store &store, Edit edit, bool embedded, QWidget *parent)
    : QWidget(parent), store_(store), edit_(std::move(edit)) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(18);
    if (!embedded) {
        banner_ = permissionCard();
        layout->addWidget(banner_);
    }
    layout->addWidget(toolbar());
    layout->addWidget(table(), 1);
    auto *footer = new QHBoxLayout;
    footer->setSpacing(9);
    auto *info = SettingsStyle::label(symbol("info.circle"), 10, Tone::secondary);
    decorative(*info);
    footer->addWidget(info);
    auto *note = SettingsStyle::label(
        text("系统同名手势可能同时触发。建议在「系统设置 → 触控板」关闭对应手势。"), 10, Tone::secondary);
    note->setWordWrap(true);
    footer->addWidget(note, 1);
    layout->addLayout(footer);
    connect(&store_, &Store::mappingsChanged, this, &TrackpadMappingList::refresh);
    connect(&store_, &Store::selectedChanged, this, &TrackpadMappingList::refresh);
    connect(&store_, &Store::appsChanged, this, &TrackpadMappingList::refresh);
    // The filter reads the field's own text, so each change of it rebuilds the list without a
    // round trip through the store.
    connect(search_, &QLineEdit::textChanged, this, &TrackpadMappingList::refresh);
    refresh();
    tint();
}

QWidget *TrackpadMappingList::permissionCard() {
    QBoxLayout *row = nullptr;
    QWidget *content = SettingsStyle::stack(Qt::Horizontal, 16, 12, &row);
    bannerHand_ = SettingsStyle::label(symbol("hand.raised.fill"), 20);
    decorative(*bannerHand_);
    row->addWidget(bannerHand_);
    QBoxLayout *texts = nullptr;
    QWidget *stack = SettingsStyle::stack(Qt::Vertical, 0, 4, &texts);
    texts->addWidget(SettingsStyle::label(text(bannerTitle), 12, Tone::primary, 600));
    texts->addWidget(SettingsStyle::label(text(bannerDetail), 11, Tone::secondary));
    row->addWidget(stack);
    row->addStretch();
    grant_ = new Ombrisk::NativeSoftButton(text(grantTitle), SettingsStyle::accent(*this));
    GesturePageKit::setIdentifier(grant_, QStringLiteral("trackpad.grant"));
    connect(grant_, &QAbstractButton::clicked, this, [this] { store_.permission(); });
    row->addWidget(grant_);
    Card *banner = card(content);
    GesturePageKit::setIdentifier(banner, QStringLiteral("trackpad.permissionBanner"));
    // banner_ is assigned only after this function has returned. The lambda may use it because it
    // runs on a later signal, but the first visibility has to be set through the local pointer.
    connect(&store_, &Store::trustedChanged, banner, [this] { banner_->setVisible(!store_.trusted()); });
    banner->setVisible(!store_.trusted());
    return banner;
}

QWidget *TrackpadMappingList::toolbar() {
    auto *bar = new QWidget;
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    // A long scope name is cut at the column's edge rather than widening the list.
    title_ = new ElidedLabel(Qt::ElideRight);
    SettingsStyle::style(*title_, 16, Tone::primary, 600);
    hint_ = SettingsStyle::label(QString(), 10, Tone::secondary);
    QBoxLayout *texts = nullptr;
    QWidget *scope = SettingsStyle::stack(Qt::Vertical, 0, 4, &texts);
    GesturePageKit::setIdentifier(title_, QStringLiteral("trackpad.scopeTitle"));
    GesturePageKit::setIdentifier(hint_, QStringLiteral("trackpad.scopeHint"));
    texts->addWidget(title_);
    texts->addWidget(hint_);
    row->addWidget(scope);
    row->addStretch();
    // The kit's field, as every text field of the settings, so its edits and pastes are theirs.
    search_ = new BoundLineEdit(text(searchPlaceholder), {[this] { return searched_; },
                                                          [this](const std::string &s) { searched_ = s; }});
    search_->setAccessibleName(text(searchPlaceholder));
    search_->setFixedWidth(145);
    GesturePageKit::setIdentifier(search_, QStringLiteral("trackpad.search"));
    row->addWidget(search_);
    add_ = new Ombrisk::NativeSoftButton(QStringLiteral("+ ") + text(addTitle), SettingsStyle::accent(*this));
    add_->setAccessibleName(text(addTitle));
    GesturePageKit::setIdentifier(add_, QStringLiteral("trackpad.addMapping"));
    // The scope is read at the click, not when the button is built, so a new mapping belongs to
    // whichever scope is selected at that moment.
    connect(add_, &QAbstractButton::clicked, this, [this] { edit_(newMapping(store_.selected())); });
    row->addWidget(add_);
    return bar;
}

QWidget *TrackpadMappingList::table() {
    QBoxLayout *column = nullptr;
    QWidget *content = SettingsStyle::stack(Qt::Vertical, 0, 0, &column);
    auto *head = new QWidget;
    auto *headRow = new QHBoxLayout(head);
    headRow->setContentsMargins(15, 12, 15, 12);
    headRow->addWidget(header("启用", 44, Qt::AlignHCenter));
    headRow->addWidget(header("触控手势", 172, Qt::AlignLeft));
    headRow->addWidget(header("执行动作", 0, Qt::AlignLeft));
    headRow->addStretch();
    headRow->addWidget(header("光标", 32, Qt::AlignHCenter));
    headRow->addWidget(header("编辑", 44, Qt::AlignHCenter));
    column->addWidget(head);
    column->addWidget(SettingsStyle::divider());
    rowsHost_ = new QWidget;
    rowsLayout_ = new QVBoxLayout(rowsHost_);
    rowsLayout_->setContentsMargins(0, 0, 0, 0);
    rowsLayout_->setSpacing(0);
    // The empty state sits in the rows' layout from the start, so placeRows can take it out and
    // put it back like the other items.
    rowsLayout_->addWidget(emptyState());
    auto *scroll = SettingsStyle::scrollPage(rowsHost_);
    // A bar that is there at all times keeps the rows' width from jumping when the list grows past
    // the visible height.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // After `setWidget`, which fills the widget's background: the rows lie on the card.
    rowsHost_->setAutoFillBackground(false);
    column->addWidget(scroll, 1);
    return card(content);
}

QWidget *TrackpadMappingList::emptyState() {
    QBoxLayout *layout = nullptr;
    empty_ = SettingsStyle::stack(Qt::Vertical, 50, 10, &layout);
    GesturePageKit::setIdentifier(empty_, QStringLiteral("trackpad.empty"));
    emptyHand_ = SettingsStyle::label(symbol("hand.draw"), 26);
    decorative(*emptyHand_);
    layout->addWidget(emptyHand_, 0, Qt::AlignHCenter);
    emptyTitle_ = SettingsStyle::label(QString(), 13);
    layout->addWidget(emptyTitle_, 0, Qt::AlignHCenter);
    layout->addWidget(SettingsStyle::label(text("点击右上角「添加映射」开始设置"), 10, Tone::secondary), 0,
                      Qt::AlignHCenter);
    return empty_;
}

std::vector<Trelkit::Mapping> TrackpadMappingList::visible(const std::vector<Trelkit::Mapping> &mappings,
                                                           const std::string &scope, const QString &search) {
    std::vector<Trelkit::Mapping> shown;
    for (const auto &m : mappings) {
        // The scope must match exactly. An application's list therefore leaves out the mappings
        // for all applications, even though its hint speaks of them as the fallback.
        if (m.bundleID != scope)
            continue;
        // One text is searched for the gesture's title, the action's title and the note, so a
        // match in any of them is enough. A mapping without a note adds an empty string.
        const QString haystack = text(m.gesture.title()) + text(std::string(m.action.title())) +
                                 QString::fromStdString(m.note.value_or(std::string()));
        if (search.isEmpty() || haystack.contains(search, Qt::CaseInsensitive))
            shown.push_back(m);
    }
    return shown;
}

Trelkit::Mapping TrackpadMappingList::newMapping(const std::string &scope) {
    return Trelkit::Mapping(scope, Trelkit::Gesture{3, Trelkit::Motion::tap}, Domvel::Action::middleClick);
}

// Rows are found by their place in the list as shown, the way a person points at them.
void TrackpadMappingList::identify(TrackpadMappingRow &row, std::size_t index) {
    const QString prefix = QStringLiteral("trackpad.mapping.%1").arg(index);
    GesturePageKit::setIdentifier(&row, prefix);
    GesturePageKit::setIdentifier(&row.enableSwitch(), prefix + QStringLiteral(".enabled"));
    GesturePageKit::setIdentifier(&row.cursorHint(), prefix + QStringLiteral(".cursor"));
    GesturePageKit::setIdentifier(&row.editButton(), prefix + QStringLiteral(".edit"));
}

// Walks the layout rather than rows_, because the map is sorted by id and the layout holds the
// order on screen. The cast passes over the empty state, the dividers and the stretch, which has
// no widget.
std::vector<TrackpadMappingRow *> TrackpadMappingList::rows() const {
    std::vector<TrackpadMappingRow *> rows;
    for (int i = 0; i < rowsLayout_->count(); ++i)
        if (auto *row = qobject_cast<TrackpadMappingRow *>(rowsLayout_->itemAt(i)->widget()))
            rows.push_back(row);
    return rows;
}

void TrackpadMappingList::refresh() {
    const auto &apps = store_.apps();
    // The all-applications scope is looked up like any other; when no application has the selected
    // id, the title falls back to the fixed name.
    const auto app =
        std::find_if(apps.begin(), apps.end(), [this](const auto &a) { return a.id == store_.selected(); });
    title_->setFullText(app == apps.end() ? ShownText::own(text(allApplicationsName))
                                          : ShownText::line(app->name));
    hint_->setText(text(store_.selected() == Store::allApplications ? globalHint : applicationHint));
    const auto shown = visible(store_.mappings(), store_.selected(), search_->text());
    // An empty list has two reasons, told apart by the search field: with no search text the scope
    // has no mappings, otherwise the filter may have removed them. The text is set even while the
    // label is hidden.
    emptyTitle_->setText(text(search_->text().isEmpty() ? "为这个应用添加第一个手势" : "没有找到匹配的映射"));
    empty_->setVisible(shown.empty());
    placeRows(shown);
}

// A row lives as long as its mapping is shown and is given the mapping as it is now: a row's own
// switch keeps its focus and the list its scroll position when that switch changes the store. Only
// the dividers, which hold nothing, are handed out again in list order.
void TrackpadMappingList::placeRows(const std::vector<Trelkit::Mapping> &shown) {
    // Empties the layout completely, including the last run's stretch. Deleting a layout item
    // leaves its widget alive, so rows, dividers and the empty state survive to be placed again.
    // The old order of the rows is noted for the focus hand-over below.
    std::vector<QWidget *> before, after;
    while (QLayoutItem *item = rowsLayout_->takeAt(0)) {
        if (auto *row = qobject_cast<TrackpadMappingRow *>(item->widget()))
            before.push_back(row);
        delete item;
    }
    rowsLayout_->addWidget(empty_);
    std::map<std::string, TrackpadMappingRow *> kept;
    std::size_t dividers = 0;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const auto id = shown[i].id.string();
        TrackpadMappingRow *row = nullptr;
        // A reused row leaves rows_, so what remains there after the loop is exactly the rows to
        // retire. With rows A and B and a new list of A and C, A is updated, C is created and B is
        // left over.
        if (const auto found = rows_.find(id); found != rows_.end()) {
            row = found->second;
            rows_.erase(found);
            row->present(shown[i]);
        } else {
            // Made without a parent; adding it to the layout gives it to rowsHost_.
            row = new TrackpadMappingRow(store_, shown[i], edit_);
        }
        // Done for reused rows too, since their place in the list may have changed.
        identify(*row, i);
        rowsLayout_->addWidget(row);
        kept[id] = row;
        after.push_back(row);
        // No divider follows the last row, so four rows use three.
        if (i + 1 == shown.size())
            continue;
        if (dividers == dividers_.size())
            dividers_.push_back(indentedDivider());
        rowsLayout_->addWidget(dividers_[dividers++]);
    }
    // Going from five rows to two needs one divider out of four, so the other three are deleted
    // here. The vector is then cut to match, which keeps deleted pointers from being handed out at
    // the next run.
    for (std::size_t i = dividers; i < dividers_.size(); ++i)
        delete dividers_[i];
    dividers_.resize(dividers);
    // Has to come before the retired rows are hidden, because Qt moves the focus on by itself when
    // the focused widget is hidden.
    handOnRowFocus(before, after, add_);
    // Later: the row's own switch or checkbox may be what changed the store.
    for (auto &[id, gone] : rows_) {
        // A retired row is out of the layout but still a child of rowsHost_, so it would stay
        // drawn at its old place until the deferred deletion.
        gone->hide();
        gone->deleteLater();
    }
    rows_ = std::move(kept);
    // Takes up the spare height, so a short list stays at the top instead of spreading out.
    rowsLayout_->addStretch();
}

// The accent is the window's tint, which changes with the user's palette; the labels' style sheets
// keep the colour they were given, so they are given it again.
void TrackpadMappingList::changeEvent(QEvent *event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        tint();
}

void TrackpadMappingList::tint() {
    // emptyHand_ is the last of the tinted widgets to be made, so once it is set the others are
    // ready too. A palette change that arrives during construction is ignored, and the
    // constructor's own call makes up for it.
    if (!emptyHand_)
        return; // still being built
    const QColor accent = SettingsStyle::accent(*this);
    const QString colour = QStringLiteral(" color: %1;").arg(accent.name());
    // The banner's hand and button exist only in a list that is not embedded, hence the null
    // checks here and in the loop.
    if (bannerHand_)
        SettingsStyle::style(*bannerHand_, 20, Tone::primary, 400, colour);
    SettingsStyle::style(*emptyHand_, 26, Tone::primary, 400, colour);
    for (auto *button : {grant_, add_})
        if (button)
            button->setAccent(accent);
}

} // namespace Tavrin
