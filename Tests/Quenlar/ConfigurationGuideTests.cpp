/*
 * Checks the guide texts: the exact set of keys, the generated lists of names, and the wording
 * around the joined overview. Each test reads the one shared table that fields() returns and
 * changes nothing, so the tests need no order. The lists are single strings of name=text entries,
 * which are cut apart before they are counted.
 */
#include "Quenlar/ConfigurationGuide.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

// Splits on a semicolon followed by a space and keeps everything else. "a=1; b=2" gives "a=1",
// then start moves to 5 and the rest, "b=2", is added after the loop. An empty text gives one
// empty entry, so front() and back() are valid on the result.
std::vector<std::string> entries(const std::string &text) {
    std::vector<std::string> result;
    std::size_t start = 0;
    for (auto end = text.find("; "); end != std::string::npos; end = text.find("; ", start)) {
        result.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    result.push_back(text.substr(start));
    return result;
}

} // namespace

TEST(ConfigurationGuide, HoldsExactlyTheNineteenTexts) {
    const auto &fields = Quenlar::ConfigurationGuide::fields();
    std::set<std::string> keys;
    for (const auto &[key, _] : fields)
        keys.insert(key);
    // Comparing whole sets makes a missing key and an extra one fail alike, so a new guide text
    // must be added here too.
    const std::set<std::string> expected{"$schema",
                                         "overview",
                                         "scope",
                                         "input",
                                         "keyboard",
                                         "keyboard.trigger",
                                         "actions",
                                         "shortcut",
                                         "modifiers",
                                         "keyCodes",
                                         "deleteWordExample",
                                         "trackpad",
                                         "mouseGestures",
                                         "sync",
                                         "keyboard.action",
                                         "trackpad.motion",
                                         "trackpad.action",
                                         "mouseGestures.pattern",
                                         "mouseGestures.action"};
    EXPECT_EQ(keys, expected);
    // Both calls must return the same object, not a rebuilt copy.
    EXPECT_EQ(&fields, &Quenlar::ConfigurationGuide::fields());
}

TEST(ConfigurationGuide, GeneratedListsFollowTheCatalogues) {
    const auto &fields = Quenlar::ConfigurationGuide::fields();
    const struct {
        const char *key;
        std::size_t count;
        const char *first;
        const char *last;
    } cases[] = {
        {"keyboard.action", 41, "back=后退", "hideDesktopFiles=隐藏桌面文件"},
        {"trackpad.motion", 12, "tap=轻点", "unassigned=自定义轨迹（待确认）"},
        {"mouseGestures.pattern", 16, "L=向左", "UR,DR=倒 V 形"},
    };
    for (const auto &testCase : cases) {
        const auto list = entries(fields.at(testCase.key));
        ASSERT_EQ(list.size(), testCase.count) << testCase.key;
        EXPECT_EQ(list.front(), testCase.first);
        EXPECT_EQ(list.back(), testCase.last);
        // An empty entry comes from a trailing or doubled separator, and a leading space from a
        // separator followed by a second space.
        for (const auto &entry : list)
            EXPECT_TRUE(!entry.empty() && entry.front() != ' ' && entry.find('=') != std::string::npos)
                << entry;
    }
    EXPECT_EQ(entries(fields.at("trackpad.motion"))[9], "leftTap=，左指轻点");
    EXPECT_EQ(fields.at("trackpad.action"), fields.at("keyboard.action"));
    EXPECT_EQ(fields.at("mouseGestures.action"), fields.at("keyboard.action"));
}

TEST(ConfigurationGuide, OverviewJoinsItsThreePieces) {
    const auto &overview = Quenlar::ConfigurationGuide::fields().at("overview");
    const std::string head =
        "Tavrin 塔芬配置。JSON，不支持注释。_guide 仅用于说明，不影响运行。schemaVersion 必须为 "
        "3（应用可读取并升级版本 1、2）。保留未修改字段，使用 UTF-8 原子替换保存；";
    const std::string tail = "，校验通过后立即应用。"; // the middle clause ends with the full-width comma
    EXPECT_EQ(overview.rfind(head, 0), 0u);
    // Stops the test if nothing lies between head and tail, which also keeps the subtraction below
    // from wrapping around.
    ASSERT_GT(overview.size(), head.size() + tail.size());
    EXPECT_EQ(overview.substr(overview.size() - tail.size()), tail);
}
