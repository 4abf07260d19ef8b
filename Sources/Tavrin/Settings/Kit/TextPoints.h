#pragma once

#include <QStringView>

namespace Tavrin {

// A field's UTF-16 text read a code point at a time, for the one rule of what stacks on a character
// (`Base::Text::continuesCharacter`), which the fields use to cap the marks they lay out.
namespace TextPoints {

// The code point at `at` (a pair of surrogates as one, a lone half as itself) and its units.
char32_t at(QStringView text, qsizetype at);
qsizetype width(QStringView text, qsizetype at);
// Whether the code point at `at` joins the character before it: the low half of a pair, or a code
// point that stacks on the one before it (a mark, a joiner, a Hangul jamo that combines); at the
// start, a mark or a joiner.
bool continuesCharacter(QStringView text, qsizetype at);
// The start of the character `at` lies in, and the first place from `at` on that starts one: a run
// of one mark is passed over at the cost of comparing its units.
qsizetype characterStart(QStringView text, qsizetype at);
qsizetype nextCharacterStart(QStringView text, qsizetype at);

} // namespace TextPoints

} // namespace Tavrin
