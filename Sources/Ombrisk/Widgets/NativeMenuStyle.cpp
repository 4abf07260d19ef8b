#include "Ombrisk/Widgets/NativeMenuStyle.h"

#include "Ombrisk/Widgets/MenuContentView.h"
#include "Ombrisk/Widgets/NativeMenuRow.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QStyleFactory>
#include <QStyleOptionMenuItem>

#include <algorithm>

namespace Ombrisk {

namespace {

QPointer<NativeMenuStyle> &installedStyle() {
    static QPointer<NativeMenuStyle> style;
    return style;
}

const QStyleOptionMenuItem *rowOption(const QStyleOption *option) {
    const auto *item = qstyleoption_cast<const QStyleOptionMenuItem *>(option);
    if (!item || item->menuItemType == QStyleOptionMenuItem::Separator || item->text.isEmpty())
        return nullptr;
    return item->menuItemType == QStyleOptionMenuItem::Normal ||
                   item->menuItemType == QStyleOptionMenuItem::SubMenu
               ? item
               : nullptr;
}

// The option as it is drawn: without the focus, which only the kit's focus ring shows (the base
// style's own focus border stayed on a button once clicked, where the ring rightly shows nothing).
// Qt's callers make the options they pass, so the state is changed for the drawing and given back.
class Unfocused {
public:
    explicit Unfocused(const QStyleOption *option)
        : option_(const_cast<QStyleOption *>(option)), state_(option ? option->state : QStyle::State()) {
        if (option_)
            option_->state &= ~QStyle::State_HasFocus;
    }
    ~Unfocused() {
        if (option_)
            option_->state = state_;
    }
    Unfocused(const Unfocused &) = delete;
    Unfocused &operator=(const Unfocused &) = delete;

private:
    QStyleOption *option_;
    QStyle::State state_;
};

// Qt keeps the shortcut after a tab in the item's text.
QString titleOf(const QString &text) {
    return text.section(QLatin1Char('\t'), 0, 0);
}

// The widest shortcut column the menu adds beside its items' own width, measured as Qt measures it.
int shortcutColumn(const QMenu &menu) {
    int column = 0;
    for (const auto *item : menu.actions())
        if (item->isVisible() && !item->shortcut().isEmpty())
            column = std::max(column, menu.fontMetrics().horizontalAdvance(
                                          item->shortcut().toString(QKeySequence::NativeText)));
    return column;
}

} // namespace

NativeMenuStyle::NativeMenuStyle(QStyle *base) : QProxyStyle(base) {}

void NativeMenuStyle::install() {
    auto *application = qobject_cast<QApplication *>(QCoreApplication::instance());
    if (installed() || !application)
        return;
    auto *style = new NativeMenuStyle(QStyleFactory::create(QApplication::style()->name()));
    installedStyle() = style;
    QApplication::setStyle(style);
}

bool NativeMenuStyle::installed() {
    return installedStyle() != nullptr;
}

int NativeMenuStyle::rowWidth(const QMenu &menu) {
    return NativeMenuRow::commonWidth(menu, titleAllowance, minimumWidth, maximumWidth);
}

void NativeMenuStyle::drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                                  const QWidget *widget) const {
    const auto *item = element == CE_MenuItem ? rowOption(option) : nullptr;
    if (!item) {
        const Unfocused unfocused(option);
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    const NativeMenuRow::Content content{
        .title = titleOf(item->text),
        .icon = item->icon,
        .marked = item->checkType != QStyleOptionMenuItem::NotCheckable && item->checked,
        .enabled = bool(item->state & State_Enabled),
        .submenu = item->menuItemType == QStyleOptionMenuItem::SubMenu,
        .shortcut = QKeySequence(item->text.section(QLatin1Char('\t'), 1), QKeySequence::NativeText)};
    painter->fillRect(item->rect, item->palette.color(QPalette::Window));
    NativeMenuRow::paint(*painter, item->rect, content, item->state & State_Selected, item->palette);
}

void NativeMenuStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                                    const QWidget *widget) const {
    switch (element) {
    case PE_PanelMenu:
        // The ground alone: the base style's own darker border would show under the edge.
        painter->fillRect(option->rect, option->palette.color(QPalette::Window));
        return;
    case PE_FrameMenu:
        MenuContentView::paintEdge(*painter, QRectF(option->rect), option->palette, 0);
        return;
    case PE_FrameFocusRect:
        return;
    default: {
        const Unfocused unfocused(option);
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }
    }
}

void NativeMenuStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex *option,
                                         QPainter *painter, const QWidget *widget) const {
    const Unfocused unfocused(option);
    QProxyStyle::drawComplexControl(control, option, painter, widget);
}

int NativeMenuStyle::pixelMetric(PixelMetric metric, const QStyleOption *option,
                                 const QWidget *widget) const {
    // The menu leaves room for its frame only when the frame has a width: without it the edge is
    // never drawn.
    if (metric == PM_MenuPanelWidth)
        return 1;
    return QProxyStyle::pixelMetric(metric, option, widget);
}

QSize NativeMenuStyle::sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &size,
                                        const QWidget *widget) const {
    const auto *menu = qobject_cast<const QMenu *>(widget);
    if (type != CT_MenuItem || !menu || !rowOption(option))
        return QProxyStyle::sizeFromContents(type, option, size, widget);
    return {rowWidth(*menu) - shortcutColumn(*menu), NativeMenuRow::rowHeight};
}

} // namespace Ombrisk
