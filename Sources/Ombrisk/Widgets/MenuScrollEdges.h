#pragma once

#include <QWidget>

#include <functional>

class QPainter;

namespace Ombrisk {

// The two ends of a menu that scrolls, laid over its rows: a band at each end drawn as the menu's
// own frame, under which the rows pass out of sight, with a chevron where more of the list lies
// that way. A press on a band asks to scroll a row that way. Only the bands take the pointer, and
// Accessibility reads nothing of them (the rows are the menu's children wherever they stand).
class MenuScrollEdges : public QWidget {
    Q_OBJECT
public:
    // A band with a chevron; an end with nothing beyond keeps the menu's plain inset.
    static constexpr int bandHeight = 18;

    // Draws the menu's ground and edge over the whole of the given painter's device.
    using PaintFrame = std::function<void(QPainter &)>;
    // Asked with -1 (up) or 1 (down).
    using Scroll = std::function<void(int)>;

    MenuScrollEdges(QWidget &menu, int inset, PaintFrame paintFrame, Scroll scroll);

    // Takes the menu's size again, and where its list stands.
    void follow(bool moreAbove, bool moreBelow);
    int topBand() const { return above_ ? bandHeight : inset_; }
    int bottomBand() const { return below_ ? bandHeight : inset_; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    int inset_;
    PaintFrame paintFrame_;
    Scroll scroll_;
    bool above_ = false, below_ = false;
};

} // namespace Ombrisk
