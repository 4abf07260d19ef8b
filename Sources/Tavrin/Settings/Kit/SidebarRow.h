#pragma once

#include <QPushButton>

class QKeyEvent;

namespace Tavrin {

// A row of a sidebar column (the window's pages, a page's scopes, the trackpad window's pages and
// scopes), worked by the keyboard alike wherever it stands: Tab reaches it and a click does not
// focus it; Space chooses it, and so does Return unless the window has a default button
// (`Ombrisk::ChoosingKeys`); Up and Down move the focus to the row above or below in the same
// column without choosing, and stop at its ends; Shift-F10 or the Menu key ask for its context
// menu. It reads as a button, with whether it is the chosen row as its "AXSelected" and no value:
// a row is no toggle.
class SidebarRow : public QPushButton {
    Q_OBJECT

public:
    // `column` holds the rows the arrows walk through, in reading order; without one, the rows
    // beside this one in its parent.
    SidebarRow(QWidget *column, double radius, QWidget *parent = nullptr);

    void setChosen(bool chosen);
    bool chosen() const { return chosen_; }

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void step(bool forward);
    const QWidget *column() const { return column_ ? column_ : parentWidget(); }

    QWidget *column_;
    bool chosen_ = false;
};

} // namespace Tavrin
