#pragma once

#include "Ombrisk/Widgets/NativeMenuRow.h"

#include <QWidget>

#include <functional>
#include <vector>

class QMenu;
class QPainter;

namespace Ombrisk {

class MenuScrollEdges;

// The drawn list of one menu inside the popover: a row per visible item, separators as thin
// lines, a section's title (a separator with a text, `QMenu::addSection`) as a heading that is
// never chosen, and the keyboard (arrows move the focus over enabled rows, Return, Space and Right
// choose, Left goes back, Escape closes the whole menu). The pointer and the keyboard share one
// highlight. A list taller than the room it is given scrolls: the wheel, the bands at its ends
// and the keyboard's focus, which is always kept in view.
class MenuContentView : public QWidget {
    Q_OBJECT
public:
    static constexpr int minimumWidth = 240;
    static constexpr int maximumWidth = 420;
    static constexpr int titleAllowance = 90;
    static constexpr int inset = 8;
    static constexpr int separatorHeight = 12;
    static constexpr int sectionHeight = 28;
    static constexpr double sectionFontPixels = 12;
    static constexpr double cornerRadius = 12;
    // The hairline around the menu, in the ink at this opacity.
    static constexpr double edgeOpacity = 0.2;

    MenuContentView(QMenu &menu, QAction *selected, std::function<void()> back, NativeMenuRow::Choose choose,
                    QWidget *parent = nullptr);

    const std::vector<NativeMenuRow *> &rows() const { return rows_; }
    int focused() const { return focused_; }
    // Moves the keyboard focus (scrolled into view); an index outside the rows or of a disabled
    // item is ignored.
    void focus(int index);
    // The section titles, in order, each a heading of its own (no row of `rows()`).
    const std::vector<QWidget *> &sections() const { return sections_; }

    // Shows at most `height` of the list, the focused row in the middle where it can be; the
    // rest scrolls. A list that fits keeps its height.
    void limitHeight(int height);
    int contentHeight() const { return contentHeight_; }
    // How far the list is scrolled, 0 … `maximumScroll()`.
    int scrollOffset() const { return scroll_; }
    int maximumScroll() const { return contentHeight_ - height(); }
    void scrollTo(int offset);

    // The width a menu's titles ask for, within the popover's limits.
    static int widthFor(const QMenu &menu);
    // The hairline inside `bounds` that edges every menu, the popover's and the standard menus':
    // without it a menu over a page of its own colour blends into the page.
    static void paintEdge(QPainter &painter, const QRectF &bounds, const QPalette &palette, double radius);

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    // Places a row for `item` at `y` and answers its height.
    int addRow(QAction *item, bool selected, int width, int y, NativeMenuRow::Choose choose);
    // Places a section's title at `y` and answers its height.
    int addSection(const QString &title, int width, int y);
    void moveFocus(int step);
    // The menu's ground and its edge.
    void paintFrame(QPainter &painter) const;
    // Scrolls just enough for the row to stand whole between the bands.
    void reveal(int index);
    std::vector<int> enabledRows() const;

    std::vector<NativeMenuRow *> rows_;
    std::vector<QWidget *> sections_;
    std::vector<QRect> separators_; // where the list is not scrolled
    int focused_ = -1;
    int contentHeight_ = 0;
    int scroll_ = 0;
    MenuScrollEdges *edges_ = nullptr;
    std::function<void()> back_;
};

} // namespace Ombrisk
