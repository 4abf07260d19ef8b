#pragma once

#include <QString>
#include <QStringView>
#include <QTextFormat>

#include <vector>

class QTextBlock;
class QTextCursor;

namespace Tavrin {

// How a note's text lies in the paragraphs of its field's document (`BoundTextEdit`): a paragraph
// for each line break, remembering how the break was written, and a long paragraph or a character
// under many marks cut into pieces, whose joins are no part of the text. What changes with the
// rules of breaks and pieces changes here; the field's editing keeps to its own file.
namespace NoteParagraphs {

// The longest piece of a paragraph laid out on its own, and the most marks one character keeps in
// a piece (shaping one costs about the square of its marks).
constexpr int longestPiece = 4000;
constexpr int mostMarks = 100;

// The line breaks around a paragraph of the field where they are not plain line feeds: "" where a
// long paragraph goes on in another piece, or the break as written ("\r\n", "\r", U+2029), which
// the document itself keeps only as a paragraph break. Each break is held by both paragraphs it
// parts: a paragraph break taken out leaves one of the two paragraphs, the earlier one or (when it
// was empty) the later one, with that paragraph's own breaks, and the paragraphs beside it still
// hold the breaks it must take (`mendBreaks`).
constexpr int breakBefore = QTextFormat::UserProperty + 71;
constexpr int breakAfter = QTextFormat::UserProperty + 72;

// A place where text is cut into paragraphs of the field: a line break of `length` characters, or
// (length 0) a join of two pieces.
struct Cut {
    qsizetype at;
    qsizetype length;
};

// Whether `text` holds a line break of any kind.
bool holdsBreak(QStringView text);

// The cuts of `text` put into a paragraph that holds `used` characters already.
std::vector<Cut> cutsOf(QStringView text, qsizetype used);

// A paragraph of the field grown too long to lay out whole: longer than two pieces, or holding a
// character with more marks than one piece takes.
bool needsCutting(QStringView text);

// The break a paragraph holds on `side` (`breakBefore`, `breakAfter`): a line feed unless it
// remembers another.
QString breakOf(const QTextBlock &block, int side);
QString breakAfterOf(const QTextBlock &block);

// The paragraph's break on `side` made `written`, when it is not.
void mendBreak(const QTextBlock &block, int side, QStringView written);

// Whether the cursor stands at a join of two pieces: at the end of the piece before it, or at the
// start of the piece after it.
bool joinAfter(const QTextCursor &cursor);
bool joinBefore(const QTextCursor &cursor);

// Whether a move by words stops at the join after `block`, as it would in the whole paragraph: at
// the start of a word, after a space or punctuation.
bool wordStopsAtJoinAfter(const QTextBlock &block);

// A paragraph break written as `written` at the cursor: the new paragraph after the cursor takes
// the break that ended the old one.
void breakHere(QTextCursor &cursor, QStringView written);

// Inserts `text` at the cursor, a paragraph for each of its line breaks (remembering how it was
// written) and pieces of at most `longestPiece` characters.
void insertPieces(QTextCursor &cursor, QStringView text);

} // namespace NoteParagraphs

} // namespace Tavrin
