#pragma once

#include <QAbstractButton>
#include <QIcon>
#include <QKeySequence>
#include <QPointer>

#include <functional>
#include <memory>

class QAction;
class QMenu;

namespace Ombrisk {

// The one drawn menu row of the kit: a rounded highlight, a leading check mark or the item's icon,
// the title, and a trailing submenu chevron or the shortcut's glyphs. It shows a `QAction` it does
// not own and reads it afresh whenever it draws or acts; activation is reported to its creator.
// The same drawing serves the rows of standard menus (`NativeMenuStyle`). Main thread only.
class NativeMenuRow : public QAbstractButton {
    Q_OBJECT
public:
    using Choose = std::function<void(QAction *)>;

    static constexpr int rowHeight = 34;
    // Above and below the lines of a title that wraps.
    static constexpr int wrapPadding = 8;
    static constexpr double fontPixels = 13;
    static constexpr double shortcutFontPixels = 11;
    // Where a title begins in its row, after the check mark's or icon's column.
    static constexpr int titleLeft = 32;

    // What one row shows, whether it comes from an action or from a standard menu's item.
    struct Content {
        QString title{};
        QIcon icon{};
        bool marked = false; // the check mark instead of the icon
        bool enabled = true;
        bool submenu = false;
        QKeySequence shortcut{};
        bool wraps = false; // the title shown whole over as many lines as it takes
    };

    NativeMenuRow(QAction *item, bool selected, Choose choose, QWidget *parent = nullptr);
    ~NativeMenuRow() override;

    // Called when the pointer enters the row of an enabled item.
    std::function<void()> hovered;
    void setMenuHighlighted(bool highlighted);
    bool menuHighlighted() const { return menuHighlighted_; }
    bool selected() const { return selected_; }
    // The item shown; a blank item with the row's title once the action is gone.
    QAction *item() const;
    // Chooses the item when it is enabled.
    void activate();

    static Content content(const QAction &item, bool selected);
    // Marks `item` as a message rather than a command: its row shows the whole title, wrapped, and
    // grows as tall as the lines take. Other titles keep one line, cut with an ellipsis.
    static void wrapTitle(QAction &item);
    // The row's height at `width`: 34, or a wrapping title's lines with their padding.
    int heightFor(int width) const;
    static int heightOf(const Content &content, int width, const QFont &base);
    // The rows' font, from the widget's family.
    static QFont font(const QFont &base, double pixels = fontPixels);
    // The width one menu's rows share: its longest title (hidden items and separators measured too)
    // plus `allowance`, within `minimum`…`maximum`.
    static int commonWidth(const QMenu &menu, int allowance, int minimum, int maximum);
    static void paint(QPainter &painter, const QRect &bounds, const Content &content, bool highlighted,
                      const QPalette &palette);
    // "⌃⌥⇧⌘" for the modifiers held (Command is Qt's Control), then the key in upper case.
    static QString shortcutGlyphs(const QKeySequence &shortcut);
    // The selection's tint: the user's palette when the program gives one, else the theme's accent.
    static void setAccent(std::function<QColor()> accent);
    static QColor accent(const QPalette &palette);

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    // Tells Accessibility whether the row is checked (selected or the item's state on).
    void showState();

    QPointer<QAction> source_;
    mutable std::unique_ptr<QAction> blank_;
    bool selected_;
    Choose choose_;
    bool menuHighlighted_ = false;
};

} // namespace Ombrisk
