/*
 * Checks that a UUID survives the way between text, bytes and containers. Text is accepted in
 * either case but always written in uppercase, so equality, ordering and hashing work on the value
 * and not on its spelling.
 */
#include "Base/Uuid.h"

#include <gtest/gtest.h>

#include <set>
#include <unordered_set>

using Base::Uuid;

TEST(Uuid, ParsesOnlyThe36CharacterFormInAnyCase) {
    struct Case {
        std::string text;
        std::string expected; // "" = refused
    };
    const std::string upper = "E621E1F8-C36C-495A-93FC-0C247A3E6E5F";
    // Length alone is not enough: the row with its last hyphen moved to the end still has 36
    // characters and four hyphens, yet is refused.
    const Case cases[] = {
        {upper, upper},
        {"e621e1f8-c36c-495a-93fc-0c247a3e6e5f", upper},
        {"e621E1F8-c36c-495A-93fc-0C247a3e6e5f", upper},
        {"00000000-0000-0000-0000-000000000000", "00000000-0000-0000-0000-000000000000"},
        {"{E621E1F8-C36C-495A-93FC-0C247A3E6E5F}", ""},
        {"urn:uuid:E621E1F8-C36C-495A-93FC-0C247A3E6E5F", ""},
        {"E621E1F8C36C495A93FC0C247A3E6E5F", ""},
        {"E621E1F8-C36C-495A-93FC-0C247A3E6E5", ""},
        {"E621E1F8-C36C-495A-93FC-0C247A3E6E5FF", ""},
        {" E621E1F8-C36C-495A-93FC-0C247A3E6E5F", ""},
        {"E621E1F8-C36C-495A-93FC-0C247A3E6E5G", ""},
        {"E621E1F8-C36C-495A93FC-0C247A3E6E5F-", ""},
        {"E621E1F8+C36C-495A-93FC-0C247A3E6E5F", ""},
        {"", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const auto parsed = Uuid::parse(c.text);
        EXPECT_EQ(parsed ? parsed->string() : "", c.expected);
    }
}

TEST(Uuid, EqualityComparesValues) {
    const auto a = Uuid::parse("e621e1f8-c36c-495a-93fc-0c247a3e6e5f");
    const auto b = Uuid::parse("E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    ASSERT_TRUE(a && b);
    EXPECT_EQ(*a, *b);
    // Equal values must hash alike, or an unordered_set could keep both.
    EXPECT_EQ(std::hash<Uuid>{}(*a), std::hash<Uuid>{}(*b));
    EXPECT_NE(*a, Uuid());
    EXPECT_TRUE(Uuid().isNil());
    EXPECT_FALSE(a->isNil());
    // Bytes follow the order of the text: E6 is its first pair, 5F its last.
    EXPECT_EQ(a->bytes()[0], 0xE6);
    EXPECT_EQ(a->bytes()[15], 0x5F);
}

TEST(Uuid, RandomIsVersion4AndUnique) {
    std::set<Uuid> seen;
    std::unordered_set<Uuid> hashed;
    for (int i = 0; i < 1000; ++i) {
        const Uuid u = Uuid::random();
        // The high half of byte 6 is the version, and the top two bits of byte 8 are binary 10,
        // the standard variant.
        EXPECT_EQ(u.bytes()[6] >> 4, 4);
        EXPECT_EQ(u.bytes()[8] >> 6, 2);
        const std::string text = u.string();
        // Byte 6 opens the third group, at index 8 + 1 + 4 + 1 = 14.
        EXPECT_EQ(text[14], '4');
        EXPECT_EQ(Uuid::parse(text), u);
        seen.insert(u);
        hashed.insert(u);
    }
    EXPECT_EQ(seen.size(), 1000u);
    EXPECT_EQ(hashed.size(), 1000u);
}
