#pragma once

#include "Tavrin/Settings/Kit/Binding.h"

#include <QPlainTextEdit>

class QTextCursor;

namespace Tavrin {

// A multi-line text field bound to a String of a model, written at every edit. Its height follows
// the text between a least and a most number of lines; longer text scrolls inside it. A refresh that
// brings the text the field already shows leaves it alone, so typing keeps its cursor and focus.
// Tab and Shift-Tab leave it, as they leave a one-line field.
//
// The field holds the model's text exactly, whatever it contains. A paragraph longer than
// `longestPiece` is kept in the field as pieces of at most that length, each laid out on its own:
// the toolkit lays out a paragraph as a whole, in about quadratic time when it has no place to
// break, and lays out only the paragraphs in view. A character carrying more than `mostMarks`
// combining marks goes on in a new piece as well, since shaping one character costs about the
// square of its marks. The pieces' joins are no line breaks of the text (`text()` and copies leave
// them out).
class BoundTextEdit : public QPlainTextEdit {
public:
    static constexpr int longestPiece = 4000;
    static constexpr int mostMarks = 100;

    BoundTextEdit(const QString &placeholder, int fewestLines, int mostLines, Binding<std::string> binding,
                  QWidget *parent = nullptr);

    void refresh();
    // The text as the model holds it.
    QString text() const;
    // The lines the field is tall enough to show at once.
    int shownLines() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    QMimeData *createMimeDataFromSelection() const override;
    void insertFromMimeData(const QMimeData *source) override;

private:
    class PieceLayout;

    // The text laid into the document in pieces, with the cursor at `at` (a place of the text).
    void fill(const QString &text, qsizetype at);
    void edited();
    QString textBetween(int from, int to) const;
    int heightFor(int lines) const;

    Binding<std::string> binding_;
    int fewestLines_;
    int mostLines_;
};

} // namespace Tavrin
