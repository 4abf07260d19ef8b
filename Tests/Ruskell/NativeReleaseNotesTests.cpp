#include "Ruskell/NativeReleaseNotes.h"

#include <gtest/gtest.h>

#include <sstream>

namespace Ruskell {
namespace {

// One line per run: its text, then its look in a few words ("21 bold", "12 mono", "→ address").
std::string describe(const NativeReleaseNotes &notes) {
    std::ostringstream out;
    for (const auto &run : notes.runs) {
        out << '[' << run.text << "] " << run.pointSize;
        if (run.bold)
            out << " bold";
        if (run.italic)
            out << " italic";
        if (run.monospaced)
            out << " mono";
        if (run.struckThrough)
            out << " struck";
        if (run.link)
            out << " -> " << *run.link;
        out << '\n';
    }
    return out.str();
}

struct NotesCase {
    const char *name;
    const char *markdown;
    const char *runs;

    friend void PrintTo(const NotesCase &c, std::ostream *out) { *out << c.name; }
};

const NotesCase notesCases[] = {
    {"HeaderThenParagraph", "# Title\n\nBody text.", "[Title] 21 bold\n[\n] 13\n[Body text.] 13\n"},
    {"HeaderLevels", "### Three\n###### Six", "[Three] 17 bold\n[\n] 13\n[Six] 11 bold\n"},
    {"BulletList", "- one\n- two", "[• one] 13\n[\n] 13\n[• two] 13\n"},
    {"OrderedListMarksEachItemOnce", "1. plain\n2. with **bold** middle",
     "[1. plain] 13\n[\n] 13\n[2. with ] 13\n[bold] 13 bold\n[ middle] 13\n"},
    {"OrderedListKeepsItsStart", "3. three\n4. four", "[3. three] 13\n[\n] 13\n[4. four] 13\n"},
    {"QuoteMarksItsFirstRunOnly", "> said *this*", "[│ said ] 13\n[this] 13 italic\n"},
    {"CodeInlineAndBlock", "use `tool`\n\n```\nline\n```",
     "[use ] 13\n[tool] 12 mono\n[\n] 13\n[line] 12 mono\n"},
    {"WebLinkKeepsItsAddress", "[site](https://example.com/a)", "[site] 13 -> https://example.com/a\n"},
    {"OtherSchemesAreNotLinks", "[run](file:///etc/passwd) [js](javascript:alert(1))",
     "[run] 13\n[ ] 13\n[js] 13\n"},
    {"RawHtmlIsDropped", "Before <script>alert(1)</script> after\n\n<div>block</div>\n\nEnd",
     "[Before ] 13\n[ after] 13\n[\n] 13\n[End] 13\n"},
    {"InlineStyleIsDropped", "a<style>p{}</style>b", "[a] 13\n[b] 13\n"},
    {"StrongEmphasis", "***both***", "[both] 13 bold italic\n"},
    {"StrikethroughIsStruckAndTheRestIsNot", "~~old~~ new **~~[gone](https://e.com)~~** [l](https://e.com/l)",
     "[old] 13 struck\n[ new ] 13\n[gone] 13 bold struck -> https://e.com\n[ ] 13\n[l] 13 -> "
     "https://e.com/l\n"},
    {"StrikethroughInsideCodeIsText", "`~~x~~`", "[~~x~~] 12 mono\n"},
    // Deeper than a reader follows (16 containers), the rest shows as it was written.
    {"QuotesNestedBeyondReadingAreText", ">>>>>>>>>>>>>>>>>>>> x", "[│ >>>> x] 13\n"},
    {"ListsNestedBeyondReadingAreText", "* * * * * * * * * * * y", "[• * * * y] 13\n"},
};

class ReleaseNotesCases : public testing::TestWithParam<NotesCase> {};

TEST_P(ReleaseNotesCases, RendersRuns) {
    EXPECT_EQ(describe(NativeReleaseNotes::render(GetParam().markdown)), GetParam().runs);
}

INSTANTIATE_TEST_SUITE_P(Markdown, ReleaseNotesCases, testing::ValuesIn(notesCases),
                         [](const auto &info) { return std::string(info.param.name); });

// The styled form carries each run's look and nothing of the text as markup: characters that
// would be markup are escaped, and a link survives only as an http(s) anchor.
TEST(ReleaseNotes, RichTextStylesEachRunAndEscapesTheText) {
    struct Case {
        const char *markdown;
        const char *richText;
    };
    for (const auto &c : std::vector<Case>{
             {"# New", R"(<span style="font-size:21pt;font-weight:bold">New</span>)"},
             {"- **a** *b* `c`", R"(<span style="font-size:13pt;font-weight:bold">• a</span>)"
                                 R"(<span style="font-size:13pt"> </span>)"
                                 R"(<span style="font-size:13pt;font-style:italic">b</span>)"
                                 R"(<span style="font-size:13pt"> </span>)"
                                 R"(<span style="font-size:12pt;font-family:monospace">c</span>)"},
             {"~~x~~ y", R"(<span style="font-size:13pt;text-decoration:line-through">x</span>)"
                         R"(<span style="font-size:13pt"> y</span>)"},
             {"1 &lt; 2 \"q\"\n\nx", R"(<span style="font-size:13pt">1 &lt; 2 &quot;q&quot;</span>)"
                                     R"(<span style="font-size:13pt"><br/></span>)"
                                     R"(<span style="font-size:13pt">x</span>)"},
             {"[s](https://e.com/?a=1&b=\"2\") [j](javascript:x)",
              R"(<a href="https://e.com/?a=1&amp;b=&quot;2&quot;"><span style="font-size:13pt">s</span></a>)"
              R"(<span style="font-size:13pt"> </span><span style="font-size:13pt">j</span>)"}}) {
        SCOPED_TRACE(c.markdown);
        EXPECT_EQ(NativeReleaseNotes::render(c.markdown).richText(), c.richText);
    }
}

// Eight kilobytes of Markdown can name one long address hundreds of times: the styled form keeps
// the whole runs that fit its bound, then a line that says the notes were cut.
TEST(ReleaseNotes, RichTextStaysWithinItsBoundAndSaysItWasCut) {
    const std::string note = R"(<br/><span style="font-size:13pt">cut</span>)";
    EXPECT_EQ(NativeReleaseNotes::render("a *b* c").richText(90, "cut"),
              R"(<span style="font-size:13pt">a </span>)" + note);
    std::string markdown = "[r]: https://tavrin.orvane.com/?" + std::string(3000, '&') + "\n\n";
    for (int i = 0; i < 900; ++i)
        markdown += "[x][r] ";
    const auto notes = NativeReleaseNotes::render(markdown);
    const std::string html = notes.richText(NativeReleaseNotes::richTextLimit, "cut");
    EXPECT_LE(html.size(), NativeReleaseNotes::richTextLimit);
    EXPECT_TRUE(html.ends_with(note));
    const std::string whole = notes.richText(1 << 30, "cut");
    EXPECT_GT(whole.size(), 10'000'000u);
    EXPECT_TRUE(whole.starts_with(html.substr(0, html.size() - note.size())));
    EXPECT_EQ(whole.find(note), std::string::npos);
}

// Room for the closing line is kept before any run is taken: wherever the bound falls among the
// runs, the runs that fit and the line together stay within it, from a bound that holds the line
// alone up to one past several runs.
TEST(ReleaseNotes, RichTextCutAnywhereStaysWithinItsBound) {
    const std::string line = "更新说明过长，仅显示开头部分。";
    const auto notes =
        NativeReleaseNotes::render("# 新版本\n\n- 第一项 **加粗** 文字\n- [链接](https://e.com/a) "
                                   "`code`\n\n> 引用 *斜体* ~~删除~~ 结尾");
    const std::size_t lineOnly = notes.richText(0, line).size();
    ASSERT_GT(notes.richText(1 << 30).size(), lineOnly + 400);
    std::vector<std::size_t> exceeded;
    for (std::size_t limit = lineOnly; limit <= lineOnly + 400; ++limit)
        if (notes.richText(limit, line).size() > limit)
            exceeded.push_back(limit);
    EXPECT_TRUE(exceeded.empty()) << exceeded.size() << " bounds exceeded, the first " << exceeded.front();
}

// Only the first bytes are read: never a character cut in two, and at a line end where one is near.
TEST(ReleaseNotes, OnlyABoundedShareIsRead) {
    struct Case {
        std::string markdown;
        std::size_t limit;
        std::string read;
    };
    for (const auto &c : std::vector<Case>{{"short", 16, "short"},
                                           {"ab\ncd\nef", 7, "ab\ncd"},
                                           {"abcdefgh\nij", 6, "abcdef"},
                                           {"a\u00e9", 2, "a"}}) {
        SCOPED_TRACE(c.markdown);
        EXPECT_EQ(NativeReleaseNotes::cut(c.markdown, c.limit), c.read);
    }
    std::string huge;
    for (int i = 0; i < 20'000; ++i)
        huge += "line\n\n";
    EXPECT_LE(NativeReleaseNotes::render(huge).plainText().size(), NativeReleaseNotes::markdownLimit);
}

TEST(ReleaseNotes, BlankNotesAreNotShown) {
    EXPECT_FALSE(NativeReleaseNotes::worthShowing(std::nullopt));
    EXPECT_FALSE(NativeReleaseNotes::worthShowing(""));
    EXPECT_FALSE(NativeReleaseNotes::worthShowing(" \n\t\r\n "));
    EXPECT_TRUE(NativeReleaseNotes::worthShowing("\n x"));
}

} // namespace
} // namespace Ruskell
