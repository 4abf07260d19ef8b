/*
 * Tests which keyboard file AppModel loads, which rules reach its engine, and how commits, scopes,
 * search and permission behave, all on a fake desktop. The fixture gives each test its own
 * desktop, and the models a test makes share that desktop's keyboard file, so a second model
 * starts from what the first one wrote. The checks compare the model's configuration with the file
 * read back from disk and with the rules held inside the engine. Applications are read in the
 * background, so the tests wait for reading() to end before they look at the result.
 */
#include "Tavrin/Keyboard/AppModel.h"

#include "LunketCore/DirectionLayer.h"
#include "LunketCore/TerminalPresets.h"
#include "Platform/Fakes/FakeDesktop.h"
#include "Platform/Trust.h"
#include "Support/WaitFor.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

using LunketCore::AppScope;
using LunketCore::Configuration;
using LunketCore::MappingRule;
using LunketCore::Shortcut;
using Tavrin::AppModel;
using ::testing::ElementsAre;
namespace KeyCode = SystemValues::KeyCode;
namespace Flag = SystemValues::EventFlag;

namespace {

// The identity is random, so two calls with the same shortcut give two different rules that can
// conflict with each other. Without a bundleID the rule is global. The target is Escape
// throughout, as the tests tell rules apart by name and source.
MappingRule rule(std::string name, Shortcut source, std::optional<std::string> bundleID = std::nullopt,
                 bool enabled = true) {
    return MappingRule(Base::Uuid::random(), std::move(name), std::move(bundleID), std::move(source),
                       Shortcut(KeyCode::Escape, 0, "⎋"), enabled, std::nullopt);
}

// The arrow layer has a rule with this same source, so a rule built on it also shows how the
// user's rules and the arrow layer share a key.
const Shortcut controlH(KeyCode::H, Flag::Control, "H");

// Holds the desktop and the path of the default keyboard file. Members are initialised in the
// order they are declared, so desktop has to stay above path, whose initialiser asks it for the
// support folder.
class AppModelTest : public ::testing::Test {
protected:
    PlatformFakes::FakeDesktop desktop;
    std::filesystem::path path = desktop.paths().applicationSupport() / "Tavrin" / "keyboard.json";

    // The file is read while the model is being built, so a test that needs an existing one calls
    // writeFile first. With no arguments the model works on the file at path.
    std::unique_ptr<AppModel> make(const std::vector<std::string> &arguments = {},
                                   AppModel::Outputs outputs = {}) {
        return std::make_unique<AppModel>(desktop, Tavrin::LaunchOptions(arguments), std::move(outputs));
    }
    void writeFile(const std::string &text) {
        // An ofstream does not create folders. Without this step the open would fail silently and
        // the model would find no file.
        std::filesystem::create_directories(path.parent_path());
        // The stream is a temporary that closes at the end of the statement, so the text is on
        // disk before a model is made.
        std::ofstream(path) << text;
    }
    // The engine's rules as "name" (arrow rules by their source: "⌃H" …), and its switch.
    static std::vector<std::string> engineRules(AppModel &model) {
        // The names are copied out inside the callback, so nothing points into the engine once it
        // returns. They keep the engine's order, and the tests compare that order too.
        return model.keyboard().inspectEngine([](const auto &engine) {
            std::vector<std::string> out;
            for (const auto &r : engine.rules())
                out.push_back(r.name.empty() ? r.source.display() : r.name);
            return out;
        });
    }
    static bool engineOn(AppModel &model) {
        return model.keyboard().inspectEngine([](const auto &engine) { return engine.enabled(); });
    }
};

TEST_F(AppModelTest, TheKeyboardFileFollowsTheArguments) {
    auto &paths = desktop.paths();
    const auto support = paths.applicationSupport();
    const std::filesystem::path run = "/run-folder";
    // Resolves the path without building a model. The folder passed last matters only when
    // --verify is given without a --config path.
    const auto file = [&](std::vector<std::string> arguments, const std::filesystem::path &folder) {
        return AppModel::keyboardFile(paths, Tavrin::LaunchOptions(std::move(arguments)), folder);
    };
    EXPECT_EQ(file({"tavrin", "--config", "/x/k.json"}, run), "/x/k.json");
    // A --config with no value after it counts as not given, so the default file in the support
    // folder is used.
    EXPECT_EQ(file({"tavrin", "--config"}, run), support / "Tavrin" / "keyboard.json");
    EXPECT_EQ(file({"tavrin", "--verify"}, run), run / "keyboard.json");
    // A verify run with an empty run folder throws and does not fall back to the user's own file.
    EXPECT_THROW(file({"tavrin", "--verify"}, {}), std::invalid_argument);
    // An explicit path wins over --verify.
    EXPECT_EQ(file({"tavrin", "--verify", "--config", "/x/k.json"}, run), "/x/k.json");
}

// There is no file at the start, so the presets in the model must also have been saved without any
// commit from the test.
TEST_F(AppModelTest, ANewFileGetsThePresetsWrittenBack) {
    auto model = make();
    EXPECT_FALSE(model->loadFailed());
    EXPECT_EQ(model->configuration().terminalPresetsVersion, LunketCore::TerminalPresets::currentVersion);
    // Reads the file independently of the model, so presets held only in memory would fail here.
    EXPECT_EQ(LunketCore::ConfigurationFile(path).read(), model->configuration());
}

TEST_F(AppModelTest, AnUnreadableFileIsKeptAndCommitsAreRefused) {
    writeFile("{ not json");
    auto model = make();
    // ASSERT ends the test here when there is no error, because the next line dereferences it.
    ASSERT_TRUE(model->error());
    // rfind with position 0 can match only at the start, so this is a prefix test. The text after
    // the prefix is left out of the comparison.
    EXPECT_EQ(model->error()->rfind("读取配置失败，原文件已保留：", 0), 0u);
    EXPECT_TRUE(model->loadFailed());
    EXPECT_FALSE(engineOn(*model));
    // The rule itself is valid. It is refused only because the load failed, and the refusal
    // replaces the load error with one that names the file to repair.
    EXPECT_FALSE(model->save(rule("a", controlH)));
    EXPECT_EQ(*model->error(),
              "配置读取失败，为保护原文件，暂不保存更改。请先备份并修复 " + path.string() + "。");
    // Compares the raw bytes, since the content cannot be parsed. Both the failed load and the
    // refused save must have left them as they were.
    std::ifstream in(path);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "{ not json");
}

// The arrow layer's rule names, leaving out the one with this source ("" leaves out none).
std::vector<std::string> arrowsWithout(const std::string &source) {
    // Keeps the layer's own order, because the result is compared with the engine's list element
    // by element.
    std::vector<std::string> out;
    for (const auto &r : LunketCore::DirectionLayer::rules())
        if (r.source.display() != source)
            out.push_back(r.name);
    return out;
}

// One row of the engine table. The preferences function edits the preferences the model already
// has, so a row names only what it changes. The expected list is a function too, and is built when
// the test body calls it.
struct EngineCase {
    std::string name;
    std::vector<MappingRule> rules;
    bool configurationOn;
    std::function<void(LunketCore::InputPreferences &)> preferences;
    std::function<std::vector<std::string>()> expected;
    bool engineOn;
};

// GoogleTest finds this by argument type and prints the sentence for a failing row. The generated
// test names are only case0, case1 and so on, because a test name may not hold the spaces and
// signs these sentences have.
void PrintTo(const EngineCase &c, std::ostream *os) {
    *os << c.name;
}

class EngineRules : public AppModelTest, public ::testing::WithParamInterface<EngineCase> {};

TEST_P(EngineRules, TheEngineHoldsTheRulesInForce) {
    const auto &c = GetParam();
    auto model = make();
    // Replaces the whole configuration, presets included, so the only rules besides the arrow
    // layer are those of the row.
    model->applyConfiguration([&] {
        Configuration configuration;
        configuration.rules = c.rules;
        configuration.enabled = c.configurationOn;
        return configuration;
    }());
    auto preferences = model->inputPreferences();
    c.preferences(preferences);
    model->setInputPreferences(preferences);
    EXPECT_EQ(engineRules(*model), c.expected());
    EXPECT_EQ(engineOn(*model), c.engineOn);
}

INSTANTIATE_TEST_SUITE_P(
    AppModel, EngineRules,
    ::testing::Values(EngineCase{"a global ⌃H, even disabled, removes the arrow layer's ⌃H",
                                 {rule("mine", controlH, std::nullopt, false)},
                                 true,
                                 [](auto &) {},
                                 [] {
                                     // A global rule takes ⌃H away from the arrow layer even while
                                     // it is disabled, so switching such a rule off does not bring
                                     // the arrow back. The user's rule stands before the arrow
                                     // rules in the engine.
                                     auto out = arrowsWithout("⌃H");
                                     out.insert(out.begin(), "mine");
                                     return out;
                                 },
                                 true},
                      EngineCase{"an application's ⌃H leaves the arrow layer whole",
                                 {rule("mine", controlH, "com.example.a")},
                                 true,
                                 [](auto &) {},
                                 [] {
                                     // A rule for one application must not cost the others their
                                     // arrow, so both ⌃H rules are in the engine, with the user's
                                     // one first.
                                     auto out = arrowsWithout("");
                                     out.insert(out.begin(), "mine");
                                     return out;
                                 },
                                 true},
                      EngineCase{"the configuration's switch off leaves exactly the arrow layer",
                                 {rule("mine", controlH)},
                                 false,
                                 [](auto &) {},
                                 [] { return arrowsWithout(""); },
                                 true},
                      EngineCase{"arrows off",
                                 {rule("mine", controlH)},
                                 true,
                                 [](auto &p) { p.arrows = false; },
                                 [] { return std::vector<std::string>{"mine"}; },
                                 true},
                      EngineCase{"the keyboard switch off switches the engine off",
                                 {rule("mine", controlH)},
                                 true,
                                 [](auto &p) {
                                     // The rules stay loaded when the keyboard switch is off, and
                                     // only the engine's own switch changes. With arrows off as
                                     // well, the list holds just the user's rule.
                                     p.keyboardEnabled = false;
                                     p.arrows = false;
                                 },
                                 [] { return std::vector<std::string>{"mine"}; },
                                 false}),
    [](const auto &info) { return "case" + std::to_string(info.index); });

TEST_F(AppModelTest, CommitsValidateAndGoToTheHookOrTheFile) {
    auto model = make();
    const auto before = model->configuration();
    auto duplicate = rule("a", controlH);
    model->save(duplicate);
    EXPECT_EQ(LunketCore::ConfigurationFile(path).read(), model->configuration()) << "no hook: the file";
    // Same source and same scope as the first rule but another identity, so it is a conflict and
    // not an edit of that rule.
    auto conflicting = rule("b", controlH);
    EXPECT_FALSE(model->save(conflicting));
    ASSERT_TRUE(model->error());
    EXPECT_EQ(model->error()->rfind("保存失败：", 0), 0u);
    int saves = 0;
    AppModel::Outputs hooked;
    // Returns false on the first call and true on the second, which lets the test follow both
    // answers.
    hooked.onConfigurationChange = [&] { return ++saves == 2; };
    // The new model loads the file the first one wrote, so it already holds rule "a" on ⌃H.
    model = make({}, std::move(hooked));
    model->toggleAll();
    // The hook answered false to this first commit, yet the change stays in the model's
    // configuration.
    EXPECT_FALSE(model->configuration().enabled);
    EXPECT_TRUE(LunketCore::ConfigurationFile(path).read().enabled) << "with a hook the file stays";
    const auto valid = model->configuration();
    // Conflicts with the loaded rule "a". Validation comes before the hook, so the counter stays
    // at 1 and the configuration is left unchanged.
    EXPECT_FALSE(model->save(rule("d", controlH))) << "with a hook the commit still validates";
    EXPECT_EQ(model->configuration(), valid);
    EXPECT_EQ(saves, 1) << "the hook never sees an invalid configuration";
    // This is the hook's second call. It answers true, and save passes that answer on.
    EXPECT_TRUE(model->save(rule("c", Shortcut(KeyCode::J, Flag::Control, "J"))));
    EXPECT_EQ(saves, 2);
}

TEST_F(AppModelTest, ScopesAreAddedSelectedAndRemovedWithTheirRules) {
    auto model = make();
    model->addApplication("file:///Applications/Missing.app");
    ASSERT_TRUE(TestSupport::waitFor([&] { return !model->reading(); }));
    EXPECT_EQ(model->error(), "请选择或拖入有效的 .app 应用。");
    const std::string app = desktop.bundles().addApplication("/Applications/Alpha.app", "com.example.a");
    // The search is set only so that the check below can show that selecting the new scope clears
    // it.
    model->setSearch("x");
    model->addApplication(app);
    ASSERT_TRUE(TestSupport::waitFor([&] { return !model->reading(); }));
    EXPECT_EQ(model->selectedScope(), "com.example.a");
    EXPECT_EQ(model->scopeName(), "Alpha");
    EXPECT_EQ(model->search(), "");
    model->addApplication(app);
    ASSERT_TRUE(TestSupport::waitFor([&] { return !model->reading(); }));
    EXPECT_EQ(model->configuration().apps.size(), 1u) << "an existing scope is only selected";
    model->newRule();
    ASSERT_TRUE(model->editing());
    // A new rule starts in the selected scope, not as a global one.
    EXPECT_EQ(model->editing()->bundleID, "com.example.a");
    model->save(rule("scoped", controlH, "com.example.a"));
    // While an application is selected, rules() lists that scope alone. The global presets are in
    // the configuration but not in this list.
    EXPECT_EQ(model->rules().size(), 1u);
    // Removes the application together with the rules bound to it, so no rule is left with a
    // bundleID that has no scope.
    model->removeCurrentApp();
    EXPECT_EQ(model->selectedScope(), "*");
    EXPECT_EQ(model->scopeName(), "所有应用");
    EXPECT_TRUE(model->configuration().apps.empty());
    EXPECT_TRUE(std::none_of(model->configuration().rules.begin(), model->configuration().rules.end(),
                             [](const auto &r) { return r.bundleID.has_value(); }));

    model->addApplication(app);
    ASSERT_TRUE(TestSupport::waitFor([&] { return !model->reading(); }));
    // The empty configuration has no applications, so the selection would otherwise name a scope
    // that no longer exists.
    model->applyConfiguration(Configuration());
    EXPECT_EQ(model->selectedScope(), "*") << "a scope the new document lacks falls back";
}

TEST_F(AppModelTest, SearchMatchesNameSummariesAndNoteInAnyCase) {
    auto model = make();
    // Typed in lower case, while the notes spell it "Ctrl+…", so a match shows that case is
    // ignored.
    model->setSearch("ctrl");
    std::vector<std::string> names;
    for (const auto &r : model->rules())
        names.push_back(r.name);
    // Every preset's note names the keys it sends as "Ctrl+…" or "Option+…".
    EXPECT_THAT(names, ElementsAre("文本编辑 · 移到行首", "文本编辑 · 移到行尾"));
}

TEST_F(AppModelTest, PermissionDrivesTheTapAndIsReported) {
    // Trust is taken away before the model is made, so the model starts without a tap instead of
    // losing one.
    desktop.trust().setTrusted(false);
    std::vector<bool> told;
    AppModel::Outputs outputs;
    outputs.onPermissionChange = [&](bool trusted) { told.push_back(trusted); };
    auto model = make({}, std::move(outputs));
    EXPECT_FALSE(model->trusted());
    EXPECT_FALSE(model->listening());
    EXPECT_TRUE(desktop.events().ownTaps().empty());
    desktop.trust().setTrusted(true);
    // The permission has changed in the system only. This call makes the model read it again,
    // start its tap and report the change.
    model->refreshPermission();
    EXPECT_TRUE(model->trusted());
    EXPECT_TRUE(model->listening());
    // Exactly one report is expected. The missing permission at the start is not a change and is
    // not reported.
    EXPECT_THAT(told, ElementsAre(true));
    model->openPermissions();
    EXPECT_TRUE(model->permissionVisited());
    EXPECT_THAT(desktop.workspace().opened(), ElementsAre(Platform::accessibilitySettingsURL));
    // Stopping ends the tap although the permission is still granted.
    model->stop();
    EXPECT_FALSE(model->listening());
}

} // namespace
