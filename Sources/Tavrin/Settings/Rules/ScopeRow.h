#pragma once

#include "LunketCore/AppScope.h"
#include "Tavrin/Settings/Kit/SidebarRow.h"

#include <optional>

class QContextMenuEvent;
class QLabel;

namespace Platform {
class Desktop;
}

namespace Tavrin {

// One row of a scope list: the application's icon (the accent grid for all applications), its
// name on one line and the number of its rules. Selected, it is drawn in the accent colour on an
// accent fill. Accessibility reads the scope's name as its title, the count with its meaning
// ("3 条规则") as its description, and whether it is the selected row. It takes the keys of every
// sidebar row (`SidebarRow`) within its list.
class ScopeRow : public SidebarRow {
    Q_OBJECT

public:
    static constexpr double radius = 9;
    static constexpr double selectedFill = 0.1;

    // Where the lists' rows differ: the keyboard's are tighter above and below and keep a grey
    // monospaced count, the mouse gestures' are padded alike on all four edges and draw the count
    // like the name (in the accent while selected).
    struct Look {
        int verticalPadding;
        bool countInRowColour;
    };
    static constexpr Look keyboardLook{8, false};
    static constexpr Look mouseGestureLook{10, true};

    // No scope: the global row. `list` is the column the arrows walk through.
    ScopeRow(Platform::Desktop &desktop, std::optional<LunketCore::AppScope> scope, Look look,
             QWidget *list = nullptr);

    const std::optional<LunketCore::AppScope> &scope() const { return scope_; }
    // The scope's identifier, "*" for the global row.
    std::string identifier() const;
    void present(int count, bool selected);
    bool selected() const { return chosen(); }
    int count() const { return count_; }

signals:
    // The context menu is asked for, to open at `at` (global): under the row when the keyboard (or
    // a screen reader) asked, where the pointer is otherwise.
    void menuRequested(QPoint at, bool byKeyboard);

protected:
    void paintEvent(QPaintEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    Platform::Desktop &desktop_;
    std::optional<LunketCore::AppScope> scope_;
    Look look_;
    QLabel *name_;
    QLabel *countLabel_;
    int count_ = -1;
};

} // namespace Tavrin
