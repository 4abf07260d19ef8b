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

bool continuesCharacter(QStringView text, qsizetype at) {
    if (text[at].isLowSurrogate() && at > 0 && text[at - 1].isHighSurrogate())
        return true;
    // At the start, a mark still stacks (on a character before the text given).
    if (at == 0)
        return Base::Text::continuesCharacter(TextPoints::at(text, at), U'\0');
    const qsizetype before =
        at >= 2 && text[at - 1].isLowSurrogate() && text[at - 2].isHighSurrogate() ? at - 2 : at - 1;
    return Base::Text::continuesCharacter(TextPoints::at(text, at), TextPoints::at(text, before));
}

} // namespace Tavrin::TextPoints
