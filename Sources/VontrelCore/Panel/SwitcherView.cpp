/*
 * Paints the strip and keeps one invisible button per application lying over its painted tile. An
 * assignment to the model or a resize runs syncTiles, and paintEvent then draws from the same
 * model. Drawing, hit testing and the buttons all take their position from tileRect, so they shift
 * together with scrollOffset_. That offset is recomputed when the session is assigned or the view
 * is resized, each time before the buttons are placed. Mouse presses and button clicks both end in
 * the model's onSelect.
 */
#include "VontrelCore/Panel/SwitcherView.h"

#include "Base/Text.h"

#include <QApplication>
#include <QHelpEvent>
#include <QIcon>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QStyle>
#include <QToolTip>

#include <algorithm>
#include <set>

namespace VontrelCore {

namespace {

constexpr int stripRadius = 24;
constexpr int tileRadius = 15;
constexpr int badgeRadius = 8;
constexpr int tileTopPadding = 8;
constexpr int iconBottomPadding = 13;
constexpr int nameGap = 4;
constexpr int nameSidePadding = 5;
// The placeholders take name, badge and suffix in that order: untranslated, a selected "Notes"
// with badge N reads "Notes，N，已选中".
constexpr const char *labelFormat = "%@，%@%@";
// Without a badge while the initial is being worked out.
constexpr const char *pendingLabelFormat = "%@%@%@";
constexpr const char *selectedSuffix = "，已选中";

QColor withAlpha(QColor color, double alpha) {
    color.setAlphaF(static_cast<float>(alpha));
    return color;
}

QString text(const std::string &utf8) {
    return QString::fromStdString(utf8);
}

QFont nameFont(QFont font) {
    font.setPixelSize(11);
    font.setWeight(QFont::Medium);
    return font;
}

} // namespace

// Names get 102 pixels of width, 112 less 5 on either side. onChange holds a single callback, so
// the view built last on a model is the one it notifies. The model has to outlive the view, which
// keeps only a reference.
SwitcherView::SwitcherView(PanelModel &model, Accent accent, bool badgeUsesAccent, Localize localize,
                           QWidget *parent)
    : QWidget(parent), model_(model), accent_(std::move(accent)), badgeUsesAccent_(badgeUsesAccent),
      localize_(std::move(localize)), names_(nameFont(font()), tileWidth - 2 * nameSidePadding) {
    model_.onChange = [this](PanelModel::Property property) { modelChanged(property); };
    names_.onDrawn([this] { update(); });
    setMouseTracking(false);
}

void SwitcherView::modelChanged(PanelModel::Property property) {
    if (property == PanelModel::Property::session)
        scrollToSelection();
    syncTiles();
    update();
}

// One tile widget per application, placed over its drawn tile and named with its label.
void SwitcherView::syncTiles() {
    const auto &apps = model_.session().apps();
    // Surplus buttons go from the back; the others are reused for whichever application now has
    // their index.
    while (tiles_.size() > apps.size()) {
        delete tiles_.back();
        tiles_.pop_back();
    }
    while (tiles_.size() < apps.size()) {
        auto *tile = new SwitcherTile(this);
        // The pid is read at the click, not captured here, because a reused button may by then
        // stand for another application.
        connect(tile, &QAbstractButton::clicked, this, [this, tile] {
            if (model_.onSelect)
                model_.onSelect(tile->pid());
        });
        // A child added to a parent that is already visible stays hidden until it is shown.
        tile->show();
        tiles_.push_back(tile);
    }
    for (std::size_t i = 0; i < apps.size(); ++i) {
        tiles_[i]->setPid(apps[i].id());
        tiles_[i]->setGeometry(tileRect(i));
        tiles_[i]->setAccessibleName(text(tileLabel(apps[i])));
    }
}

// Keeps the selected tile centred while the strip does not fit; never scrolls when it does.
void SwitcherView::scrollToSelection() {
    const auto &apps = model_.session().apps();
    const auto selected = model_.session().selectedID();
    // A strip that fits goes back to offset 0; one that does not fit but has no selection stays
    // where it is.
    if (!model_.needsSelectionScrolling() || !selected) {
        if (!model_.needsSelectionScrolling())
            scrollOffset_ = 0;
        return;
    }
    const auto it =
        std::find_if(apps.begin(), apps.end(), [&](const AppEntry &e) { return e.id() == *selected; });
    if (it == apps.end())
        return;
    // Ten tiles make 10 * 112 + 32 = 1152 pixels. In a view 800 wide, the tile at index 5 has its
    // centre at 632 and gives offset 232; index 0 is held at 0 and index 9 at 352, so no empty
    // space opens past either end. The inner max keeps the upper bound from falling below 0, which
    // std::clamp does not allow.
    const int content = static_cast<int>(apps.size()) * tileWidth + 2 * sidePadding;
    const int centre = sidePadding + static_cast<int>(it - apps.begin()) * tileWidth + tileWidth / 2;
    scrollOffset_ = std::clamp(centre - width() / 2, 0, std::max(0, content - width()));
}

// In a view 156 high a tile is 125 high, from y 18 to 142. Tiles adjoin without a gap: unscrolled,
// the first covers x 16 to 127 and the second starts at 128, so no point lies in two.
QRect SwitcherView::tileRect(std::size_t index) const {
    const int x = sidePadding + static_cast<int>(index) * tileWidth - scrollOffset_;
    return {x, topPadding, tileWidth, height() - topPadding - 13};
}

// For every scale a display has: the panel opens on the display under the pointer.
void SwitcherView::prepareNames(const std::vector<std::string> &names) {
    // A set, so displays sharing a scale cost one pass: scales 2, 2 and 1 prepare the names twice.
    std::set<double> scales = {devicePixelRatioF()};
    for (const auto *screen : QGuiApplication::screens())
        scales.insert(screen->devicePixelRatio());
    for (const double scale : scales)
        names_.prepare(names, scale);
}

bool SwitcherView::hasDrawn(const std::string &name) const {
    return names_.knows(name, devicePixelRatioF());
}

std::optional<std::int32_t> SwitcherView::tileAt(QPoint point) const {
    const auto &apps = model_.session().apps();
    for (std::size_t i = 0; i < apps.size(); ++i)
        if (tileRect(i).contains(point))
            return apps[i].id();
    return std::nullopt;
}

std::string SwitcherView::tileLabel(const AppEntry &entry) const {
    const bool selected = model_.session().selectedID() == entry.id();
    const std::string badge = model_.session().badge(entry);
    const std::string parts[] = {Base::Text::shownLine(entry.name()), badge,
                                 selected ? localize_(selectedSuffix) : std::string()};
    // An empty badge still uses up the second placeholder, so the suffix lands in the third under
    // either format.
    std::string label = localize_(badge.empty() ? pendingLabelFormat : labelFormat);
    std::size_t at = 0;
    for (const auto &part : parts) {
        at = label.find("%@", at);
        // A translation with fewer placeholders drops the parts left over.
        if (at == std::string::npos)
            break;
        label.replace(at, 2, part);
        // The search resumes behind the inserted text, so a name that itself contains "%@" is not
        // filled in.
        at += part.size();
    }
    return label;
}

QImage SwitcherView::iconFor(std::int32_t pid) const {
    const auto &icons = model_.icons();
    if (const auto it = icons.find(pid); it != icons.end())
        if (const auto *image = it->second.as<QImage>())
            return *image;
    // Until its icon is loaded, an application shows the program's own.
    const QIcon own = QApplication::windowIcon().isNull()
                          ? QApplication::style()->standardIcon(QStyle::SP_DesktopIcon)
                          : QApplication::windowIcon();
    return own.pixmap(iconSize * 2, iconSize * 2).toImage();
}

void SwitcherView::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath strip;
    // Moved half a pixel inwards, the one-pixel outline stays inside the widget instead of losing
    // its outer half.
    strip.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), stripRadius, stripRadius);
    painter.fillPath(strip, QColor(28, 28, 32, 222)); // the heads-up glass
    painter.save();
    // Partly scrolled tiles are cut off at the rounded corners; the restore after the loop lifts
    // the clip so the outline keeps its full width.
    painter.setClipPath(strip);
    const QColor accent = accent_ ? accent_() : palette().highlight().color();
    const auto &apps = model_.session().apps();
    for (std::size_t i = 0; i < apps.size(); ++i)
        paintTile(painter, apps[i], tileRect(i), accent);
    painter.restore();
    painter.setPen(QPen(withAlpha(Qt::white, 0.18), 1));
    painter.drawPath(strip);
}

void SwitcherView::paintBadge(QPainter &painter, const QString &badge, const QFont &badgeFont, QRect icon,
                              const QColor &accent) const {
    const QFontMetrics badgeMetrics(badgeFont);
    const int badgeWidth = badgeMetrics.horizontalAdvance(badge) + 20;
    const int badgeHeight = badgeMetrics.height() + 6;
    // The lower edge is fixed 13 pixels below the icon, so a taller font grows the badge upwards
    // over the icon. Text 12 wide and 22 high gives a badge of 32 by 28.
    const QRect badgeRect(icon.center().x() - badgeWidth / 2, icon.bottom() + iconBottomPadding - badgeHeight,
                          badgeWidth, badgeHeight);
    QPainterPath badgeShape;
    badgeShape.addRoundedRect(badgeRect, badgeRadius, badgeRadius);
    painter.fillPath(badgeShape, badgeUsesAccent_ ? withAlpha(accent, 0.88) : withAlpha(Qt::black, 0.65));
    painter.setPen(QPen(withAlpha(Qt::white, 0.6), 1));
    painter.drawPath(badgeShape);
    painter.setFont(badgeFont);
    painter.setPen(Qt::white);
    painter.drawText(badgeRect, Qt::AlignCenter, badge);
}

void SwitcherView::paintTile(QPainter &painter, const AppEntry &entry, QRect rect, const QColor &accent) {
    const bool selected = model_.session().selectedID() == entry.id();
    if (selected) {
        QPainterPath background;
        background.addRoundedRect(rect, tileRadius, tileRadius);
        painter.fillPath(background, withAlpha(accent, 0.2));
    }
    const QRect icon(rect.center().x() - iconSize / 2, rect.top() + tileTopPadding, iconSize, iconSize);
    painter.drawImage(icon, iconFor(entry.id()));

    QFont badgeFont = font();
    badgeFont.setPixelSize(18);
    badgeFont.setWeight(QFont::Medium);
    // An initial still being worked out shows no badge rather than a wrong one.
    if (const QString badge = text(model_.session().badge(entry)); !badge.isEmpty())
        paintBadge(painter, badge, badgeFont, icon, accent);

    // A name not drawn yet shows once it is: the view repaints then.
    const QImage name = names_.image(entry.name(), devicePixelRatioF());
    if (!name.isNull()) {
        painter.setOpacity(selected ? 1.0 : 0.6);
        painter.drawImage(QPoint(rect.left() + nameSidePadding, icon.bottom() + iconBottomPadding + nameGap),
                          name);
        // Opacity belongs to the painter, which the failure mark and the following tiles share.
        painter.setOpacity(1.0);
    }

    // An empty failedID equals no pid. The mark overlaps the icon's corner, so it is drawn after
    // it.
    if (model_.failedID() == entry.id()) {
        const QRect mark(rect.right() - 5 - 18, rect.top() + 5, 18, 18);
        painter.setBrush(QColor(255, 149, 0));
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(mark);
        painter.setPen(Qt::white);
        painter.setFont(badgeFont);
        painter.drawText(mark, Qt::AlignCenter, "!");
        // drawPath fills with the current brush, so an orange one left here would cover the next
        // tile's badge.
        painter.setBrush(Qt::NoBrush);
    }
}

void SwitcherView::mousePressEvent(QMouseEvent *event) {
    const auto pid = tileAt(event->position().toPoint());
    if (pid && model_.onSelect)
        model_.onSelect(*pid);
}

bool SwitcherView::event(QEvent *event) {
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const auto pid = tileAt(help->pos());
        // The test of pid comes first because two empty optionals compare equal: off the tiles,
        // with nothing failed, the help would otherwise appear.
        if (pid && model_.failedID() == pid)
            QToolTip::showText(help->globalPos(), text(localize_(failureHelp)), this);
        else
            QToolTip::hideText();
        return true;
    }
    // The centring depends on the view's width, so a resize moves the tiles even when the model
    // has not changed.
    if (event->type() == QEvent::Resize) {
        scrollToSelection();
        syncTiles();
    }
    return QWidget::event(event);
}

} // namespace VontrelCore
