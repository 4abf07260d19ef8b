#include "SettingsWindow.h"

#include "Base/Files.h"
#include "SimDesktop/Fixtures/FixtureIdentifiers.h"
#include "Support/WaitFor.h"
#include "SystemValues/KeyCodes.h"

#include <QColor>

#include <gtest/gtest.h>

namespace {

using Json = nlohmann::json;
using TestSupport::programTimeout;
using TestSupport::waitFor;
namespace KeyCode = SystemValues::KeyCode;

// Where things stand in the window at 1140 × 820 (content points): the keyboard page's "添加映射",
// the global scope row, and in the rule sheet the two recorders and "保存规则".
constexpr QPoint keyboardRow(76, 172);
constexpr QPoint mouseRow(76, 225);
constexpr QPoint addMapping(1061, 735);
constexpr QPoint globalScopeRow(100, 372);
constexpr QPoint sourceRecorder(433, 220);
constexpr QPoint targetRecorder(706, 220);
constexpr QPoint saveRule(774, 677);
constexpr QPoint insideCard(700, 300);
constexpr QPoint canvas(236, 300);

constexpr const char *ruleName = "按一次 ⌃⌥H → 发送 ←";

class KeyboardPageE2E : public SettingsWindow {
protected:
    // The keyboard rule of "tavrin.json" with that name, or null.
    Json storedRule(const std::string &name) {
        Json pending = Json::array();
        try {
            pending.push_back(Json::parse(Base::Files::readAll(dataFolder() / "tavrin.json")));
        } catch (const std::exception &) {
            return nullptr;
        }
        while (!pending.empty()) {
            const Json node = pending.back();
            pending.erase(pending.end() - 1);
            if (node.is_object() && node.value("name", Json()) == name && node.contains("source"))
                return node;
            if (node.is_structured())
                for (const auto &child : node)
                    pending.push_back(child);
        }
        return nullptr;
    }
    Json fixtureKeyDowns() {
        Json downs = Json::array();
        for (const auto &e : fixtureState().value("events", Json::array()))
            if (e.value("type", 0) == 10)
                downs.push_back(e.value("key", 0));
        return downs;
    }
    // The control's shown value once it reads `text`, or once it no longer does (`reads` false).
    bool valueOf(const std::string &identifier, const std::string &text, bool reads = true) {
        return waitFor([&] { return (controls().value(identifier) == text) == reads; }, programTimeout);
    }
    static constexpr const char *recording = "请按快捷键 · Esc 取消";
};

// A global rule recorded on the simulated keyboard (⌃⌥H, sent as ←): the recorders take the keys
// from the keyboard tap (the arrow layer's ⌃H does not fire), the rule is written to "tavrin.json"
// and works at once in the input fixture; the sidebar counts it.
TEST_F(KeyboardPageE2E, ARecordedGlobalRuleIsSavedAndWorksAtOnce) {
    startProgram();
    ASSERT_TRUE(waitFor([&] { return enabledTapPointsOf(program).count(hidTap) >= 1; }, programTimeout));
    ASSERT_TRUE(controls().waitFor("keyboard.addRule", programTimeout));
    const QImage before = capture("keyboard-before");
    clickAt(addMapping);
    ASSERT_TRUE(valueOf("keyboardRule.title", "新建快捷键"));
    clickAt(sourceRecorder);
    ASSERT_TRUE(valueOf("keyboardRule.source", recording));
    pressWith({KeyCode::Control, KeyCode::Option}, KeyCode::H);
    ASSERT_TRUE(valueOf("keyboardRule.source", recording, false));
    clickAt(targetRecorder);
    ASSERT_TRUE(valueOf("keyboardRule.target", recording));
    pressWith({}, KeyCode::LeftArrow);
    ASSERT_TRUE(valueOf("keyboardRule.target", recording, false));
    capture("keyboard-editor");
    clickAt(saveRule);
    ASSERT_TRUE(waitFor([&] { return !storedRule(ruleName).is_null(); }, programTimeout))
        << Base::Files::readAll(dataFolder() / "tavrin.json");
    const Json rule = storedRule(ruleName);
    EXPECT_EQ(rule.value("enabled", false), true);
    EXPECT_FALSE(rule.contains("bundleID"));
    EXPECT_EQ(rule["source"].value("keyCode", 0), KeyCode::H);
    EXPECT_EQ(rule["source"].value("modifiers", 0), 0x40000 | 0x80000);
    EXPECT_EQ(rule["target"].value("keyCode", 0), KeyCode::LeftArrow);
    // The global row's count went up by one: its digits change once the sheet has gone.
    const QRect count(globalScopeRow + QPoint(60, -10), QSize(40, 20));
    const QImage after = capture("keyboard-after", [&](const QImage &image) {
        return !controls().find("keyboardRule.title") && image.copy(count) != before.copy(count);
    });
    EXPECT_NE(before.copy(count), after.copy(count));

    auto &fixture = start(root() / std::string(SimDesktopFixtures::inputFixtureExecutable),
                          {fixtureOutput.path().string()});
    fixturePid = fixture.pid();
    ASSERT_TRUE(waitFor([&] { return control({"front"}).value("pid", 0) == fixture.pid(); }, programTimeout));
    ASSERT_TRUE(
        waitFor([&] { return fixtureState().contains("x") && !fixtureWindow().is_null(); }, programTimeout));
    pressWith({KeyCode::Control, KeyCode::Option}, KeyCode::H);
    EXPECT_TRUE(
        waitFor([&] { return fixtureKeyDowns() == Json::array({KeyCode::LeftArrow}); }, programTimeout))
        << fixtureKeyDowns().dump();
}

// The page in light and dark: its cards are lighter than the canvas in both, and the selected
// scope row is tinted with the accent.
TEST_F(KeyboardPageE2E, ThePageInLightAndDark) {
    startProgram();
    for (const bool dark : {false, true}) {
        setDark(dark);
        // The page is made anew with the appearance, as a person reopening it would see it.
        clickAt(mouseRow);
        ASSERT_TRUE(controls().waitFor("scroll.speed", programTimeout));
        clickAt(keyboardRow);
        ASSERT_TRUE(controls().waitFor("keyboard.addRule", programTimeout));
        const std::string name = std::string("keyboard") + (dark ? "-dark" : "-light");
        // The window follows the appearance as it repaints, the sidebar's row maybe a frame later.
        const auto tinted = [&](const QImage &shown) {
            const QColor row(shown.pixel(globalScopeRow + QPoint(60, 0)));
            return row.red() > row.blue() + 10;
        };
        const QImage image = capture(name, [&](const QImage &shown) {
            return shown.size() == QSize(1140, 820) && (lightness(shown, canvas) < 90) == dark &&
                   tinted(shown);
        });
        ASSERT_EQ(image.size(), QSize(1140, 820)) << name;
        EXPECT_GT(lightness(image, insideCard), lightness(image, canvas) + 3) << name;
        EXPECT_TRUE(tinted(image)) << name << " the accent tint of the selected row";
        if (dark) {
            EXPECT_LT(lightness(image, canvas), 90) << name;
        }
    }
}

} // namespace
