#include "Ombrisk/Widgets/MenuContentView.h"

#include "Ombrisk/Widgets/NativeMenu.h"
#include "Ombrisk/Widgets/QtColor.h"
#include "Platform/AccessibilityProperties.h"

#include <QAction>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPointer>

#include <algorithm>

namespace Ombrisk {

namespace {

constexpr double separatorOpacity = 0.12;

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
    setProperty(Platform::AccessibilityProperties::role, QStringLiteral("AXMenu"));
    const int width = widthFor(menu);
    int y = inset;
    for (auto *item : menu.actions()) {
        if (!item->isVisible())
            continue;
        if (item->isSeparator()) {
            separators_.emplace_back(16, y + 5, width - 32, 1);
            y += separatorHeight;
            continue;
        }
        y += addRow(item, item == selected, width, y, choose);
    }
    setFixedSize(width, menu.actions().isEmpty() ? 2 * inset : y + inset);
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

void MenuContentView::focus(int index) {
    if (index < 0 || index >= int(rows_.size()) || !rows_[std::size_t(index)]->item()->isEnabled())
        return;
    focused_ = index;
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
    const int position = found != enabled.end() ? int(found - enabled.begin()) : (step > 0 ? -1 : 0);
    focus(enabled[std::size_t((position + step + count) % count)]);
}

void MenuContentView::keyPressEvent(QKeyEvent *event) {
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
    painter.drawRoundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    painter.restore();
}

void MenuContentView::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette().color(QPalette::Window));
    painter.drawRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    paintEdge(painter, QRectF(rect()), palette(), cornerRadius);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(palette().color(QPalette::WindowText), separatorOpacity));
    for (const auto &line : separators_)
        painter.drawRect(line);
}

} // namespace Ombrisk
