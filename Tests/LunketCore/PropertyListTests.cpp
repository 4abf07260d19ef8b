/*
 * Checks the parser for old-style property lists from three sides: what a valid text yields, how
 * deep it may nest, and how malformed text is refused. Valid input becomes a tree of PropertyList
 * nodes, each with a kind and either a string or child values. Any refusal is a PropertyListError,
 * which for malformed text also carries the line of the fault.
 */
#include "LunketCore/PropertyList.h"

#include <gtest/gtest.h>

#include <string>

using LunketCore::PropertyList;
using LunketCore::PropertyListError;

TEST(PropertyList, ReadsTheOldStyleSyntax) {
    // The raw literal passes backslashes on to the parser, where \101 is octal for A and \U00e9 is
    // é. The comma after the dictionary is allowed and adds no fifth element.
    const auto list = PropertyList::parse(R"(
        // a comment
        ( plain-text_$+/:.0, "quoted \"text\"\n\101\U00e9", 'single',
          { key = value; "other key" = ( ); /* inline */ empty = {}; },
        ))");
    ASSERT_EQ(list.kind(), PropertyList::Kind::array);
    ASSERT_EQ(list.values().size(), 4u);
    EXPECT_EQ(list.values()[0].string(), "plain-text_$+/:.0");
    EXPECT_EQ(list.values()[1].string(), "quoted \"text\"\nAé");
    EXPECT_EQ(list.values()[2].string(), "single");
    const auto &dictionary = list.values()[3];
    ASSERT_EQ(dictionary.kind(), PropertyList::Kind::dictionary);
    // Keys keep the order in which they were written, and values() runs parallel to keys(), so
    // index 1 in both belongs to "other key".
    EXPECT_EQ(dictionary.keys(), (std::vector<std::string>{"key", "other key", "empty"}));
    EXPECT_EQ(dictionary.values()[0].string(), "value");
    EXPECT_EQ(dictionary.values()[1].kind(), PropertyList::Kind::array);
    EXPECT_EQ(dictionary.values()[2].kind(), PropertyList::Kind::dictionary);
}

TEST(PropertyList, NestingIsLimited) {
    // A depth of 3 gives ((())), arrays with nothing else inside.
    const auto nested = [](std::size_t depth) { return std::string(depth, '(') + std::string(depth, ')'); };
    EXPECT_NO_THROW(PropertyList::parse(nested(PropertyList::maxDepth)));
    EXPECT_THROW(PropertyList::parse(nested(PropertyList::maxDepth + 1)), PropertyListError);
    // Input this deep must end in an ordinary error and not in an exhausted stack.
    EXPECT_THROW(PropertyList::parse(std::string(5'000'000, '(')), PropertyListError);
}

TEST(PropertyList, MalformedTextIsAParseErrorWithItsLine) {
    struct Case {
        const char *text;
        std::size_t line;
    };
    const Case cases[] = {
        {"", 1},
        {"(a, b", 1},
        {"(a b)", 1},
        {"(a,\n,b)", 2},
        {"{ a = 1 }", 1},
        {"{ a 1; }", 1},
        {"{ a = 1; a = 2; }", 1},
        {"{ (a) = 1; }", 1},
        {"\"open", 1},
        {"(a) b", 1},
        {"(a)\n\n/* open", 3},
        {"<0fbd77>", 1},
        {"(\"\\U12\")", 1},
        {"(\"\\Ud800\")", 1},
        {"(\xff)", 1},
        {"(é)", 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        try {
            PropertyList::parse(c.text);
            // Reached only if nothing was thrown. It records the failure without leaving the loop,
            // so the remaining cases still run.
            ADD_FAILURE() << "parsed";
        } catch (const PropertyListError &error) {
            EXPECT_EQ(error.domain(), "NSCocoaErrorDomain");
            EXPECT_EQ(error.code(), 3840);
            EXPECT_EQ(error.line(), c.line);
            EXPECT_FALSE(error.reason().empty());
        }
    }
}
