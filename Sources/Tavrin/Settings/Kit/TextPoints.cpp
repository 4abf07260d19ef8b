#include "Tavrin/Settings/Kit/TextPoints.h"

#include "Base/Text.h"

namespace Tavrin::TextPoints {

char32_t at(QStringView text, qsizetype at) {
    if (text[at].isHighSurrogate() && at + 1 < text.size() && text[at + 1].isLowSurrogate())
        return QChar::surrogateToUcs4(text[at], text[at + 1]);
    return text[at].unicode();
}

qsizetype width(QStringView text, qsizetype at) {
    return text[at].isHighSurrogate() && at + 1 < text.size() && text[at + 1].isLowSurrogate() ? 2 : 1;
}

namespace {

// The rule asked once for a run of the same pair: a character under a million of one mark is walked
// at the cost of its units, not of a million property look-ups.
bool stacks(char32_t point, char32_t before) {
    thread_local char32_t lastPoint = 0, lastBefore = 0;
    thread_local bool last = false, asked = false;
    if (!asked || point != lastPoint || before != lastBefore) {
        last = Base::Text::continuesCharacter(point, before);
        lastPoint = point;
        lastBefore = before;
        asked = true;
    }
    return last;
}

} // namespace

bool continuesCharacter(QStringView text, qsizetype at) {
    if (text[at].isLowSurrogate() && at > 0 && text[at - 1].isHighSurrogate())
        return true;
    // At the start, a mark still stacks (on a character before the text given).
    if (at == 0)
        return stacks(TextPoints::at(text, at), U'\0');
    const qsizetype before =
        at >= 2 && text[at - 1].isLowSurrogate() && text[at - 2].isHighSurrogate() ? at - 2 : at - 1;
    return stacks(TextPoints::at(text, at), TextPoints::at(text, before));
}

qsizetype characterStart(QStringView text, qsizetype at) {
    while (at > 0 && continuesCharacter(text, at)) {
        // Where the unit before is the same mark as this one and the one before it too, the place
        // before continues as this one does.
        const QChar mark = text[at];
        if (!mark.isSurrogate())
            while (at > 1 && text[at - 1] == mark && text[at - 2] == mark)
                --at;
        --at;
    }
    return at;
}

qsizetype nextCharacterStart(QStringView text, qsizetype at) {
    while (at < text.size() && continuesCharacter(text, at)) {
        const QChar mark = text[at];
        if (!mark.isSurrogate())
            while (at > 0 && at + 1 < text.size() && text[at - 1] == mark && text[at + 1] == mark)
                ++at;
        at += width(text, at);
    }
    return at;
}

} // namespace Tavrin::TextPoints
