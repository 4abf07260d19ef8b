/*
 * Tests the mouse gesture store on a fake desktop and a temporary folder: loading its file,
 * committing changes, switching its tap, editing rules by application scope, and running the
 * action of a finished stroke. A store reads the file when it is opened, so tests that need one
 * write it first. Changes then go through `commit`, `save` or `addApplication`, which persist
 * through the save hook if there is one and otherwise to the file, or through
 * `applyConfiguration`, which replaces the whole configuration. The tap follows the configuration,
 * the load state, trust and the last `refresh`.
 */
#include "Tavrin/Pointer/MouseGestureStore.h"

#include "Base/Json.h"
#include "Platform/Fakes/FakeDesktop.h"
#include "Support/TemporaryFolder.h"
#include "Support/WaitFor.h"

#include <gtest/gtest.h>

namespace {

using PlatformFakes::FakeApplication;
using PlatformFakes::FakeDesktop;
using Sorvik::MouseGestureConfiguration;
using Sorvik::MouseGestureRule;
using Sorvik::MousePattern;
using Tavrin::MouseGestureStore;
using TestSupport::readFile;
using TestSupport::writeFile;

constexpr auto finderID = "com.apple.finder";
// The error expected when a rule repeats the buttons, modifiers and pattern of another rule in its
// scope. The name plays no part in the comparison.
const std::string sameTrigger = "此应用内已有相同按钮、修饰键和轨迹的规则，请编辑原规则。";

MouseGestureRule scoped(const char *name, MousePattern pattern, const std::string &scope) {
    MouseGestureRule rule(name, pattern, Domvel::Action::rightHalf);
    rule.bundleID = scope;
    rule.enabled = true;
    return rule;
}

// An enabled configuration with a Finder scope and two of its rules, one of them recorded.
MouseGestureConfiguration finderRules() {
    MouseGestureConfiguration c;
    c.enabled = true;
    c.apps = {{finderID, "访达", "/System/Library/CoreServices/Finder.app"}};
    auto recorded = scoped("录制", MousePattern::l, finderID);
    // The points run 200 to the right and then 200 down, an L. The search test finds this rule by
    // the label that a recorded stroke gives it.
    recorded.recordedStroke =
        Sorvik::MouseStroke::make(std::vector<Sorvik::MousePoint>{{0, 0}, {200, 0}, {200, 200}}, 28);
    recorded.note = "说明";
    c.rules = {scoped("上", MousePattern::up, finderID), recorded};
    return c;
}

// Tests compare the file with this text byte for byte, so it has to come from the same writer and
// formatting as the store's own output.
std::string encoded(const MouseGestureConfiguration &c) {
    return Base::Json::write(c.toJson());
}

class MouseGestureStoreTest : public testing::Test {
protected:
    // `save` stands for the configuration document's hook; without it commits write the file.
    std::unique_ptr<MouseGestureStore> open(std::function<bool()> save = {}) {
        // An empty `save` leaves the hook unset, which is what selects writing to the file.
        MouseGestureStore::Outputs outputs;
        outputs.onConfigurationChange = std::move(save);
        return std::make_unique<MouseGestureStore>(desktop, folder.path(), nullptr, std::move(outputs));
    }
    std::filesystem::path file() const { return folder / MouseGestureStore::fileName; }

    // The Finder stand-in in front with one window under the strokes.
    void finderInFront() {
        desktop.workspace().setFrontmost(
            desktop.workspace().addApplication(FakeApplication::Setup::of(501, finderID)));
        Platform::WindowInfo window;
        // The owner's process number has to equal that of the application above, as it is what
        // ties the window to the Finder. The bounds contain the strokes used below, which start at
        // (100, 100) and (400, 300).
        window.ownerPid = 501;
        window.bounds = SystemValues::TopLeftRect{0, 0, 800, 600};
        window.onScreen = true;
        desktop.windowList()->setWindows({window});
    }

    FakeDesktop desktop;
    TestSupport::TemporaryFolder folder;
};

TEST_F(MouseGestureStoreTest, FirstStartKeepsThePresetsAndWritesNothing) {
    auto store = open();
    EXPECT_EQ(store->configuration().rules.size(), 8u);
    for (const auto &rule : store->configuration().rules)
        EXPECT_TRUE(rule.isGlobal() && !rule.enabled);
    EXPECT_FALSE(store->error());
    EXPECT_FALSE(store->loadFailed());
    EXPECT_EQ(store->feedback(), MouseGestureStore::initialFeedback);
    // The tap is given the configuration at opening, before any refresh or commit.
    EXPECT_EQ(store->tap().configuration(), store->configuration());
    EXPECT_FALSE(std::filesystem::exists(file()));
}

TEST_F(MouseGestureStoreTest, AValidFileIsLoaded) {
    const auto saved = finderRules();
    writeFile(file(), encoded(saved));
    EXPECT_EQ(open()->configuration(), saved);
}

struct BadFile {
    const char *name;
    std::string bytes;
    std::string error;
};

class MouseGestureStoreBadFile : public MouseGestureStoreTest, public testing::WithParamInterface<BadFile> {};

// The file stays as it was, every change is refused and the tap stays off until a valid document
// section is applied.
TEST_P(MouseGestureStoreBadFile, IsKeptAndHoldsEveryChangeUntilADocumentIsApplied) {
    writeFile(file(), GetParam().bytes);
    auto store = open();
    EXPECT_TRUE(store->loadFailed());
    EXPECT_EQ(store->error(), MouseGestureStore::loadFailedPrefix + GetParam().error);
    EXPECT_EQ(store->configuration().rules.size(), 8u);
    // The edit itself is valid, so the refusal comes from the failed load alone. The next line
    // checks that the edit did not leak into the published configuration either.
    EXPECT_FALSE(store->commit([](MouseGestureConfiguration &c) { c.enabled = true; }));
    EXPECT_FALSE(store->configuration().enabled);
    store->applyConfiguration(MouseGestureConfiguration{});
    EXPECT_FALSE(store->loadFailed());
    EXPECT_FALSE(store->error());
    // Applying a section lifts the hold without writing, so the user's broken file is still there
    // to be repaired by hand.
    EXPECT_EQ(readFile(file()), GetParam().bytes);
}

// With 10 as the distance the text is still well-formed JSON, so the failure comes from checking
// the values and not from parsing.
MouseGestureConfiguration withDistance(double distance) {
    auto c = finderRules();
    c.minimumDistance = distance;
    return c;
}

// The truncated text has 15 characters, so the parser reports column 16, one past the end,
// counting from 1.
INSTANTIATE_TEST_SUITE_P(Table, MouseGestureStoreBadFile,
                         testing::Values(BadFile{"invalid_json", "{\"enabled\": tru",
                                                 "JSON 格式无效（第 1 行第 16 列）"},
                                         BadFile{"invalid_distance", encoded(withDistance(10)),
                                                 "鼠标手势配置版本或启动距离无效。"}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(MouseGestureStoreTest, TheTapListensOnlyWhenAllowedLoadedEnabledAndTrusted) {
    writeFile(file(), "not json");
    auto store = open();
    // Permission to listen is given while the load has failed. The store remembers it, which is
    // why applying a configuration below starts the tap without another refresh.
    store->refresh(true);
    EXPECT_FALSE(store->listening());
    EXPECT_FALSE(store->tap().enabled());
    store->applyConfiguration(finderRules());
    EXPECT_TRUE(store->listening());
    EXPECT_TRUE(store->tap().enabled());
    desktop.trust().setTrusted(false);
    // The changed trust is picked up by this refresh, which repeats the same argument as before.
    store->refresh(true);
    EXPECT_FALSE(store->listening());
    desktop.trust().setTrusted(true);
    store->refresh(true);
    EXPECT_TRUE(store->listening());
    store->refresh(false);
    EXPECT_FALSE(store->listening());
    EXPECT_FALSE(store->tap().enabled());
}

TEST_F(MouseGestureStoreTest, RefreshingOffDuringAStrokeAbandonsItAndStopsTheTap) {
    finderInFront();
    auto store = open();
    store->applyConfiguration(finderRules());
    store->refresh(true);
    desktop.settle();
    desktop.events().inject(
        SystemValues::Event::mouse(SystemValues::EventType::RightMouseDown, {100, 100}, 1));
    desktop.settle();
    // Without a stroke in progress the checks after the refresh would pass without proving
    // anything, so the test stops here. The button is never released, which keeps the stroke open
    // until then.
    ASSERT_TRUE(store->tap().isCapturing());
    store->refresh(false);
    EXPECT_FALSE(store->tap().isCapturing());
    EXPECT_FALSE(store->listening());
}

TEST_F(MouseGestureStoreTest, WithoutAHookACommitRewritesTheFileAndAnInvalidOneChangesNothing) {
    auto store = open();
    const auto before = store->configuration();
    EXPECT_FALSE(store->commit([](MouseGestureConfiguration &c) {
        // The rule has no bundle identifier, so it falls in the global scope, where a preset
        // already uses the up pattern. That preset is disabled and has another name, yet it still
        // counts as a duplicate.
        MouseGestureRule up("另一个上", MousePattern::up, Domvel::Action::back);
        c.rules.push_back(up);
    }));
    EXPECT_EQ(store->error(), sameTrigger);
    EXPECT_EQ(store->configuration(), before);
    EXPECT_FALSE(std::filesystem::exists(file()));

    EXPECT_TRUE(store->commit([](MouseGestureConfiguration &c) { c.enabled = true; }));
    // A successful commit also clears the error left by the refused one.
    EXPECT_FALSE(store->error());
    EXPECT_TRUE(store->configuration().enabled);
    EXPECT_EQ(store->tap().configuration(), store->configuration());
    EXPECT_EQ(readFile(file()), encoded(store->configuration()));
}

TEST_F(MouseGestureStoreTest, WithAHookTheFileIsUntouchedAndAFailedSaveStaysPublished) {
    int saves = 0;
    // The hook fails on its first call (1 > 1 is false) and succeeds on its second (2 > 1).
    auto store = open([&] { return ++saves > 1; });
    EXPECT_FALSE(store->commit([](MouseGestureConfiguration &c) { c.showTrail = false; }));
    // The commit returned false, but the new value stays in place. This differs from a
    // configuration that fails validation, which is dropped before it is published.
    EXPECT_FALSE(store->configuration().showTrail);
    EXPECT_TRUE(store->commit([](MouseGestureConfiguration &c) { c.showTrail = true; }));
    EXPECT_EQ(saves, 2);
    EXPECT_FALSE(std::filesystem::exists(file()));
}

TEST_F(MouseGestureStoreTest, SaveReplacesInPlaceOrAppendsANewRuleOfTheSelectedScope) {
    auto store = open();
    // This is a copy of the stored rule with only its name changed, so `save` recognises it as the
    // existing one and replaces it in position.
    auto first = store->configuration().rules.front();
    first.name = "改名";
    ASSERT_TRUE(store->save(first));
    EXPECT_EQ(store->configuration().rules.front(), first);

    // Adding the application also selects its scope, and the new rule below takes its bundle
    // identifier from that selection.
    store->addApplication(
        desktop.bundles().addApplication("/System/Library/CoreServices/Finder.app", finderID));
    // The application is read asynchronously, so the scope is selected only once `reading` is
    // over.
    ASSERT_TRUE(TestSupport::waitFor([&] { return !store->reading(); }));
    store->newRule();
    ASSERT_TRUE(store->editing());
    const auto fresh = *store->editing();
    EXPECT_EQ(fresh.name, "新手势");
    EXPECT_EQ(fresh.pattern, MousePattern::down);
    EXPECT_EQ(fresh.action, Domvel::Action::newTab);
    EXPECT_EQ(fresh.bundleID, finderID);
    EXPECT_TRUE(fresh.enabled);
    ASSERT_TRUE(store->save(fresh));
    EXPECT_EQ(store->configuration().rules.back(), fresh);
    // Eight presets plus the new rule; the renamed preset was replaced and added nothing.
    EXPECT_EQ(store->configuration().rules.size(), 9u);
}

TEST_F(MouseGestureStoreTest, AddingAnApplicationSelectsItAndCommitsOnlyANewOne) {
    int saves = 0;
    // This hook succeeds on each call, so `saves` simply counts the commits that reached it.
    auto store = open([&] { return ++saves > 0; });
    store->addApplication("https://example.com/Finder.app");
    ASSERT_TRUE(TestSupport::waitFor([&] { return !store->reading(); }));
    EXPECT_EQ(store->error(), "请选择或拖入有效的 .app 应用。");
    const std::string finder =
        desktop.bundles().addApplication("/System/Library/CoreServices/Finder.app", finderID);
    store->setSearch("x");
    store->addApplication(finder);
    ASSERT_TRUE(TestSupport::waitFor([&] { return !store->reading(); }));
    // One save after two additions: the rejected address did not commit.
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(store->selectedScope(), finderID);
    EXPECT_EQ(store->scopeName(), "访达");
    EXPECT_EQ(store->search(), "");
    // Moving to another scope with a search set shows that adding a known application still
    // selects it and clears the search, although nothing is saved.
    store->setSelectedScope("*");
    store->setSearch("x");
    store->addApplication(finder);
    ASSERT_TRUE(TestSupport::waitFor([&] { return !store->reading(); }));
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(store->selectedScope(), finderID);
    EXPECT_EQ(store->search(), "");
    EXPECT_EQ(
        store->configuration().apps,
        (std::vector<LunketCore::AppScope>{{finderID, "访达", "/System/Library/CoreServices/Finder.app"}}));
}

TEST_F(MouseGestureStoreTest, RulesOfTheScopeMatchNameLabelOrNote) {
    auto store = open();
    store->applyConfiguration(finderRules());
    // Each search is paired with the names it should find, in rule order. The arrow matches the
    // label of the up pattern, and a search of one space finds both rules, as an empty one does.
    const std::vector<std::pair<std::string, std::vector<std::string>>> searches{
        {"", {"上", "录制"}}, {"↑", {"上"}},         {"已录制轨迹", {"录制"}},
        {"说明", {"录制"}},   {" ", {"上", "录制"}}, {"无", {}}};
    // The scope is selected after the configuration is applied, because applying one that lacks
    // the selected scope falls back to all applications.
    store->setSelectedScope(finderID);
    for (const auto &[search, names] : searches) {
        store->setSearch(search);
        std::vector<std::string> found;
        for (const auto &rule : store->rules())
            found.push_back(rule.name);
        EXPECT_EQ(found, names) << search;
    }
    store->setSearch("");
    store->setSelectedScope("*");
    // Both rules belong to the Finder, and the scope for all applications lists global rules only,
    // so nothing is left even with an empty search.
    EXPECT_TRUE(store->rules().empty());
    EXPECT_EQ(store->scopeName(), "所有应用");
}

TEST_F(MouseGestureStoreTest, ApplyingWithoutTheSelectedScopeSelectsAllApplications) {
    auto store = open();
    store->applyConfiguration(finderRules());
    store->setSelectedScope(finderID);
    store->applyConfiguration(finderRules());
    EXPECT_EQ(store->selectedScope(), finderID);
    // The default configuration has no Finder entry, so the selection would point at a scope that
    // no longer exists.
    store->applyConfiguration(MouseGestureConfiguration{});
    EXPECT_EQ(store->selectedScope(), "*");
}

// A resolved stroke's action runs through the action runner; its failure replaces the tap's line.
TEST_F(MouseGestureStoreTest, AResolvedStrokeRunsItsActionAndAFailureIsShown) {
    finderInFront();
    auto store = open();
    store->applyConfiguration(finderRules());
    store->refresh(true);
    desktop.settle();
    // The pointer goes from y = 300 to y = 100 at a fixed x. The origin is at the top left, so
    // this is a stroke of 200 upwards, which matches the first Finder rule and not the recorded L.
    for (auto [type, y] : {std::pair{SystemValues::EventType::RightMouseDown, 300.0},
                           {SystemValues::EventType::RightMouseDragged, 200.0},
                           {SystemValues::EventType::RightMouseDragged, 100.0},
                           {SystemValues::EventType::RightMouseUp, 100.0}}) {
        desktop.events().inject(SystemValues::Event::mouse(type, {400, y}, 1));
        desktop.settle();
    }
    // The action runs after the tap's answer; the Finder stand-in of the fakes has no window that
    // Accessibility can move.
    EXPECT_TRUE(TestSupport::waitFor([&] {
        return store->feedback() == "执行失败：当前应用没有可操作的窗口";
    })) << store->feedback();
}

} // namespace
