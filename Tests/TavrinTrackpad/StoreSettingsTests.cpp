// The store's settings: the older "settings.json" at creation, saving, editing and the section.
#include "Tavrin/Trackpad/Store.h"

#include "Platform/Fakes/FakeDesktop.h"
#include "Support/TemporaryFolder.h"
#include "Support/WaitFor.h"
#include "Tavrin/Scopes/ApplicationScopeSource.h"
#include "Trelkit/ReferencePreset.h"

#include <gtest/gtest.h>

namespace {

using Domvel::Action;
using Tavrin::Store;
using TestSupport::readFile;
using TestSupport::writeFile;
using Trelkit::Gesture;
using Trelkit::Mapping;
using Trelkit::Motion;
using Json = nlohmann::json;

// Every mapping made here is a three-finger gesture, so two of them share a trigger exactly when
// scope, motion and modifiers agree. Each call yields a mapping with its own id, which the upsert
// test relies on to tell them apart.
Mapping mapping(std::string scope, Motion motion, Action action, std::uint64_t modifiers = 0) {
    Mapping m(std::move(scope), Gesture{3, motion}, action);
    m.modifiers = modifiers;
    return m;
}

// The fixture holds no store, because a store reads and may write its settings while it is being
// created. Each test therefore puts the file in place first, or leaves it out, and then creates
// its own store over the shared desktop.
class StoreSettings : public testing::Test {
protected:
    std::filesystem::path folder() { return desktop.paths().applicationSupport() / "Tavrin"; }
    std::filesystem::path settings() { return folder() / "settings.json"; }
    Json written() { return Json::parse(readFile(settings())); }
    void writeSettings(const Json &json) { writeFile(settings(), json.dump()); }

    PlatformFakes::FakeDesktop desktop;
    Tavrin::TrackpadDispatch dispatch{desktop, {}};
};

// With no settings file present, creation alone must fill the store and write the file. Nothing is
// changed between creating the store and reading the file back.
TEST_F(StoreSettings, AFirstLaunchHoldsThePresetAndWritesTheFileOnce) {
    Store store(desktop, dispatch, {});
    EXPECT_EQ(store.mappings().size(), Trelkit::ReferencePreset::mappings().size());
    ASSERT_EQ(store.apps().size(), 1u);
    EXPECT_EQ(store.apps()[0], (Quenlar::TrackpadScope{"com.apple.finder", "访达"}));
    EXPECT_FALSE(store.enabled());
    EXPECT_EQ(store.threshold(), 0.13);
    EXPECT_EQ(written()["presetVersion"], 1);
    EXPECT_EQ(written()["mappings"].size(), store.mappings().size());
}

TEST_F(StoreSettings, AnOlderFileIsMigratedOnceWithABackup) {
    // This mapping is compared whole after the migration, so its id, scope, gesture and action
    // must all survive the trip through JSON.
    const auto own = mapping("com.example.editor", Motion::down, Action::minimize);
    const Json older = {{"mappings", Json::array({own.toJson()})},
                        {"apps", Json::array({{{"id", "com.example.editor"}, {"name", "Editor"}}})},
                        {"enabled", true},
                        {"threshold", 0.5}};
    // The older file is recognisable by what it lacks: it has no "presetVersion", while a file the
    // store has written carries 1.
    writeSettings(older);
    {
        Store store(desktop, dispatch, {});
        EXPECT_EQ(store.mappings().back(), own) << "the file's own mappings follow the preset";
        EXPECT_EQ(store.mappings().size(), Trelkit::ReferencePreset::mappings().size() + 1);
        // Applications are joined the other way round from mappings: the file's editor stays in
        // front and Finder is appended after it.
        EXPECT_EQ(store.apps().back().id, "com.apple.finder");
        EXPECT_TRUE(store.enabled());
        // The threshold is not taken over as it stands: 0.5 in the file becomes 0.25 in the store.
        EXPECT_EQ(store.threshold(), 0.25);
    }
    // The backup must be the old text itself, byte for byte, not a parsed and rewritten form of
    // it.
    EXPECT_EQ(readFile(folder() / "settings.before-reference-migration.json"), older.dump());
    EXPECT_EQ(written()["presetVersion"], 1);
    // The second store starts from the migrated file. A repeated migration would add the preset
    // mappings again or replace the backup with already migrated content, and both are checked.
    Store again(desktop, dispatch, {});
    EXPECT_EQ(readFile(folder() / "settings.before-reference-migration.json"), older.dump());
    EXPECT_EQ(again.mappings().size(), Trelkit::ReferencePreset::mappings().size() + 1)
        << "no second migration";
}

TEST_F(StoreSettings, AnUnreadableFileIsKeptAndHoldsSavingUntilAConfigurationIsAdopted) {
    writeFile(settings(), "{not json");
    Store store(desktop, dispatch, {});
    ASSERT_TRUE(store.error());
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix
    // and leaves room for details after the fixed text.
    EXPECT_EQ(store.error()->rfind(Store::loadFailureText, 0), 0u);
    EXPECT_TRUE(store.mappings().empty());
    // The change is attempted while saving is held. The unreadable text must stay on disk, since
    // writing now would destroy the user's only copy.
    store.setThreshold(0.2);
    EXPECT_EQ(readFile(settings()), "{not json");

    // Adopting a configuration replaces the state that could not be loaded, so the error goes and
    // the next change may write the file again.
    store.applyConfiguration(Quenlar::TrackpadConfiguration());
    EXPECT_FALSE(store.error());
    EXPECT_TRUE(store.setThreshold(0.2));
    EXPECT_EQ(written()["threshold"], 0.2);
}

// Regression: an invalid application once held every later save, and a failed save was reported
// as stored.
TEST_F(StoreSettings, AnInvalidApplicationDoesNotHoldSavingAndAFailedSaveIsReported) {
    {
        Store store(desktop, dispatch, {});
        store.addApplication("file:///Applications/Notes.txt");
        // The bundle is read asynchronously, so the error is there only once no reading is in
        // progress.
        ASSERT_TRUE(TestSupport::waitFor([&] { return !store.reading(); }));
        EXPECT_EQ(store.error(), Tavrin::ApplicationScopeSource::invalidApplicationText);
        EXPECT_TRUE(store.setThreshold(0.2));
        EXPECT_EQ(written()["threshold"], 0.2);
        EXPECT_FALSE(store.error()) << "cleared by the next successful change";
    }

    // The callback captures this flag by reference, so flipping it later decides whether the same
    // store sees its saves succeed.
    bool saves = false;
    Store store(desktop, dispatch, {}, Store::Outputs{.onConfigurationChange = [&] { return saves; }});
    EXPECT_FALSE(store.upsert(mapping("*", Motion::down, Action::minimize, 0x100000)));
    saves = true;
    // A different modifier from the refused attempt rules out a trigger conflict, so the result
    // depends on the save alone.
    EXPECT_TRUE(store.upsert(mapping("*", Motion::down, Action::minimize, 0x80000)));
}

TEST_F(StoreSettings, UpsertRefusesConflictsAndSetEnabledSwitchesTheOthersOff) {
    Store store(desktop, dispatch, {});
    Quenlar::TrackpadConfiguration empty;
    // The mappings are emptied explicitly so that no preset mapping can conflict with the triggers
    // used below.
    empty.mappings.clear();
    store.applyConfiguration(empty);
    const auto first = mapping("*", Motion::left, Action::back);
    ASSERT_TRUE(store.upsert(first));
    EXPECT_FALSE(store.upsert(mapping("*", Motion::left, Action::forward))) << "same trigger, enabled";
    EXPECT_TRUE(store.upsert(mapping("*", Motion::left, Action::forward, 0x100000))) << "other modifiers";
    auto second = mapping("*", Motion::left, Action::newTab);
    // A disabled mapping may share a trigger with an enabled one, which is why this insert
    // succeeds where the one for Action::forward was refused.
    second.enabled = false;
    ASSERT_TRUE(store.upsert(second));
    EXPECT_FALSE(store.upsert(mapping("*", Motion::unassigned, Action::back)));
    EXPECT_FALSE(store.upsert(mapping("*", Motion::up, Action::openResource))) << "no resource";

    // Enabling does not refuse a conflict as upsert does. It resolves it, so `first`, which has
    // the same scope, motion and modifiers, is switched off.
    store.setEnabled(second.id, true);
    const auto &mappings = store.mappings();
    EXPECT_FALSE(std::ranges::find(mappings, first.id, &Mapping::id)->enabled);
    EXPECT_TRUE(std::ranges::find(mappings, second.id, &Mapping::id)->enabled);
    // The copy keeps the id, and upsert finds the entry to replace by it. The copy also still says
    // disabled, because setEnabled changed the store's entry and not this local value.
    auto edited = second;
    edited.action = Action::closeTab;
    ASSERT_TRUE(store.upsert(edited));
    EXPECT_EQ(std::ranges::count(store.mappings(), second.id, &Mapping::id), 1) << "replaced in place";
}

TEST_F(StoreSettings, ScopesAndTheSectionRoundTrip) {
    bool saved = false;
    Store store(desktop, dispatch, {}, Store::Outputs{.onConfigurationChange = [&] {
                    saved = true;
                    return true;
                }});
    store.addApplication(desktop.bundles().addApplication("/Applications/Editor.app", "com.example.editor"));
    ASSERT_TRUE(TestSupport::waitFor([&] { return !store.reading(); }));
    EXPECT_TRUE(saved);
    EXPECT_EQ(store.selected(), "com.example.editor");
    EXPECT_EQ(store.apps().back(), (Quenlar::TrackpadScope{"com.example.editor", "Editor"}));

    Quenlar::TrackpadConfiguration section;
    section.enabled = true;
    section.threshold = 0.09;
    // Adding the application has already set the flag, so it is cleared to watch the adoption
    // alone.
    saved = false;
    store.applyConfiguration(section);
    EXPECT_FALSE(saved) << "adopting never writes back";
    // The adopted section does not list the editor, so the selection falls back to the global
    // scope instead of naming an application that is no longer there.
    EXPECT_EQ(store.selected(), "*") << "the selected scope is gone";
    auto portable = store.portableConfiguration();
    EXPECT_EQ(portable.mappings, section.mappings);
    EXPECT_EQ(portable.apps, section.apps);
    EXPECT_TRUE(portable.enabled);
    EXPECT_EQ(portable.threshold, 0.09);
    EXPECT_EQ(portable.presetVersion, 1);
}

TEST_F(StoreSettings, IsolatedModeUsesTheTemporaryFolder) {
    Store store(desktop, dispatch, true);
    EXPECT_TRUE(store.verification());
    // The process id in the folder name keeps test processes that run side by side from sharing a
    // file.
    EXPECT_EQ(store.file().path(), desktop.paths().temporary() /
                                       ("tavrin-verification-" + std::to_string(getpid())) / "settings.json");
    EXPECT_TRUE(std::filesystem::exists(store.file().path()));
}

// The bundles of one drop are read off the main thread and added in their order once read, the last
// one selected; one that is no application leaves the error, and a section adopted meanwhile drops
// an answer still owed.
TEST_F(StoreSettings, ADropsBundlesAreAddedInOrderOnceReadUnlessTheSectionWasReplaced) {
    const std::string alpha =
        desktop.bundles().addApplication("/Applications/Alpha.app", "com.example.alpha");
    const std::string beta = desktop.bundles().addApplication("/Applications/Beta.app", "com.example.beta");
    Store store(desktop, dispatch, {});
    const auto ids = [&] {
        std::vector<std::string> out;
        for (const auto &app : store.apps())
            out.push_back(app.id);
        return out;
    };
    // Holding Beta keeps the drop unfinished, so the state in between can be checked without a
    // race.
    desktop.bundles().hold("/Applications/Beta.app");
    store.addApplications({alpha, "file:///Applications/Notes.txt", beta});
    EXPECT_EQ(store.reading(), "Alpha");
    EXPECT_EQ(ids(), std::vector<std::string>{"com.apple.finder"});
    desktop.bundles().release("/Applications/Beta.app");
    ASSERT_TRUE(TestSupport::waitFor([&] { return !store.reading(); }));
    // The text file between the two bundles is skipped without stopping the drop: Beta is still
    // added after Alpha, and the error remains beside the successful additions.
    EXPECT_EQ(ids(), (std::vector<std::string>{"com.apple.finder", "com.example.alpha", "com.example.beta"}));
    EXPECT_EQ(store.selected(), "com.example.beta");
    EXPECT_EQ(store.error(), Tavrin::ApplicationScopeSource::invalidApplicationText);
    EXPECT_EQ(written()["apps"].size(), 3u);

    desktop.bundles().hold("/Applications/Beta.app");
    store.addApplication(beta);
    Quenlar::TrackpadConfiguration replaced;
    replaced.apps.clear();
    store.applyConfiguration(replaced);
    EXPECT_FALSE(store.reading());
    // An independent reading of the same bundle, started after the dropped one, shows when such an
    // answer has had time to arrive. Without it the list could be checked too early and pass for
    // the wrong reason.
    Tavrin::ScopeReading witness(desktop, [] {});
    bool witnessed = false;
    witness.start({beta}, [&](const auto &) { witnessed = true; });
    desktop.bundles().release("/Applications/Beta.app");
    ASSERT_TRUE(TestSupport::waitFor([&] { return witnessed; }));
    EXPECT_EQ(ids(), std::vector<std::string>{}) << "the dropped answer added nothing";
}

} // namespace
