#include "Tavrin/Settings/Kit/ShownText.h"

#include "Tavrin/Settings/Kit/KeptText.h"
#include "Tavrin/Shell/Localized.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace Tavrin {

namespace {

constexpr auto cutMark = u'…';

// The start of a note that its shown form holds, and whether the note goes on past it. The bound
// counts code points as `Base::Text::shownNote` does (CR LF as one), since it bounds the layout;
// the cut then steps back to the last character edge before it, unless the first character alone
// passes the bound (a character of a million marks), which is cut where the bound falls.
std::pair<QString, bool> keptOfNote(std::string_view text) {
    constexpr std::size_t limit = Base::Text::shownNoteLimit;
    // A character takes at most four bytes: this start holds more than the bound whenever the note does.
    const auto read = std::min(text.size(), 4 * limit + 4);
    QString start = keptText(text.substr(0, read));
    qsizetype at = 0;
    for (std::size_t count = 0; count < limit && at < start.size(); ++count) {
        if (start[at] == u'\r' && at + 1 < start.size() && start[at + 1] == u'\n')
            ++at;
        at += start[at].isHighSurrogate() && at + 1 < start.size() ? 2 : 1;
    }
    if (at == start.size() && read == text.size())
        return {start, false};
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, start);
    characters.setPosition(at);
    if (!characters.isAtBoundary()) {
        const auto edge = characters.toPreviousBoundary();
        if (edge > 0)
            at = edge;
    }
    start.truncate(at);
    return {start, true};
}

} // namespace

ShownText ShownText::line(std::string_view text, std::size_t limit) {
    return ShownText(keptText(Base::Text::shownLine(text, limit)));
}

ShownText ShownText::line(const QString &text, std::size_t limit) {
    // A character takes at most two UTF-16 units: this prefix holds more than the limit whenever
    // the text does.
    const auto enough = qsizetype(2 * limit + 2);
    return line(text.first(std::min(text.size(), enough)).toStdString(), limit);
}

ShownText ShownText::keepingEnds(const QString &text) {
    return ShownText(keptText(Base::Text::shownLineKeepingEnds(text.toStdString())));
}

ShownText ShownText::note(std::string_view text) {
    const auto [kept, cut] = keptOfNote(text);
    QString shown = keptText(Base::Text::shownNote(kept.toStdString()));
    if (cut)
        shown += cutMark;
    return ShownText(shown);
}

QString ShownText::noteShown(std::string_view text) {
    return keptOfNote(text).first;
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
