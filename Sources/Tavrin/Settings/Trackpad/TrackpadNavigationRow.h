#pragma once

#include "Tavrin/Settings/Kit/ShownText.h"
#include "Tavrin/Settings/Kit/SidebarRow.h"

#include <functional>

namespace Tavrin {

// A row of the standalone trackpad window's sidebar: a symbol and a title, drawn in the accent on
// an accent fill while it is the active one, in the primary ink otherwise. Its button text is the
// title, so Accessibility reads it as the row's title, and being active as its "AXSelected". It
// takes the keys of every sidebar row (`SidebarRow`) within `column`; Shift-F10 or the Menu key
// opens its context menu.
class TrackpadNavigationRow : public SidebarRow {
    Q_OBJECT

public:
    static constexpr double radius = 9;
    static constexpr double activeFill = 0.1;
    static constexpr int padding = 11;
    static constexpr int symbolWidth = 18;
    static constexpr int spacing = 10;
    static constexpr int points = 12;

    // `accent` is read at every paint, so a palette change shows at the next one.
    TrackpadNavigationRow(const ShownText &title, const QString &glyph, std::function<QColor()> accent,
                          QWidget *column, QWidget *parent = nullptr);

    void setActive(bool active) { setChosen(active); }
    bool active() const { return chosen(); }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    QFont rowFont() const;

    QString glyph_;
    std::function<QColor()> accent_;
};

} // namespace Tavrin
