#pragma once

#include <vector>

class QWidget;

namespace Tavrin {

// Where the keyboard focus goes when a list's rows change under it: a row that held it and goes
// hands it to its neighbour (the first control of the next row that stays, else of the one before
// it, else `fallback`, the list's add button; a row that Tab reaches is its own first control; a
// selectable text is none), before the
// row is hidden, so it never runs down the window's chain to the top of the window. `before` and `after` are
// the list's rows in order. A column of scopes looks forward only (`Toward::next`): its `fallback`,
// all applications, is the row chosen once a chosen scope goes.
enum class Toward { nextOrPrevious, next };
void handOnRowFocus(const std::vector<QWidget *> &before, const std::vector<QWidget *> &after,
                    QWidget *fallback, Toward toward = Toward::nextOrPrevious);

} // namespace Tavrin
