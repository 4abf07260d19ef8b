#pragma once

#include "Ombrisk/Widgets/NativeEditingMenu.h"
#include "Platform/HeldTextField.h"
#include "Tavrin/Settings/Kit/Binding.h"
#include "Tavrin/Settings/Kit/LineEditHistory.h"
#include "Tavrin/Settings/Kit/LineKeyTrial.h"
#include "Tavrin/Settings/Kit/LinePiece.h"

#include <QLineEdit>

#include <optional>
#include <utility>

namespace Tavrin {

// A one-line text field bound to a String of a model, written at every edit. A refresh that brings
// the text the field already shows leaves it alone, so typing keeps its cursor and focus.
//
// The field keeps the model's text whole, whatever its length, and lays out only a piece of it: the
// toolkit's line edit lays out its whole line (seconds for a character under a hundred thousand
// combining marks) and keeps at most 32 767 units. A text of up to `longestPiece` UTF-16 units with no
// character under more than `mostMarks` combining marks is the piece itself, and the field is a
// plain line edit. A longer one is shown a piece at a time around the cursor. Each key does to the
// whole text what the line edit does to its piece: tried first on a line edit of its own, a key
// that stops at an end of the piece is carried out here as far as it goes in the whole text (↑ and
// ↓ to its ends, a word move over a word longer than the piece). A character's marks beyond
// `mostMarks` are kept but not drawn; they stay after the marks shown. Selections by keys, the
// pointer and Accessibility reach past the piece, which shows its part of them; a select-all
// covers the whole text: what replaces a selection, copies or cuts it takes all it covers.
// Accessibility reads the whole text.
//
// Undo and redo act on the whole text, with one history of every edit (typing, deletions, cuts,
// pastes, drops, input methods, Accessibility) kept across the pieces shown, by the rules of the
// line edit's own history: the line edit's history, which holds only the piece in view, is never
// used.
class BoundLineEdit : public QLineEdit,
                      public Platform::HeldTextField,
                      public Ombrisk::NativeEditingMenu::Field {
    Q_OBJECT

public:
    static constexpr qsizetype longestPiece = LinePiece::longest;
    static constexpr int mostMarks = LinePiece::mostMarks;

    BoundLineEdit(const QString &placeholder, Binding<std::string> binding, QWidget *parent = nullptr);

    void refresh();
    // The text as the model holds it (`text()` is the piece in view).
    const QString &wholeText() const { return whole_; }
    // Where the piece in view starts in the whole text.
    qsizetype pieceStart() const { return from_; }
    // The selection (or the cursor, where none) in the whole text's places.
    std::pair<qsizetype, qsizetype> wholeSelection() const;
    // The same with the end the cursor is at.
    LineEditHistory::Caret wholeCaret() const { return caret(); }
    bool canUndo() const { return !isReadOnly() && history_.canUndo(); }
    bool canRedo() const { return !isReadOnly() && history_.canRedo(); }

    QString heldText() const override { return whole_; }
    qsizetype heldPieceStart() const override { return from_; }
    std::pair<qsizetype, qsizetype> heldSelection() const override { return wholeSelection(); }
    bool selectHeld(qsizetype from, qsizetype to) override;
    // Over its own history and the whole text, for its context menu and the Edit menu alike.
    Ombrisk::NativeEditingMenu::EditingState editingState() const override;

public slots:
    // In place of the line edit's own (the Edit menu calls them by name): over a select-all they
    // take the whole text, and a paste never lays out more than the piece.
    void copy();
    void cut();
    void paste();
    void undo();
    void redo();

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
    // Replaces the selection [from, to) of the whole text with `text`, writes it, and shows the
    // cursor after it.
    void replaceWhole(qsizetype from, qsizetype to, const QString &text);
    void write();
    // Gives Accessibility the whole text where the field shows a piece of it.
    void tellAccessibility();
    void selectionMoved();
    // The whole text selected, as every select-all leaves it: the keys', a menu's, Accessibility's
    // (a range over the whole text or a value written), the line edit's own.
    void selectWhole();
    bool coversPiece() const;
    bool inPieces() const;
    // The caret in the whole text's places, and in the piece's (the line edit's own).
    LineEditHistory::Caret caret() const;
    LineEditHistory::Caret pieceCaret() const;
    // The part of a caret of the whole text that lies in the piece, in the piece's places.
    LineEditHistory::Caret inPiece(const LineEditHistory::Caret &whole) const;
    // A selection wider than the piece, after the line edit moved the part of it in view: kept
    // with its far end where the line edit kept the end it shows of it.
    std::optional<LineEditHistory::Caret> widened(const LineEditHistory::Caret &wide) const;
    // Brings the piece around the cursor in where it stands near an end of the piece shown.
    void keepRoomAroundCursor();
    // Whether the key, tried first, stops at an end of the piece that is not the text's, and so was
    // carried out here over the whole text, as far as it goes there.
    bool reachedPastPiece(const QKeyEvent &event);
    void deleteToLineStart();
    // Takes a step back or forward through the history.
    void travel(bool back);
    // Shows the piece around `wanted`'s cursor, with its selection.
    void showSelection(const LineEditHistory::Caret &wanted);

    Binding<std::string> binding_;
    std::string held_; // what the model held when the field last showed it
    QString whole_;
    qsizetype from_ = 0;     // the piece's start in the whole text
    qsizetype shownEnd_ = 0; // the end of what the piece draws
    qsizetype to_ = 0;       // its end: marks beyond `mostMarks` lie between the two
    // A selection that reaches past the piece in view (a select-all, a selection to an end of the
    // line): the piece shows its part of it.
    std::optional<LineEditHistory::Caret> wide_;
    LineEditHistory history_;
    LineKeyTrial trial_;
    LineEditHistory::Caret caret_; // the caret as last seen, before the edit under way
    int inInput_ = 0;              // within the handling of a key, the pointer or an input method
};

} // namespace Tavrin
