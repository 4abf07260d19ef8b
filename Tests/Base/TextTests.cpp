/*
 * Pins down the text helpers on UTF-8 strings: trimming, case, search, validation, counting,
 * splitting, regex, escaping and the forms shown to a user. Most tests run a table of inputs and
 * expected results, with the input traced so that a failure names its row. Lengths and limits are
 * counted in grapheme clusters, what a reader sees as one character, so a cut falls between
 * characters and not inside their bytes.
 */
#include "Base/Text.h"

#include "Base/Error.h"

#include <gtest/gtest.h>

using namespace Base::Text;

TEST(Text, TrimmedRemovesUnicodeWhiteSpaceOnly) {
    struct Case {
        std::string input, expected;
    };
    // The first rows trim to nothing; the later ones list white space beyond ASCII by its UTF-8
    // bytes. U+200B and U+FEFF look empty but are not white space, so they stay.
    const Case cases[] = {
        {"", ""},
        {"   ", ""},
        {" a b ", "a b"},
        {"\t\n\v\f\r a \r\n", "a"},
        {"\xC2\x85\xC2\xA0x\xE1\x9A\x80", "x"},                     // U+0085 U+00A0 … U+1680
        {"\xE2\x80\x80\xE2\x80\x8A\xE2\x80\xA8\xE2\x80\xA9y", "y"}, // U+2000 U+200A U+2028 U+2029
        {"\xE2\x80\xAF\xE2\x81\x9F\xE3\x80\x80z\xE3\x80\x80", "z"}, // U+202F U+205F U+3000
        {"\u200Ba\u200B", "\u200Ba\u200B"},                         // U+200B stays
        {"\uFEFFa", "\uFEFFa"},                                     // U+FEFF stays
        {" \xFF ", "\xFF"},                                         // ill-formed bytes are not white space
        {" 中文 ", "中文"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(trimmed(c.input), c.expected);
        // A text is blank exactly when trimming leaves nothing, so one expected value serves both
        // functions.
        EXPECT_EQ(isBlank(c.input), c.expected.empty());
    }
}

// Results must not depend on the user's language: a Turkish locale would turn "i" into "İ". The
// mapping may also lengthen a text, as "ß" becomes "SS".
TEST(Text, CaseMappingUsesTheRootLocale) {
    EXPECT_EQ(uppercased("straße"), "STRASSE");
    EXPECT_EQ(uppercased("istanbul"), "ISTANBUL"); // no Turkish dotted İ
    EXPECT_EQ(uppercased("ǆ"), "Ǆ");
    EXPECT_EQ(uppercased("q"), "Q");
    EXPECT_EQ(uppercased("¥"), "¥");
    EXPECT_EQ(uppercased("中"), "中");
    EXPECT_EQ(lowercased("ISTANBUL"), "istanbul"); // no dotless ı
    EXPECT_EQ(lowercased("ÀB"), "àb");
    EXPECT_EQ(lowercased("APP"), "app");
}

TEST(Text, ContainsCaseInsensitive) {
    struct Case {
        std::string haystack, needle;
        bool expected;
    };
    // Matching needs case folding, not a letter-by-letter lowercase: "ß" equals "ss", and the
    // final "ς" of the Greek needle equals the last "Σ" of the haystack. An empty needle is found
    // in any row's haystack, even an empty one.
    const Case cases[] = {
        {"Safari", "", true},
        {"", "", true},
        {"", "a", false},
        {"Safari", "FAR", true},
        {"Safari", "fx", false},
        {"STRASSE", "straße", true},
        {"Straße", "SS", true},
        {"ΣΊΣΥΦΟΣ", "σίσυφος", true},
        {"微信 WeChat", "wechat", true},
        {"微信", "信", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.haystack + " / " + c.needle);
        EXPECT_EQ(containsCaseInsensitive(c.haystack, c.needle), c.expected);
    }
}

TEST(Text, Utf8ValidationAndRepair) {
    struct Case {
        std::string bytes;
        bool valid;
        std::string repaired;
    };
    const std::string fffd = "\xEF\xBF\xBD";
    // The number of U+FFFD follows how far a sequence was well-formed. E4 B8 begins a valid
    // three-byte character, so both bytes become one replacement; after E0 the byte 80 is not
    // allowed, so E0 80 AF becomes three. The NUL row passes its length, since a plain literal
    // would end at the NUL, and "b" is joined separately because "\xC3b" would be read as one
    // longer hex escape.
    const Case cases[] = {
        {"", true, ""},
        {"abc", true, "abc"},
        {"é中😀", true, "é中😀"},
        {"\xF4\x8F\xBF\xBF", true, "\xF4\x8F\xBF\xBF"}, // U+10FFFF
        {"\xEF\xBF\xBF", true, "\xEF\xBF\xBF"},         // U+FFFF (a noncharacter, still well-formed)
        {std::string("a\0b", 3), true, std::string("a\0b", 3)},
        {"\xC3", false, fffd}, // truncated
        {"a\xC3" + std::string("b"), false, "a" + fffd + "b"},
        {"\xC0\xAF", false, fffd + fffd},                       // overlong "/"
        {"\xE0\x80\xAF", false, fffd + fffd + fffd},            // overlong
        {"\xED\xA0\x80", false, fffd + fffd + fffd},            // surrogate U+D800
        {"\xF4\x90\x80\x80", false, fffd + fffd + fffd + fffd}, // above U+10FFFF
        {"\xF5\x80", false, fffd + fffd},
        {"\xFF", false, fffd},
        {"\x80", false, fffd},
        {"\xE4\xB8", false, fffd}, // one maximal subpart, one U+FFFD
        {"\xF0\x9F\x98", false, fffd},
        {"\xF0\x9F\x98" + std::string("a"), false, fffd + "a"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        EXPECT_EQ(isValidUtf8(c.bytes), c.valid);
        EXPECT_EQ(repairedUtf8(c.bytes), c.repaired);
        // Whatever the input, the repaired text must itself pass validation.
        EXPECT_TRUE(isValidUtf8(repairedUtf8(c.bytes)));
    }
}

TEST(Text, CharacterCountCountsGraphemeClusters) {
    struct Case {
        std::string text;
        std::size_t count;
    };
    // Several code points can make one character: the family is three faces with two joiners and
    // counts 1, and four regional indicators pair up into 2 flags. A carriage return with its line
    // feed is also one.
    const Case cases[] = {
        {"", 0},
        {"abc", 3},
        {"中文", 2},
        {"e\xCC\x81", 1},          // e + combining acute
        {"👍🏽", 1},           // emoji + skin tone
        {"👨‍👩‍👧", 1}, // ZWJ family
        {"🇨🇳🇯🇵", 2},               // two flags
        {"\r\n", 1},
        {"⌨︎", 1}, // U+2328 U+FE0E
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(characterCount(c.text), c.count);
    }
}

TEST(Text, LinesSplitAtEveryLineBreak) {
    using Lines = std::vector<std::string>;
    struct Case {
        std::string text;
        Lines expected;
    };
    // A text with n breaks gives n + 1 lines, so "" is one empty line and "a\n" ends with an empty
    // one. Only "\r\n" in that order is a single break; "\n\r" is two, with an empty line between
    // them.
    const Case cases[] = {
        {"", {""}},
        {"a", {"a"}},
        {"a\nb", {"a", "b"}},
        {"a\n", {"a", ""}},
        {"a\r\nb", {"a", "b"}},
        {"a\n\rb", {"a", "", "b"}},
        {"a\r\rb", {"a", "", "b"}},
        {"a\r\n\r\nb", {"a", "", "b"}},
        {"a\vb\fc\rd", {"a", "b", "c", "d"}},
        {"a\u0085b\u2028c\u2029d", {"a", "b", "c", "d"}},
        {" x \t", {" x \t"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        EXPECT_EQ(lines(c.text), c.expected);
    }
}

TEST(Text, MatchesRegexWholeStringWithIcuSemantics) {
    struct Case {
        std::string text, pattern;
        bool expected;
    };
    // The pattern must cover the whole text even without anchors, so one trailing space or leading
    // letter makes it fail; writing ^ and $ changes nothing.
    const Case cases[] = {
        {"Key 105", R"(Key\s+\d+)", true},
        {"Key ١٠٥", R"(Key\s+\d+)", true},      // Arabic-Indic digits are \d
        {"Key\u3000105", R"(Key\s+\d+)", true}, // U+3000 is \s
        {"key 105", R"(Key\s+\d+)", false},     // case-sensitive
        {"Key 105 ", R"(Key\s+\d+)", false},    // whole string
        {"xKey 105", R"(Key\s+\d+)", false},
        {"Key 105", R"(^Key\s+\d+$)", true},
        {"0x1F  UserKeyMapping  (x)", R"(^\s*(?:0[xX])?[0-9a-fA-F]+\s+UserKeyMapping\s+(.+)$)", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text + " ~ " + c.pattern);
        EXPECT_EQ(matchesRegex(c.text, c.pattern), c.expected);
    }
    // A malformed pattern is an error, not a mismatch, so a caller cannot mistake it for false.
    EXPECT_THROW(matchesRegex("a", "("), Base::Error);
}

TEST(Text, MarkupEscapedTurnsMarkupCharactersIntoEntities) {
    struct Case {
        std::string text;
        Quotes quotes;
        std::string expected;
    };
    // Text is taken as raw, never as already escaped: the ampersand in "&amp;" is escaped again,
    // so a reader sees what was written. Calling this twice therefore escapes twice.
    const Case cases[] = {
        {"a < b && c > d", Quotes::kept, "a &lt; b &amp;&amp; c &gt; d"},
        {"say \"hi\"", Quotes::kept, "say \"hi\""},
        {"say \"hi\"", Quotes::escaped, "say &quot;hi&quot;"},
        {"&amp; 塔芬\n", Quotes::escaped, "&amp;amp; 塔芬\n"}, // escaped again, UTF-8 and breaks kept
        {"", Quotes::escaped, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(markupEscaped(c.text, c.quotes), c.expected);
    }
}

TEST(Text, ShownLineKeepsTextOnItsLineAndBounded) {
    using namespace std::string_literals;
    struct Case {
        std::string text;
        std::string expected;
    };
    const std::string limit(shownLimit, 'k');
    // A line break of any kind becomes one arrow, "\r\n" included, while a NUL or escape is
    // spelled out and U+009B disappears. A text of exactly the limit is whole; one character more
    // and the ellipsis is added after the limit, so the result may hold limit + 1 characters. In
    // the last row the first face fills the last free place and the second is cut.
    const Case cases[] = {
        {"<b>规则</b><img src=\"/tmp/fifo\">", "<b>规则</b><img src=\"/tmp/fifo\">"}, // markup is text
        // Pictures and escapes the window's fonts draw (they have no Control Pictures).
        {"导入失败\n导入成功", "导入失败↵导入成功"},
        {"a\r\nb\rc\td\x7f"s, "a↵b↵c⇥d\\x7F"},
        {"nul\0tail\x1b"s, "nul\\x00tail\\x1B"},
        {"x\u2028y\u2029z\u0085", "x↵y↵z↵"},
        // Overrides, embeddings, isolates and marks never turn the line around.
        {"abc\u202Efed\u202C \u2066i\u2069 \u200E\u200F\u061C\u202A\u202B\u202D\u2067\u2068", "abcfed i "},
        {"\xC2\x9B"
         "c1",
         "c1"},
        {"bad \xFF\xC3 end", "bad \uFFFD\uFFFD end"},
        {limit, limit},
        {limit + "k", limit + "…"},
        {std::string(1'000'000, 'k'), limit + "…"},
        {std::string(shownLimit - 1, 'k') + "😀😀", std::string(shownLimit - 1, 'k') + "😀…"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.substr(0, 40));
        EXPECT_EQ(shownLine(c.text), c.expected);
    }
    EXPECT_EQ(shownLine("塔芬塔芬", 2), "塔芬…");
    // A text of four-byte characters is cut at the limit too, not at a byte count.
    std::string faces;
    // Each face takes four bytes, so the first 4 * shownLimit bytes are exactly shownLimit
    // characters.
    for (int i = 0; i < 1000; ++i)
        faces += "😀";
    EXPECT_EQ(shownLine(faces), faces.substr(0, 4 * shownLimit) + "…");
}

// A note keeps its lines (and is cut only far beyond any paragraph); a path keeps both its ends.
TEST(Text, ShownNoteKeepsItsLinesAndAPathItsEnds) {
    using namespace std::string_literals;
    // Breaks of different kinds all become "\n" and the tab stays, but the override is dropped and
    // the NUL is spelled out.
    EXPECT_EQ(shownNote("第一行：用途\r\n第二行\u2028条件\t\u202Eend\0"s),
              "第一行：用途\n第二行\n条件\tend\\x00");
    std::string stacked = "e";
    for (int i = 0; i < 100'000; ++i)
        stacked += "\u0301";
    const auto marks = shownNote(stacked);
    EXPECT_EQ(characterCount(marks), 2u) << "e with its marks, then the ellipsis";
    // One byte for "e", 32 accents of two bytes each and three bytes for the ellipsis: 68 in all.
    // A limit on characters alone would let all 100,000 accents through, since they make one
    // character.
    EXPECT_EQ(marks.size(), 1 + 32 * 2 + std::string("…").size());
    const std::string paragraph(shownNoteLimit, 'p');
    EXPECT_EQ(shownNote(paragraph), paragraph);
    // Every character keeps its own marks: a count carried from one to the next would strip the
    // later ones of theirs.
    const auto times = [](const std::string &piece, int n) {
        std::string all;
        for (int i = 0; i < n; ++i)
            all += piece;
        return all;
    };
    // Each piece has few marks, but together they pass 32: "e" with two marks, 30 times over,
    // carries 60.
    for (const std::string &written :
         {times("e\u0301", 40), times("ที่", 40), times("e\u0301\u0323", 30), times("𑀓\U00011000", 40),
          times("가\u11A8", 40), times("𝒜\U0001D167", 40)}) {
        SCOPED_TRACE(written.substr(0, 12));
        EXPECT_EQ(shownNote(written), written);
    }
    // Spacing marks, Hangul jamo and marks beyond the first plane are kept to 32 on one character
    // too: one character of thousands of them was as wide as they are.
    for (const std::string &mark : {std::string("\u093E"), std::string("\u1161"), std::string("\U0001D167"),
                                    std::string("\U00011000")}) {
        // U+1161 is a Hangul vowel and joins only a Hangul character before it, so it needs a
        // leading consonant as its base; the other marks attach to "क".
        const std::string base = mark == "\u1161" ? "\u1100" : "क";
        const std::string written = base + times(mark, 100) + "末";
        SCOPED_TRACE(written.substr(0, 12));
        // Marks beyond the 32nd vanish without an ellipsis, and the character after them survives.
        EXPECT_EQ(shownNote(written), base + times(mark, 32) + "末");
    }
    EXPECT_EQ(shownNote(paragraph + "pp"), paragraph + "…");
    EXPECT_EQ(shownNote(std::string(1'000'000, 'p')), paragraph + "…");

    // 9 + 1236 + 14 = 1259 characters, so the path limit must be at least that.
    const std::string path = "/Users/a/" + std::string(1236, 'd') + "/tavrin-config";
    EXPECT_EQ(shownLineKeepingEnds(path), path) << "a path of any real length is whole";
    EXPECT_EQ(shownLineKeepingEnds("/a\n/b\u202E", 10), "/a↵/b");
    // The limit is split between both ends: of 14 characters the first 4 and last 4 stay, and the
    // ellipsis comes on top, giving 9.
    EXPECT_EQ(shownLineKeepingEnds("塔芬0123456789末尾", 8), "塔芬01…89末尾");
    std::string huge = "/start" + std::string(1'000'000, 'm') + "/末";
    const auto shown = shownLineKeepingEnds(huge);
    EXPECT_TRUE(shown.starts_with("/start") && shown.ends_with("m/末")) << shown.substr(0, 40);
    EXPECT_EQ(characterCount(shown), shownPathLimit + 1);
}

TEST(Text, WrappableBreaksOnlyRunsLongerThanAskedAndNeverACharacter) {
    EXPECT_EQ(wrappable("short words stay 中文也不变", 6), "short words stay 中文也不变");
    // Fourteen letters become 6 + 6 + 2, parted by U+200B, which is invisible but allows a line to
    // break there. Spaces end a run, so ordinary words are untouched.
    EXPECT_EQ(wrappable("abcdefghijklmn", 6), "abcdef\u200Bghijkl\u200Bmn");
    // An "e" with its accent counts as one, so the break comes after two such pairs and never
    // between a letter and its mark.
    EXPECT_EQ(wrappable("e\u0301e\u0301e\u0301", 2), "e\u0301e\u0301\u200Be\u0301");
    EXPECT_EQ(wrappable("", 4), "");
}
