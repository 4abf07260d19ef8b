#pragma once

#include "Ombrisk/Widgets/NativeMenuRow.h"

#include <QWidget>

#include <functional>
#include <vector>

class QMenu;
class QPainter;

namespace Ombrisk {

// The drawn list of one menu inside the popover: a row per visible item, separators as thin
// lines, and the keyboard (arrows move the focus over enabled rows, Return, Space and Right choose,
// Left goes back, Escape closes the whole menu). The pointer and the keyboard share one highlight.
class MenuContentView : public QWidget {
    Q_OBJECT
public:
    static constexpr int minimumWidth = 240;
    static constexpr int maximumWidth = 420;
    static constexpr int titleAllowance = 90;
    static constexpr int inset = 8;
    static constexpr int separatorHeight = 12;
    static constexpr double cornerRadius = 12;
    // The hairline around the menu, in the ink at this opacity.
    static constexpr double edgeOpacity = 0.2;

    MenuContentView(QMenu &menu, QAction *selected, std::function<void()> back, NativeMenuRow::Choose choose,
                    QWidget *parent = nullptr);

    const std::vector<NativeMenuRow *> &rows() const { return rows_; }
    int focused() const { return focused_; }
    // Moves the keyboard focus; an index outside the rows or of a disabled item is ignored.
    void focus(int index);

    // The width a menu's titles ask for, within the popover's limits.
    static int widthFor(const QMenu &menu);
    // The hairline inside `bounds` that edges every menu, the popover's and the standard menus':
    // without it a menu over a page of its own colour blends into the page.
    static void paintEdge(QPainter &painter, const QRectF &bounds, const QPalette &palette, double radius);

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    // Places a row for `item` at `y` and answers its height.
    int addRow(QAction *item, bool selected, int width, int y, NativeMenuRow::Choose choose);
    void moveFocus(int step);
    std::vector<int> enabledRows() const;

    std::vector<NativeMenuRow *> rows_;
    std::vector<QRect> separators_;
    int focused_ = -1;
    std::function<void()> back_;
};

} // namespace Ombrisk
