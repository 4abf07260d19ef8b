/*
 * Checks which single rule a configuration picks for a drawn stroke, and when it picks none. Small
 * helpers build rules that match either by a named pattern or by a recorded stroke, and `resolved`
 * turns the outcome into a rule name or "nothing", so that expectations compare plain strings.
 * Recordings at chosen distances are made by lifting points of the normalised rightward stroke,
 * which puts rules right on the limits for matching and for being told apart. Other tests cover
 * rules scoped to one application hiding global ones, and `hasRules`, which answers without a
 * stroke.
 */
#include "Sorvik/MouseGestureConfiguration.h"

#include "Sorvik/MousePathRecognizer.h"
#include "StrokeFixtures.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

using namespace Sorvik;
using Domvel::Action;
using SorvikTests::circle;
using SorvikTests::polyline;

namespace {

constexpr auto right = MouseGestureButton::right;
const std::string app = "com.example.editor";

const std::vector<MousePoint> rightwards = polyline({{200, 300}, {300, 300}});
const std::vector<MousePoint> leftwards = polyline({{300, 300}, {200, 300}});

// The configuration and its rules have separate switches, and both are turned on here so that the
// tests don't depend on which state the presets come in.
MouseGestureConfiguration enabledPresets() {
    auto configuration = MouseGestureConfiguration::presets();
    configuration.enabled = true;
    for (auto &rule : configuration.rules)
        rule.enabled = true;
    return configuration;
}

// The action is the same for every rule because the tests tell rules apart by name. Modifiers keep
// their default, so a test that needs some sets them after adding the rule.
MouseGestureRule makeRule(std::string name, MousePattern pattern, std::string scope = "*",
                          bool enabled = true) {
    MouseGestureRule rule(std::move(name), pattern, Action::back);
    rule.bundleID = std::move(scope);
    rule.enabled = enabled;
    return rule;
}

// The pattern is `down`, which no stroke in these tests draws, so such a rule can win by its
// recording only.
MouseGestureRule recordedRule(std::string name, MouseStroke stroke, std::string scope = "*") {
    auto rule = makeRule(std::move(name), MousePattern::down, std::move(scope));
    rule.recordedStroke = std::move(stroke);
    return rule;
}

// The drawn rightward stroke with the given points lifted off its line by the given amounts, so
// that its distance from the drawn stroke is their sum over 64.
MouseStroke lifted(std::vector<std::pair<int, double>> lifts) {
    auto points = MouseStroke::make(rightwards, 28)->points();
    // The normalised line lies at y = 0, so the new y is the distance of that point: a single lift
    // of 0.64 gives 0.01. Each index must be below 64 and appear once, since a second lift would
    // replace the first, and amounts must stay within 0 to 1 to keep the stroke valid.
    for (const auto &[index, amount] : lifts)
        points[index].y = amount;
    return MouseStroke(points);
}

// The mean equals `amount` only up to rounding, so this suits distances clear of a limit, not
// exactly on one.
MouseStroke liftedEverywhere(double amount) {
    std::vector<std::pair<int, double>> lifts;
    for (int i = 0; i < 64; ++i)
        lifts.emplace_back(i, amount);
    return lifted(lifts);
}

std::string resolved(const MouseGestureConfiguration &configuration, const std::vector<MousePoint> &points,
                     const std::string &bundleID = app, std::uint64_t modifiers = 0) {
    const auto rule = configuration.resolve(bundleID, right, points, modifiers);
    return rule ? rule->name : "nothing";
}

} // namespace

TEST(MouseGestureResolution, PresetsAndScopes) {
    const auto presets = enabledPresets();
    EXPECT_EQ(resolved(presets, rightwards), "后退");
    EXPECT_EQ(resolved(presets, leftwards), "前进");
    EXPECT_EQ(resolved(presets, polyline({{200, 300}, {220, 300}})), "nothing")
        << "never left the start distance";
    EXPECT_EQ(resolved(presets, rightwards, app, 0x20000), "nothing") << "Shift held";
    // The same button and modifiers as the strokes above, but without points: this tells whether
    // any stroke could run a rule.
    EXPECT_TRUE(presets.hasRules(app, right, 0));
    EXPECT_FALSE(presets.hasRules(app, right, 0x20000));
    EXPECT_FALSE(presets.hasRules(app, MouseGestureButton::middle, 0));

    // A disabled application rule hides the global rule of its shape for that application only.
    auto hidden = presets;
    hidden.rules.push_back(makeRule("编辑器右划", MousePattern::right, app, false));
    EXPECT_EQ(resolved(hidden, rightwards), "nothing");
    // Hiding goes by shape, so the disabled rightward rule leaves the leftward one alone.
    EXPECT_EQ(resolved(hidden, leftwards), "前进");
    EXPECT_EQ(resolved(hidden, rightwards, "com.example.other"), "后退");

    // A recorded straight line has the shape of "R", so it hides that global rule too; otherwise the
    // two would tie and nothing would run.
    auto recorded = presets;
    // The recording is 40 long and starts at the origin, while the drawn stroke is 100 long and
    // lies elsewhere. Both normalise to the same line, so position and size play no part.
    recorded.rules.push_back(
        recordedRule("编辑器直线", *MouseStroke::make(polyline({{0, 0}, {40, 0}}), 28), app));
    EXPECT_EQ(resolved(recorded, rightwards), "编辑器直线");

    // Only rules of the same button and modifiers hide.
    auto withCommand = presets;
    withCommand.rules.push_back(makeRule("⌘右划", MousePattern::right, app));
    // With no modifiers held this rule neither runs nor hides the global one. With 0x100000 held
    // it is the other way round: the global rule asks for no modifiers and drops out.
    withCommand.rules.back().modifiers = 0x100000;
    EXPECT_EQ(resolved(withCommand, rightwards), "后退");
    EXPECT_EQ(resolved(withCommand, rightwards, app, 0x100000), "⌘右划");
}

TEST(MouseGestureResolution, HasRules) {
    MouseGestureConfiguration onlyApplication;
    onlyApplication.rules.push_back(makeRule("编辑器", MousePattern::up, app));
    EXPECT_TRUE(onlyApplication.hasRules(app, right, 0));
    EXPECT_FALSE(onlyApplication.hasRules("*", right, 0)) << "\"*\" asks about global rules only";
    EXPECT_FALSE(onlyApplication.hasRules("com.example.other", right, 0));

    MouseGestureConfiguration allHidden;
    allHidden.rules.push_back(makeRule("全局", MousePattern::up));
    // The disabled application rule hides the only global one, which leaves this application with
    // nothing, while other applications and the global question still find the global rule.
    allHidden.rules.push_back(makeRule("编辑器", MousePattern::up, app, false));
    EXPECT_FALSE(allHidden.hasRules(app, right, 0));
    EXPECT_TRUE(allHidden.hasRules("com.example.other", right, 0));
    EXPECT_TRUE(allHidden.hasRules("*", right, 0));

    MouseGestureConfiguration disabled;
    disabled.rules.push_back(makeRule("全局", MousePattern::up, "*", false));
    EXPECT_FALSE(disabled.hasRules(app, right, 0));

    // Modifiers compare on every bit.
    MouseGestureConfiguration command;
    command.rules.push_back(makeRule("⌘", MousePattern::up));
    command.rules.back().modifiers = 0x100000;
    EXPECT_TRUE(command.hasRules(app, right, 0x100000));
    // 0x100100 contains the wanted 0x100000, but the additional bit 0x100 is enough to find no
    // rule.
    EXPECT_FALSE(command.hasRules(app, right, 0x100100));
    EXPECT_FALSE(command.hasRules(app, right, 0));
}

TEST(MouseGestureResolution, DistancesAndMargins) {
    const auto configurationOf = [](std::vector<MouseGestureRule> rules) {
        MouseGestureConfiguration configuration;
        configuration.rules = std::move(rules);
        return configuration;
    };
    const auto switchedOff = [](MouseGestureRule rule) {
        rule.enabled = false;
        return rule;
    };
    const auto drawn = *MouseStroke::make(rightwards, 28);
    // Eight points lifted by 1 and one by 0.32 put a recording exactly at the match distance.
    const auto atMatchDistance =
        lifted({{3, 1}, {9, 1}, {15, 1}, {20, 1}, {33, 1}, {40, 1}, {50, 1}, {55, 1}, {60, 0.32}});
    // The sum is 8 + 0.32 = 8.32, and 8.32 / 64 = 0.13. The comparison is exact because a rounding
    // error in the last digit could push the recording over the limit and turn the case below into
    // a different one.
    ASSERT_EQ(drawn.distance(atMatchDistance), 0.13);
    const auto atMargin = lifted({{10, 0.8}, {30, 0.8}});
    // Two lifts of 0.8 give 1.6 / 64 = 0.025.
    ASSERT_EQ(drawn.distance(atMargin), 0.025);

    // A recording matches up to and including 0.13, and the nearest rule must lead the next by at
    // least 0.025. So 0.05 against 0.07 leads by 0.02 and nothing runs, while 0.05 against 0.08
    // leads by 0.03 and wins, whatever the order of the rules. The preview of `right` is the drawn
    // line itself, at distance 0, so a recording at 0.02 blocks it and one at 0.03 loses to it.
    const struct {
        const char *what;
        std::vector<MouseGestureRule> rules;
        std::string expected;
    } cases[] = {
        {"a recording at 0.12", {recordedRule("A", liftedEverywhere(0.12))}, "A"},
        {"a recording at 0.14", {recordedRule("A", liftedEverywhere(0.14))}, "nothing"},
        {"a recording exactly at 0.13", {recordedRule("A", atMatchDistance)}, "A"},
        {"two recordings 0.02 apart",
         {recordedRule("A", liftedEverywhere(0.05)), recordedRule("B", liftedEverywhere(0.07))},
         "nothing"},
        {"two recordings 0.03 apart, the nearer listed second",
         {recordedRule("B", liftedEverywhere(0.08)), recordedRule("A", liftedEverywhere(0.05))},
         "A"},
        {"a margin of exactly 0.025 lets the nearer win",
         {recordedRule("B", atMargin), recordedRule("A", drawn)},
         "A"},
        {"a pattern competes by its preview distance: 0.02 behind it is too close",
         {makeRule("R", MousePattern::right), recordedRule("A", liftedEverywhere(0.02))},
         "nothing"},
        {"a pattern competes by its preview distance: 0.03 behind it loses",
         {makeRule("R", MousePattern::right), recordedRule("A", liftedEverywhere(0.03))},
         "R"},
        {"a pattern that was not recognised is no candidate",
         {makeRule("U", MousePattern::up), recordedRule("A", liftedEverywhere(0.1))},
         "A"},
        {"a disabled recording is no candidate",
         {switchedOff(recordedRule("A", drawn)), recordedRule("B", liftedEverywhere(0.01))},
         "B"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(resolved(configurationOf(c.rules), rightwards), c.expected) << c.what;
}

TEST(MouseGestureResolution, UnrecognisedStrokeMatchesARecording) {
    auto configuration = enabledPresets();
    // The recorded circle is larger, lies elsewhere and has more points than the drawn one. Both
    // start at the rightmost point and run the same way round, so after resampling their points
    // correspond.
    configuration.rules.push_back(recordedRule("画圈", *MouseStroke::make(circle({800, 200}, 150), 28)));
    const auto drawnCircle = circle({400, 400}, 60, 90);
    // Without this the circle might win or lose against a pattern, and the next check would not
    // show that a recording alone is enough.
    ASSERT_FALSE(MousePathRecognizer::recognize(drawnCircle, 28));
    EXPECT_EQ(resolved(configuration, drawnCircle), "画圈");
    EXPECT_EQ(resolved(configuration, rightwards), "后退");
}
