#pragma once

#include <QObject>

#include <vector>

class QWidget;

namespace Tavrin {

// Keeps the Tab order of everything below a widget in reading order: top to bottom, left to right
// along a row, which is the order the widgets stand in their layouts. Qt's own order is that in
// which each widget joined the window, so a row made later (a rule added while its page shows, a
// parameter of a newly chosen action) came after everything else. The order is put right after
// every change of a layout below the widget (rows come, go, move, show or hide), never set once.
class ReadingOrder : public QObject {
public:
    // For the life of `root`.
    static void keep(QWidget &root);
    // The controls below `root` that Tab stops at, in reading order (hidden and disabled ones in
    // their places).
    static std::vector<QWidget *> stops(QWidget &root);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit ReadingOrder(QWidget &root);
    void schedule();
    void apply();

    QWidget &root_;
    bool scheduled_ = false;
};

} // namespace Tavrin
