/*
 * Lays out a menu's visible actions as rows, lines and headings, and scrolls, highlights and
 * paints them. The constructor fixes the width and the full height; `limitHeight` may later
 * shorten the widget, which brings in the overlay of edges and makes scrolling possible. Hovering
 * and the arrow keys both end in `focus`, which reveals the row and updates the highlight. Row and
 * heading widgets are moved by `scrollTo`, while separators keep their unscrolled places and are
 * shifted when painted.
 */
#include "Ombrisk/Widgets/MenuContentView.h"

#include "Ombrisk/Widgets/MenuScrollEdges.h"
#include "Ombrisk/Widgets/NativeMenu.h"
#include "Ombrisk/Widgets/QtColor.h"
#include "Platform/AccessibilityProperties.h"
#include "Platform/AccessibilityRoles.h"

#include <QAction>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QWheelEvent>

#include <algorithm>

namespace Ombrisk {

namespace {

constexpr double separatorOpacity = 0.12;
constexpr double sectionOpacity = 0.55;

QString role(const char *name) {
    return QString::fromLatin1(name);
}

} // namespace

int MenuContentView::widthFor(const QMenu &menu) {
    return NativeMenuRow::commonWidth(menu, titleAllowance, minimumWidth, maximumWidth);
}

MenuContentView::MenuContentView(QMenu &menu, QAction *selected, std::function<void()> back,
                                 NativeMenuRow::Choose choose, QWidget *parent)
    : QWidget(parent), back_(std::move(back)) {
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName(menu.title());
    // Read by the desktop's Accessibility bridge: a menu whose children are its rows.
    setProperty(Platform::AccessibilityProperties::role, role(Platform::AccessibilityRoles::menu));
    const int width = widthFor(menu);
    int y = inset;
    for (auto *item : menu.actions()) {
        if (!item->isVisible())
            continue;
        // A section after other rows is set apart by a line too, as the separator it is.
        if (item->isSeparator() && (item->text().isEmpty() || y > inset)) {
            separators_.emplace_back(16, y + 5, width - 32, 1);
            y += separatorHeight;
        }
        if (item->isSeparator()) {
            if (!item->text().isEmpty())
                y += addSection(item->text(), width, y);
            continue;
        }
        y += addRow(item, item == selected, width, y, choose);
    }
    contentHeight_ = menu.actions().isEmpty() ? 2 * inset : y + inset;
    setFixedSize(width, contentHeight_);
    // A disabled selected item is turned down by `focus`, so no row has the focus then. Nothing
    // scrolls here, as the edges don't exist yet.
    for (std::size_t index = 0; index < rows_.size(); ++index)
        if (selected && rows_[index]->item() == selected) {
            focus(int(index));
            break;
        }
}

int MenuContentView::addRow(QAction *item, bool selected, int width, int y, NativeMenuRow::Choose choose) {
    auto *row = new NativeMenuRow(item, selected, std::move(choose), this);
    const int rowWidth = width - 2 * inset;
    row->setGeometry(inset, y, rowWidth, row->heightFor(rowWidth));
    // The handler holds weak pointers, so it does nothing once either object is gone, and it looks
    // up the row's index at the moment of hovering.
    QPointer<MenuContentView> view(this);
    QPointer<NativeMenuRow> weakRow(row);
    row->hovered = [view, weakRow] {
        if (!view || !weakRow)
            return;
        const auto found = std::find(view->rows_.begin(), view->rows_.end(), weakRow.data());
        if (found != view->rows_.end())
            view->focus(int(found - view->rows_.begin()));
    };
    rows_.push_back(row);
    return row->height();
}

// The title stands as a heading of its own: Accessibility reads it (not enabled, no press) between
// the rows it heads, and the view draws it where the heading stands, scrolled with the rows.
int MenuContentView::addSection(const QString &title, int width, int y) {
    auto *heading = new QWidget(this);
    heading->setAccessibleName(title);
    heading->setProperty(Platform::AccessibilityProperties::role,
                         role(Platform::AccessibilityRoles::heading));
    heading->setEnabled(false);
    heading->setAttribute(Qt::WA_TransparentForMouseEvents);
    heading->setGeometry(inset, y, width - 2 * inset, sectionHeight);
    sections_.push_back(heading);
    return sectionHeight;
}

void MenuContentView::limitHeight(int height) {
    if (contentHeight_ <= height) {
        setFixedSize(width(), contentHeight_);
        return;
    }
    setFixedSize(width(), height);
    if (!edges_)
        edges_ = new MenuScrollEdges(
            *this, inset, [this](QPainter &painter) { paintFrame(painter); },
            [this](int direction) { scrollTo(scroll_ + direction * NativeMenuRow::rowHeight); });
    // `maximumScroll` reads the widget's height, so the new size has to be set before this.
    edges_->follow(scroll_ > 0, scroll_ < maximumScroll());
    if (focused_ >= 0) {
        // Row geometry moves with the scroll; adding `scroll_` gives the place in the whole list.
        // A row centred at 400 in a view 300 high asks for offset 250, which `scrollTo` clamps.
        const QRect row = rows_[std::size_t(focused_)]->geometry().translated(0, scroll_);
        scrollTo(row.center().y() - height / 2);
    }
}

void MenuContentView::scrollTo(int offset) {
    // The offset is clamped first, so requests from the wheel, the bands or `reveal` that go too
    // far stop at the ends, and a list that fits doesn't move.
    const int delta = std::clamp(offset, 0, std::max(0, maximumScroll())) - scroll_;
    if (delta == 0)
        return;
    scroll_ += delta;
    // Direct children are the rows, the headings and the edges; the edges stay, as they cover the
    // visible area.
    for (auto *child : findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (child != edges_)
            child->move(child->x(), child->y() - delta);
    if (edges_)
        edges_->follow(scroll_ > 0, scroll_ < maximumScroll());
    update();
}

void MenuContentView::reveal(int index) {
    if (!edges_)
        return;
    // This geometry is already scrolled. With bands of 18 and a height of 300, a row ending at 310
    // scrolls the list on by 28, and a row starting at 4 scrolls it back by 14.
    const QRect row = rows_[std::size_t(index)]->geometry();
    const int band = MenuScrollEdges::bandHeight;
    if (row.top() < band)
        scrollTo(scroll_ + row.top() - band);
    else if (row.bottom() + 1 > height() - band)
        scrollTo(scroll_ + row.bottom() + 1 - (height() - band));
}

void MenuContentView::wheelEvent(QWheelEvent *event) {
    // A pixel delta is used as it is when there is one; otherwise a wheel notch of 120 moves the
    // list by one row height. A positive delta means up, hence the subtraction below.
    const int pixels = !event->pixelDelta().isNull()
                           ? event->pixelDelta().y()
                           : event->angleDelta().y() * NativeMenuRow::rowHeight / 120;
    scrollTo(scroll_ - pixels);
}

void MenuContentView::focus(int index) {
    if (index < 0 || index >= int(rows_.size()) || !rows_[std::size_t(index)]->item()->isEnabled())
        return;
    focused_ = index;
    reveal(index);
    for (std::size_t other = 0; other < rows_.size(); ++other)
        rows_[other]->setMenuHighlighted(int(other) == index);
}

std::vector<int> MenuContentView::enabledRows() const {
    std::vector<int> enabled;
    for (std::size_t index = 0; index < rows_.size(); ++index)
        if (rows_[index]->item()->isEnabled())
            enabled.push_back(int(index));
    return enabled;
}

void MenuContentView::moveFocus(int step) {
    const auto enabled = enabledRows();
    const int count = int(enabled.size());
    const auto found = std::find(enabled.begin(), enabled.end(), focused_);
    // With no focus yet, -1 and 0 make Down land on the first enabled row and Up on the last. Past
    // either end it wraps: with rows 0, 2 and 3 enabled and 3 focused, Down gives (2 + 1 + 3) % 3
    // = 0, so row 0. `enabled` must not be empty, which `keyPressEvent` checks beforehand.
    const int position = found != enabled.end() ? int(found - enabled.begin()) : (step > 0 ? -1 : 0);
    focus(enabled[std::size_t((position + step + count) % count)]);
}

void MenuContentView::keyPressEvent(QKeyEvent *event) {
    // Escape is handled before the check for enabled rows, so a menu with nothing to choose can
    // still be closed.
    if (event->key() == Qt::Key_Escape) {
        NativeMenu::shared().close();
        return;
    }
    if (enabledRows().empty())
        return; // every other key is swallowed while nothing can be chosen
    switch (event->key()) {
    case Qt::Key_Down:
        moveFocus(1);
        return;
    case Qt::Key_Up:
        moveFocus(-1);
        return;
    case Qt::Key_Left:
        if (back_)
            back_();
        return;
    case Qt::Key_Return:
    case Qt::Key_Space:
    case Qt::Key_Right:
        if (focused_ >= 0 && focused_ < int(rows_.size()))
            rows_[std::size_t(focused_)]->click();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void MenuContentView::paintEdge(QPainter &painter, const QRectF &bounds, const QPalette &palette,
                                double radius) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(withOpacity(palette.color(QPalette::WindowText), edgeOpacity), 1));
    painter.setBrush(Qt::NoBrush);
    // A pen 1 wide is centred on its path, so moving half a unit inward keeps the whole line
    // inside `bounds`.
    painter.drawRoundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    painter.restore();
}

void MenuContentView::paintFrame(QPainter &painter) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette().color(QPalette::Window));
    painter.drawRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    paintEdge(painter, QRectF(rect()), palette(), cornerRadius);
    painter.restore();
}

void MenuContentView::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintFrame(painter);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(palette().color(QPalette::WindowText), separatorOpacity));
    for (const auto &line : separators_)
        painter.drawRect(line.translated(0, -scroll_));
    painter.setFont(NativeMenuRow::font(font(), sectionFontPixels));
    QFont bold = painter.font();
    bold.setWeight(QFont::DemiBold);
    painter.setFont(bold);
    painter.setPen(withOpacity(palette().color(QPalette::WindowText), sectionOpacity));
    // Headings were already moved by `scrollTo`, so unlike the separators above they need no
    // offset here.
    for (const auto *heading : sections_) {
        // In line with the rows' titles.
        const QRect box = heading->geometry().adjusted(NativeMenuRow::titleLeft, 0, -12, 0);
        painter.drawText(
            box, Qt::AlignLeft | Qt::AlignVCenter,
            painter.fontMetrics().elidedText(heading->accessibleName(), Qt::ElideRight, box.width()));
    }
}

} // namespace Ombrisk
