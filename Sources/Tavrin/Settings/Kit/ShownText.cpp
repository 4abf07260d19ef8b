#include "Tavrin/Settings/Kit/ShownText.h"

#include "Tavrin/Shell/Localized.h"

#include <algorithm>

namespace Tavrin {

ShownText ShownText::line(std::string_view text, std::size_t limit) {
    return ShownText(QString::fromStdString(Base::Text::shownLine(text, limit)));
}

ShownText ShownText::line(const QString &text, std::size_t limit) {
    // A character takes at most two UTF-16 units: this prefix holds more than the limit whenever
    // the text does.
    const auto enough = qsizetype(2 * limit + 2);
    return line(text.first(std::min(text.size(), enough)).toStdString(), limit);
}

ShownText ShownText::keepingEnds(const QString &text) {
    return ShownText(QString::fromStdString(Base::Text::shownLineKeepingEnds(text.toStdString())));
}

ShownText ShownText::note(std::string_view text) {
    return ShownText(QString::fromStdString(Base::Text::shownNote(text)));
}

ShownText ShownText::message(const std::string &message) {
    return line(localized(message), Base::Text::shownMessageLimit);
}

ShownText ShownText::own(const QString &words) {
    return ShownText(words);
}

ShownText ShownText::around(const QString &words, const ShownText &piece) {
    QString joined = words;
    if (joined.contains(QLatin1String("%@")))
        joined.replace(QLatin1String("%@"), piece.text());
    else
        joined = joined.arg(piece.text());
    return ShownText(joined);
}

} // namespace Tavrin
