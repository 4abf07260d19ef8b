#pragma once

#include "Platform/HeldTextArea.h"
#include "Tavrin/Settings/Kit/Binding.h"
#include "Tavrin/Settings/Kit/NoteParagraphs.h"

#include <QPlainTextEdit>

#include <optional>
#include <string>
#include <utility>

class QTextCursor;

namespace Tavrin {

// A multi-line text field bound to a String of a model. Its height follows the text between a
// least and a most number of lines; longer text scrolls inside it. Tab and Shift-Tab leave it, as
// they leave a one-line field.
//
// The field holds the model's text exactly, whatever it contains: every line break as written
// (LF, CR LF, CR, U+2029; U+2028 stays inside its line), through typing, input methods, pastes and
// Accessibility. A paragraph longer than `longestPiece` is kept in the field as pieces of at most
// that length, each laid out on its own: the toolkit lays out a paragraph as a whole, in about
// quadratic time when it has no place to break, and lays out only the paragraphs in view. A
// character carrying more than `mostMarks` combining marks goes on in a new piece as well, since
// shaping one character costs about the square of its marks. Pieces join between characters (a
// character with its marks, a pair of surrogates), and their joins are no part of the text:
// `text()`, copies and the arrow keys pass over them.
//
// A keystroke costs what it touches: an edit changes only the field. The model is written when its
// owner asks (`commit()`, as a save does), and the text as a whole is made only when read.
class BoundTextEdit : public QPlainTextEdit, public Platform::HeldTextArea {
    Q_OBJECT
public:
    static constexpr int longestPiece = NoteParagraphs::longestPiece;
    static constexpr int mostMarks = NoteParagraphs::mostMarks;

    BoundTextEdit(const QString &placeholder, int fewestLines, int mostLines, Binding<std::string> binding,
                  QWidget *parent = nullptr);

    // Shows the model's text, unless it is the one the field last read or wrote: the field then
    // keeps what is typed in it since.
    void refresh();
    // Writes the text to the model when it was edited since the last read or write.
    void commit();
    // The text as the field holds it (the model's once committed).
    QString text() const;
    // The selection (or the cursor, where none) in the text's places.
    std::pair<qsizetype, qsizetype> selectionInText() const;
    // The lines the field is tall enough to show at once.
    int shownLines() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    QString heldText() const override;
    QString heldBetween(int from, int to) const override { return textBetween(from, to); }
    bool typeOverAll(const QString &text) override;

public slots:
    // The keys' and the Edit menu's copy and cut: through the kit's one copy, so a cut takes its
    // text away only once the pasteboard holds it.
    void copy();
    void cut();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    QMimeData *createMimeDataFromSelection() const override;
    void insertFromMimeData(const QMimeData *source) override;

private:
    class PieceLayout;

    // The text laid into the document in pieces, with the cursor at its start.
    void fill(const QString &text);
    // `typed` put in place of the selection (or at the cursor), as one edit.
    void typeIn(const QString &typed);
    void edited();
    // The line breaks at the ends of what the last edit touched made the ones it left there.
    void mendBreaks();
    // Joins a piece the last edit emptied to the piece beside it.
    void dropEmptyPieces();
    // Cuts the paragraphs the last edit touched that grew too long to lay out whole.
    void cutTouched();
    // A move of the cursor by a character or a word that passes over the pieces' joins.
    bool moveOverJoins(QKeyEvent *event);
    QString textBetween(int from, int to) const;
    int heightFor(int lines) const;

    Binding<std::string> binding_;
    int fewestLines_;
    int mostLines_;
    // The model's text as the field last read or wrote it.
    std::string held_;
    // Edited since.
    bool stale_ = false;
    bool filling_ = false;
    bool cutting_ = false;
    // The places of the document changed since the last edit was seen.
    int touchedFrom_ = -1;
    int touchedTo_ = -1;
    mutable std::optional<QString> text_;
};

} // namespace Tavrin
