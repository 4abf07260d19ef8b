#pragma once

#include <QColor>

#include <initializer_list>

namespace Ombrisk {

// The usual legibility measure of two opaque colours: their relative luminances' ratio, 1 to 21.
double contrast(QColor a, QColor b);

// `ink` moved toward white over dark `grounds` (toward black over light ones) just enough to reach
// `least` against every one of them; an ink that already stands out of them all is kept.
QColor readable(QColor ink, std::initializer_list<QColor> grounds, double least);

} // namespace Ombrisk
