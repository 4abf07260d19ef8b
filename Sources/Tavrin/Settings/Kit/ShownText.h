#pragma once

#include "Base/Text.h"

#include <QString>

#include <string>
#include <string_view>

namespace Tavrin {

// Text from outside the program (a document, a file, another program, the system) as a view shows
// it. Only the rules that keep such text plain and within bounds make one: a line (on its line,
// bounded), a line that keeps both its ends (a path), a note (whole, with its lines), and the
// program's own words around such pieces. The kit's labels, pop-up items, button titles and
// tooltips take it, so a new door cannot show outside text raw without saying so here.
class ShownText {
public:
    ShownText() = default;

    // `Base::Text::shownLine`; of UTF-16 text only the prefix needed is converted.
    static ShownText line(std::string_view text, std::size_t limit = Base::Text::shownLimit);
    static ShownText line(const QString &text, std::size_t limit = Base::Text::shownLimit);
    static ShownText line(const char *text, std::size_t limit = Base::Text::shownLimit) {
        return line(std::string_view(text), limit);
    }
    // `Base::Text::shownLineKeepingEnds`: a path keeps where it starts and its folder's own name.
    static ShownText keepingEnds(const QString &text);
    // `Base::Text::shownNote`: whole with its line breaks. A note too long to lay out is cut at the
    // edge of a character, never inside one (a family of emoji joined by U+200D), then "…".
    static ShownText note(std::string_view text);
    // What of the stored note `note` shows: all of it, or its start up to the cut.
    static QString noteShown(std::string_view text);
    // A message in the program's words (looked up) around pieces already shown where it was made.
    static ShownText message(const std::string &message);
    // The program's own words, never data: a fixed text of the program, looked up by the caller.
    static ShownText own(const QString &words);
    // The program's own words with "%@" (or "%1") standing for `piece`.
    static ShownText around(const QString &words, const ShownText &piece);

    const QString &text() const { return text_; }
    bool isEmpty() const { return text_.isEmpty(); }
    // The program's own words before this text ("启用 " and a rule's name).
    ShownText after(const QString &words) const { return ShownText(words + text_); }

    bool operator==(const ShownText &) const = default;

private:
    explicit ShownText(QString text) : text_(std::move(text)) {}

    QString text_;
};

} // namespace Tavrin
