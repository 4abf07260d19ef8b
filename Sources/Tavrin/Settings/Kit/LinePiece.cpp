/*
 * Chooses a bounded stretch of a long line to lay out, and tells when an edited stretch has
 * outgrown its bounds. `around` scans forward from a character start near the wanted place, and
 * starts again past any overlong run of marks that ends before it.
 */
#include "Tavrin/Settings/Kit/LinePiece.h"

#include "Tavrin/Settings/Kit/TextPoints.h"

#include <algorithm>

namespace Tavrin {

namespace {

using TextPoints::continuesCharacter;

qsizetype unitsAt(const QString &text, qsizetype at) {
    return TextPoints::width(text, at);
}

} // namespace

bool LinePiece::overBounds(const QString &piece) {
    // Twice the length is allowed so that typing can lengthen a piece: 2000 units pass, 2001 do
    // not.
    if (piece.size() > 2 * longest)
        return true;
    int marks = 0;
    for (qsizetype at = 0; at < piece.size(); at += unitsAt(piece, at))
        if (!continuesCharacter(piece, at))
            marks = 0;
        else if (++marks > mostMarks)
            return true;
    return false;
}

LinePiece LinePiece::around(const QString &text, qsizetype at, bool after) {
    const qsizetype size = text.size();
    // For 10000 units, `at` 5000 starts at 4500, while 9900 starts at 9000 to keep a full piece; a
    // text under 1000 starts at 0.
    const qsizetype start = std::max<qsizetype>(0, std::min(at - longest / 2, size - longest));
    qsizetype from = TextPoints::characterStart(text, start);
    // What lies between `from` and `start` continues one character: a character under a million
    // marks is walked once, not again to find where its marks end.
    qsizetype walked = start;
    while (true) {
        const qsizetype limit = std::min(size, std::max(from + longest, at + longest / 2));
        qsizetype end = from;
        int marks = 0;
        bool capped = false;
        while (end < limit) {
            if (!continuesCharacter(text, end))
                marks = 0;
            else if (++marks > mostMarks) {
                // `end` stands before the 101st mark, so exactly 100 are drawn.
                capped = true;
                break;
            }
            end += unitsAt(text, end);
        }
        if (capped) {
            qsizetype marksEnd = std::max(end, walked);
            // `walked` may fall between the halves of a surrogate pair, so step back to the whole
            // code point.
            if (marksEnd < size && text.at(marksEnd).isLowSurrogate())
                --marksEnd;
            marksEnd = TextPoints::nextCharacterStart(text, marksEnd);
            if (at < marksEnd || (at == marksEnd && !after))
                return {from, end, marksEnd};
            from = walked = marksEnd;
            continue;
        }
        end = std::min(end, size);
        while (end < size && end > from && continuesCharacter(text, end))
            --end;
        return {from, end, end};
    }
}

} // namespace Tavrin
