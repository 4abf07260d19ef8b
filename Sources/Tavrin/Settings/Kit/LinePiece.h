#pragma once

#include <QString>

namespace Tavrin {

// The piece of a one-line field's text that its line edit lays out: [from, shownEnd) drawn, and up
// to `to` the marks of a character beyond the `mostMarks` drawn, which are the piece's too.
struct LinePiece {
    static constexpr qsizetype longest = 1000;
    static constexpr int mostMarks = 100;

    qsizetype from = 0, shownEnd = 0, to = 0;

    // The piece of `text` to show around the place `at`: about `longest` units, cut between
    // characters, and ending after a character's `mostMarks`-th mark where it has more. Where `at`
    // is the end of such marks, the piece that ends there is chosen unless `after`, which chooses
    // the one that starts there.
    static LinePiece around(const QString &text, qsizetype at, bool after);
    // Whether `piece` costs more to lay out than a piece may: too long, or a character under more
    // marks than are drawn (typed or set whole into the piece in view).
    static bool overBounds(const QString &piece);
};

} // namespace Tavrin
