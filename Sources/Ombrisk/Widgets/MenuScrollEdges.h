#pragma once

#include <QWidget>

namespace Ombrisk {

class MenuContentView;

// The two ends of a menu that scrolls, laid over its rows: a band at each end in the menu's own
// colour and edge, under which the rows pass out of sight, with a chevron where more of the list
// lies that way. A press on a band scrolls a row that way. Only the bands take the pointer, and
// Accessibility reads nothing of them (the rows are the menu's children wherever they stand).
class MenuScrollEdges : public QWidget {
    Q_OBJECT
public:
    // A band with a chevron; an end with nothing beyond keeps the menu's plain inset.
    static constexpr int bandHeight = 18;

    explicit MenuScrollEdges(MenuContentView &view);

    int topBand() const;
    int bottomBand() const;
    // Takes the view's size and scroll again.
    void follow();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    MenuContentView &view_;
};

} // namespace Ombrisk
