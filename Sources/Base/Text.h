#pragma once

// Unicode text helpers over ICU. Strings are UTF-8 throughout.

#include <string>
#include <string_view>
#include <vector>

namespace Base::Text {

// Removes leading and trailing characters with the Unicode White_Space property
// (U+200B and U+FEFF are not white space and stay).
std::string trimmed(std::string_view text);
bool isBlank(std::string_view text); // empty after trimming

// Full upper-case mapping in the root locale (ß -> SS, no Turkish rules).
std::string uppercased(std::string_view text);
std::string lowercased(std::string_view text);

// Case-insensitive (full case folding) containment; an empty needle is contained.
bool containsCaseInsensitive(std::string_view haystack, std::string_view needle);

bool isValidUtf8(std::string_view bytes);
// Replaces every ill-formed sequence with U+FFFD.
std::string repairedUtf8(std::string_view bytes);

// Number of grapheme clusters ("characters" as a user counts them).
std::size_t characterCount(std::string_view text);

// Whether `c` joins the character `previous` belongs to rather than starting one: a mark (spacing
// ones included), a joiner, or a Hangul vowel or final jamo after a jamo it combines with. The one
// rule for the marks stacked on one character: every view that caps them counts these.
bool continuesCharacter(char32_t c, char32_t previous);

// Splits at U+000A–000D, U+0085, U+2028 and U+2029 (CR LF counts as one break).
std::vector<std::string> lines(std::string_view text);

// Whole-string match of an ICU regular expression (ICU semantics: \s, \d are Unicode-aware).
// Throws `Base::Error` for an invalid pattern.
bool matchesRegex(std::string_view text, std::string_view pattern);

// Text for XML or HTML: "&", "<" and ">" become entities, and so does the double quote where the
// text stands between double quotes (an attribute's value).
enum class Quotes { kept, escaped };
std::string markupEscaped(std::string_view text, Quotes quotes = Quotes::kept);

// Text from outside the program (a document, a file or folder name, another application's name, a
// system error, the network) as one line of a view shows it: at most `limit` characters, then "…";
// a line break as "↵" (CR LF as one), a tab as "⇥", any other C0 control and DEL as an escape
// ("\x00"), other C1 controls left out (the window's fonts draw no Control Pictures: "␊" was an
// empty box); bidirectional marks, embeddings, overrides and isolates left out, so the text never
// turns the rest of its line around; ill-formed UTF-8 as U+FFFD; a character keeps at most 32 of
// the marks stacked on it. Only the start needed is read, so a text of any length costs the same.
inline constexpr std::size_t shownLimit = 300;
// A character that would break the line it stands on or turn it around: C0 and C1 controls, DEL,
// the line and paragraph separators, and bidirectional marks, embeddings, overrides and isolates.
// Every view and every printed line treats the same set as not to be written as it is.
bool breaksItsLine(char32_t c);
// A message in the program's own words around such texts, each of them already shown through
// `shownLine` where the message was made (a path in a document, a file's name, a system error).
inline constexpr std::size_t shownMessageLimit = 1000;
std::string shownLine(std::string_view text, std::size_t limit = shownLimit);

// The same line where both ends carry meaning (a path: where it starts and the folder's own name):
// a text over `limit` characters keeps its first and last `limit / 2` around "…". The start and the
// end are read, never the middle.
inline constexpr std::size_t shownPathLimit = 8192;
std::string shownLineKeepingEnds(std::string_view text, std::size_t limit = shownPathLimit);

// A user's note as a view shows it whole: its line breaks kept (each as "\n", CR LF as one), tabs
// kept, the other controls and the bidirectional formatting as `shownLine` shows them. Only a note
// so long that laying it out would hold the main thread is cut, after `limit` characters, with "…".
inline constexpr std::size_t shownNoteLimit = 5000;
std::string shownNote(std::string_view text, std::size_t limit = shownNoteLimit);
// `text` with a zero-width space wherever a run between two line-break opportunities would pass
// `longest` characters, so a view that wraps only at word boundaries can wrap it anywhere (a long
// path or link in a note would otherwise widen its page).
std::string wrappable(std::string_view text, std::size_t longest);

// The value of one ASCII hexadecimal digit (either case), or -1.
constexpr int hexDigitValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace Base::Text
