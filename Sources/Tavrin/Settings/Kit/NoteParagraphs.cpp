#include "Tavrin/Settings/Kit/NoteParagraphs.h"

#include "Tavrin/Settings/Kit/TextPoints.h"

#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextCursor>

#include <algorithm>

namespace Tavrin::NoteParagraphs {

namespace {

// The length of the line break that starts at `at`, 0 where none does. These are the characters
// the document turns into a paragraph break on insertion.
qsizetype breakAt(QStringView text, qsizetype at) {
    switch (text[at].unicode()) {
    case u'\r':
        return at + 1 < text.size() && text[at + 1] == u'\n' ? 2 : 1;
    case u'\n':
    case QChar::ParagraphSeparator:
    case 0xfdd0:
    case 0xfdd1:
        return 1;
    default:
        return 0;
    }
}

// Where a piece that has reached its longest at `limit` ends: after the last space close before it,
// so that the join falls between words as a wrap would; else between two characters as a person
// sees them (a letter with its marks, a pair of surrogates), close before or else after the limit;
// only inside a character with more marks than that, between two of its code points.
qsizetype pieceEnd(QStringView text, qsizetype begin, qsizetype limit) {
    constexpr qsizetype near = 200;
    const qsizetype from = std::max(begin, limit - near);
    for (qsizetype at = limit; at > from; --at)
        if (text[at - 1].isSpace())
            return at;
    const qsizetype to = std::min(text.size(), limit + near);
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, text.constData() + from, to - from);
    characters.setPosition(limit - from);
    if (characters.isAtBoundary())
        return limit;
    if (const qsizetype before = characters.toPreviousBoundary(); before > 0)
        return from + before;
    characters.setPosition(limit - from);
    if (const qsizetype after = characters.toNextBoundary();
        after > 0 && (from + after < to || to == text.size()))
        return from + after;
    return text[limit].isLowSurrogate() ? limit + 1 : limit;
}

void setBreak(QTextBlockFormat &format, int side, QStringView written) {
    if (written == u"\n")
        format.clearProperty(side);
    else
        format.setProperty(side, written.toString());
}

} // namespace

bool holdsBreak(QStringView text) {
    for (qsizetype at = 0; at < text.size(); ++at)
        if (breakAt(text, at))
            return true;
    return false;
}

// The cuts of `text` put into a paragraph that holds `used` characters already.
std::vector<Cut> cutsOf(QStringView text, qsizetype used) {
    std::vector<Cut> cuts;
    qsizetype begin = 0;
    qsizetype marks = 0;
    for (qsizetype at = 0; at < text.size();) {
        if (const qsizetype length = breakAt(text, at)) {
            cuts.push_back({at, length});
            begin = at += length;
            used = marks = 0;
            continue;
        }
        marks = TextPoints::continuesCharacter(text, at) ? marks + 1 : 0;
        if (marks > mostMarks && at > begin) {
            cuts.push_back({at, 0});
            begin = at;
            used = 0;
            marks = 1;
        } else if (used + (at - begin) >= longestPiece && at > begin) {
            at = pieceEnd(text, begin, at);
            if (at < text.size())
                cuts.push_back({at, 0});
            begin = at;
            used = marks = 0;
            continue;
        }
        at += TextPoints::width(text, at);
    }
    return cuts;
}

// A paragraph of the field grown too long to lay out whole: longer than two pieces, or holding a
// character with more marks than one piece takes.
bool needsCutting(QStringView text) {
    if (text.size() > 2 * longestPiece)
        return true;
    qsizetype marks = 0;
    for (qsizetype at = 0; at < text.size(); at += TextPoints::width(text, at)) {
        marks = TextPoints::continuesCharacter(text, at) ? marks + 1 : 0;
        if (marks > mostMarks)
            return true;
    }
    return false;
}

QString breakOf(const QTextBlock &block, int side) {
    const QVariant held = block.blockFormat().property(side);
    return held.isValid() ? held.toString() : QStringLiteral("\n");
}

QString breakAfterOf(const QTextBlock &block) {
    return breakOf(block, breakAfter);
}

// The paragraph's break on `side` made `written`, when it is not.
void mendBreak(const QTextBlock &block, int side, QStringView written) {
    if (breakOf(block, side) == written)
        return;
    QTextBlockFormat format = block.blockFormat();
    setBreak(format, side, written);
    QTextCursor(block).setBlockFormat(format);
}

bool joinAfter(const QTextCursor &cursor) {
    return cursor.atBlockEnd() && cursor.block().next().isValid() && breakAfterOf(cursor.block()).isEmpty();
}

bool joinBefore(const QTextCursor &cursor) {
    return cursor.atBlockStart() && cursor.block().previous().isValid() &&
           breakAfterOf(cursor.block().previous()).isEmpty();
}

// Whether a move by words stops at the join after `block`, as it would in the whole paragraph: at
// the start of a word, after a space or punctuation.
bool wordStopsAtJoinAfter(const QTextBlock &block) {
    const QString before = block.text(), after = block.next().text();
    if (before.isEmpty() || after.isEmpty())
        return true;
    const auto punctuation = [](QChar c) { return c.isPunct() || c.isSymbol(); };
    const QChar last = before.back(), first = after.front();
    return !first.isSpace() && (last.isSpace() || punctuation(last) != punctuation(first));
}

// A paragraph break written as `written` at the cursor: the new paragraph after the cursor takes
// the break that ended the old one.
void breakHere(QTextCursor &cursor, QStringView written) {
    const QTextBlockFormat format = cursor.blockFormat();
    QTextBlockFormat later = format;
    setBreak(later, breakBefore, written);
    cursor.insertBlock(later);
    QTextBlockFormat ended = format;
    setBreak(ended, breakAfter, written);
    if (ended != format)
        QTextCursor(cursor.block().previous()).setBlockFormat(ended);
}

// Inserts `text` at the cursor, a paragraph for each of its line breaks (remembering how it was
// written) and pieces of at most `longestPiece` characters.
void insertPieces(QTextCursor &cursor, QStringView text) {
    qsizetype from = 0;
    for (const Cut &cut : cutsOf(text, cursor.block().length() - 1)) {
        if (cut.at > from)
            cursor.insertText(text.mid(from, cut.at - from).toString());
        breakHere(cursor, text.mid(cut.at, cut.length));
        from = cut.at + cut.length;
    }
    if (from < text.size())
        cursor.insertText(text.mid(from).toString());
}

} // namespace Tavrin::NoteParagraphs
