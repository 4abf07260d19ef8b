#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace Ruskell {

// One stretch of rendered release notes with the same look. Sizes are points of the system font;
// the view maps them to its own fonts.
struct ReleaseNotesRun {
    std::string text;
    double pointSize = 13;
    bool bold = false;
    bool italic = false;
    bool monospaced = false;
    bool struckThrough = false;
    // Only http and https addresses are kept: a link of any other scheme shows as plain text.
    std::optional<std::string> link;

    friend bool operator==(const ReleaseNotesRun &, const ReleaseNotesRun &) = default;
};

// Release notes in Markdown (CommonMark with strikethrough) turned into runs of styled text. Blocks are
// separated by one line feed; list items carry "• " or "n. ", quotes "│ ", before their first run only. Raw
// HTML is dropped, so a manifest cannot put markup or script into the alert. The work is bounded whatever the
// manifest holds: only the first `markdownLimit` bytes are read, and quotes and lists nested deeper than
// `maximumNesting` show as the text they were written as.
struct NativeReleaseNotes {
    static constexpr std::size_t markdownLimit = 8 * 1024;
    static constexpr int maximumNesting = 16;
    // What the styled form may take of a message to the desktop (its frames are at most 1 MiB): 8 KiB
    // of Markdown can still name one long link address hundreds of times.
    static constexpr std::size_t richTextLimit = 256 * 1024;

    std::vector<ReleaseNotesRun> runs;

    static NativeReleaseNotes render(const std::string &markdown);
    // The first `limit` bytes at most, never inside a character, at a line end where one is near.
    static std::string cut(const std::string &markdown, std::size_t limit = markdownLimit);
    // Absent notes and notes of white space and line ends only are not shown at all.
    static bool worthShowing(const std::optional<std::string> &markdown);

    std::string plainText() const;
    // The runs as Qt rich text: every text escaped, each run one styled span (a link an anchor),
    // line feeds as breaks. Nothing of the Markdown's own markup reaches it. At most `limit` bytes:
    // the runs that fit, whole, then `cutNote` on a line of its own.
    std::string richText(std::size_t limit = richTextLimit, const std::string &cutNote = {}) const;
};

} // namespace Ruskell
