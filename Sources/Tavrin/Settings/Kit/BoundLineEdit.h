#pragma once

#include "Tavrin/Settings/Kit/Binding.h"

#include <QLineEdit>

namespace Tavrin {

// A one-line text field bound to a String of a model, written at every edit. A refresh that brings
// the text the field already shows leaves it alone, so typing keeps its cursor and focus.
//
// The field keeps the model's text whole, whatever its length, and lays out only a piece of it: the
// toolkit's line edit lays out its whole line (seconds for a character under a hundred thousand
// combining marks) and keeps at most 32 767 units. A text of up to `longestPiece` UTF-16 units with no
// character under more than `mostMarks` combining marks is the piece itself, and the field is a
// plain line edit. A longer one is shown a piece at a time around the cursor; the keys that move or
// delete past the piece's ends bring the next piece in. A character's marks beyond `mostMarks` are
// kept but not drawn; they stay after the marks shown. A selection made by keys or the pointer stays
// within the piece; a select-all (keys, menu or Accessibility) covers the whole text, and what
// replaces it, copies or cuts it takes the whole text. Accessibility reads the whole text.
class BoundLineEdit : public QLineEdit {
    Q_OBJECT

public:
    static constexpr qsizetype longestPiece = 1000;
    static constexpr int mostMarks = 100;

    BoundLineEdit(const QString &placeholder, Binding<std::string> binding, QWidget *parent = nullptr);

    void refresh();
    // The text as the model holds it (`text()` is the piece in view).
    const QString &wholeText() const { return whole_; }
    // Where the piece in view starts in the whole text.
    qsizetype pieceStart() const { return from_; }

public slots:
    // In place of the line edit's own (the Edit menu calls them by name): over a select-all they
    // take the whole text, and a paste never lays out more than the piece.
    void copy();
    void cut();
    void paste();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    // Shows the piece around `at`, a place in the whole text, with the cursor there; `after`: the
    // piece that starts at `at` where one also ends there (after a character's marks not drawn).
    void showAround(qsizetype at, bool after);
    void edited(const QString &piece);
    // Replaces [from, to) of the whole text with `text`, writes it, and shows the cursor after it.
    void replaceWhole(qsizetype from, qsizetype to, const QString &text);
    void write();
    // Gives Accessibility the whole text where the field shows a piece of it.
    void tellAccessibility();
    void selectionMoved();
    // The selection in the whole text's places.
    std::pair<qsizetype, qsizetype> wholeSelection() const;

    Binding<std::string> binding_;
    std::string held_; // what the model held when the field last showed it
    QString whole_;
    qsizetype from_ = 0;     // the piece's start in the whole text
    qsizetype shownEnd_ = 0; // the end of what the piece draws
    qsizetype to_ = 0;       // its end: marks beyond `mostMarks` lie between the two
    bool allSelected_ = false;
    int inInput_ = 0; // within the handling of a key, the pointer or an input method
};

} // namespace Tavrin
