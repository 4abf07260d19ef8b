#pragma once

#include <QStringView>

#include <utility>

namespace Tavrin {

// Where the moves by words stop in a one-line field, found over its whole text by one walk from the
// caret, whatever the field lays out: the line edit's own rule (a word runs to a space or to one of
// the separators, a run of separators is a word of its own), so a field that shows a piece of a long
// text stops where a plain one stops. A walk costs the units it passes and asks no layout.
namespace WordStops {

// Back past the spaces before `at`, then to the start of the word before them.
qsizetype before(QStringView text, qsizetype at);
// On past the word at `at`, then past the spaces after it.
qsizetype after(QStringView text, qsizetype at);
// The word a double-click at `at` selects: from the start of the word `at` is in (or before, at its
// end) to its end, the spaces after it left out.
std::pair<qsizetype, qsizetype> around(QStringView text, qsizetype at);

} // namespace WordStops

} // namespace Tavrin
