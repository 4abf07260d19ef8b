#include "Tavrin/Settings/Trackpad/TrackpadNavigationRow.h"

#include "Tavrin/Settings/Kit/ContextMenus.h"
#include "Tavrin/Settings/Kit/Theme.h"

#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>

namespace Tavrin {

// A click only asks (its sidebar tells the store); the row shows active when the store says so.
TrackpadNavigationRow::TrackpadNavigationRow(const ShownText &title, const QString &glyph,
                                             std::function<QColor()> accent, QWidget *column, QWidget *parent)
    : SidebarRow(column, radius, parent), glyph_(glyph), accent_(std::move(accent)) {
    // The title is painted as written (a scope's name may hold "&"): no mnemonic, no Option
    // shortcut, and Accessibility reads what is drawn.
    setText(title.text());
    setShortcut(QKeySequence());
    setAccessibleName(title.text());
}

// A row that carries actions (a scope's removal) offers them as its context menu.
void TrackpadNavigationRow::contextMenuEvent(QContextMenuEvent *event) {
    if (actions().isEmpty()) {
        event->ignore();
        return;
    }
    auto *menu = new QMenu(this);
    menu->addActions(actions());
    popUpContextMenu(*menu, contextMenuPlace(*this, *event), event->reason() == QContextMenuEvent::Keyboard);
}

QFont TrackpadNavigationRow::rowFont() const {
    QFont f = font();
    f.setPixelSize(points);
    f.setWeight(active() ? QFont::DemiBold : QFont::Normal);
    return f;
}

QSize TrackpadNavigationRow::sizeHint() const {
    QFont bold = rowFont();
    bold.setWeight(QFont::DemiBold);
    const QFontMetrics metrics(bold);
    return {2 * padding + symbolWidth + spacing + metrics.horizontalAdvance(text()),
            2 * padding + metrics.height()};
}

QSize TrackpadNavigationRow::minimumSizeHint() const {
    return {2 * padding + symbolWidth, sizeHint().height()};
}

void TrackpadNavigationRow::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool on = active();
    const QColor accent = accent_();
    if (on) {
        QColor fill = accent;
        fill.setAlphaF(float(activeFill));
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), radius, radius);
        painter.fillPath(path, fill);
    }
    // The ink is the palette's at this paint, so it follows a switch of the appearance.
    painter.setPen(on ? accent : Theme::ink());
    painter.setFont(rowFont());
    const QRect inner = rect().adjusted(padding, 0, -padding, 0);
    painter.drawText(QRect(inner.left(), inner.top(), symbolWidth, inner.height()), Qt::AlignCenter, glyph_);
    const QRect title(inner.left() + symbolWidth + spacing, inner.top(),
                      inner.width() - symbolWidth - spacing, inner.height());
    painter.drawText(title, Qt::AlignLeft | Qt::AlignVCenter,
                     painter.fontMetrics().elidedText(text(), Qt::ElideRight, title.width()));
}

} // namespace Tavrin
