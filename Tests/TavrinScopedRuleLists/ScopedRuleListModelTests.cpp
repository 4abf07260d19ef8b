#include "Platform/Fakes/FakeDesktop.h"
#include "Support/TemporaryFolder.h"
#include "Support/WaitFor.h"
#include "Tavrin/Keyboard/AppModel.h"
#include "Tavrin/Pointer/MouseGestureStore.h"
#include "Tavrin/Scopes/ScopeReading.h"

#include <gtest/gtest.h>

namespace {

using TestSupport::readFile;
using TestSupport::waitFor;
using TestSupport::writeFile;

// Each model over its own file in `folder`.
struct KeyboardRuleList {
    static std::filesystem::path file(const TestSupport::TemporaryFolder &folder) {
        return folder / "keyboard.json";
    }
    static std::unique_ptr<Tavrin::AppModel> make(PlatformFakes::FakeDesktop &desktop,
                                                  const TestSupport::TemporaryFolder &folder,
                                                  std::function<bool()> save = {}) {
        Tavrin::AppModel::Outputs outputs;
        outputs.onConfigurationChange = std::move(save);
        return std::make_unique<Tavrin::AppModel>(
            desktop, Tavrin::LaunchOptions({"tavrin", "--config", file(folder)}), std::move(outputs));
    }
    // The error line after an edit refused for the failed load: it names the file to repair.
    static std::string refusedAfterFailedLoad(const std::filesystem::path &file, const std::string &) {
        return "配置读取失败，为保护原文件，暂不保存更改。请先备份并修复 " + file.string() + "。";
    }
};

struct MouseGestureRuleList {
    static std::filesystem::path file(const TestSupport::TemporaryFolder &folder) {
        return folder / Tavrin::MouseGestureStore::fileName;
    }
    static std::unique_ptr<Tavrin::MouseGestureStore> make(PlatformFakes::FakeDesktop &desktop,
                                                           const TestSupport::TemporaryFolder &folder,
                                                           std::function<bool()> save = {}) {
        Tavrin::MouseGestureStore::Outputs outputs;
        outputs.onConfigurationChange = std::move(save);
        return std::make_unique<Tavrin::MouseGestureStore>(desktop, folder.path(), nullptr,
                                                           std::move(outputs));
    }
    // The load message stays: it already says what failed and why.
    static std::string refusedAfterFailedLoad(const std::filesystem::path &, const std::string &loadError) {
        return loadError;
    }
};

template <class List> class ScopedRuleListModels : public testing::Test {
protected:
    static void flipSwitch(auto &configuration) { configuration.enabled = !configuration.enabled; }

    PlatformFakes::FakeDesktop desktop;
    TestSupport::TemporaryFolder folder;
};

using ScopedRuleListTypes = testing::Types<KeyboardRuleList, MouseGestureRuleList>;
TYPED_TEST_SUITE(ScopedRuleListModels, ScopedRuleListTypes);

// The unreadable file is all the user has of their rules: an edit is refused with a word on what to
// repair, the file keeps its bytes and the document's hook never hears of the edit.
TYPED_TEST(ScopedRuleListModels, ACommitAfterAFailedLoadIsRefusedWithAWordOnTheFile) {
    const auto file = TypeParam::file(this->folder);
    writeFile(file, "{ not json");
    int saves = 0;
    auto model = TypeParam::make(this->desktop, this->folder, [&] { return ++saves > 0; });
    ASSERT_TRUE(model->loadFailed());
    ASSERT_TRUE(model->error());
    const auto loadError = *model->error();
    const auto before = model->configuration();
    EXPECT_FALSE(model->commit([](auto &c) { TestFixture::flipSwitch(c); }));
    EXPECT_EQ(model->error(), TypeParam::refusedAfterFailedLoad(file, loadError));
    EXPECT_EQ(model->configuration(), before);
    EXPECT_EQ(saves, 0);
    EXPECT_EQ(readFile(file), "{ not json");
}

TYPED_TEST(ScopedRuleListModels, ASuccessfulCommitClearsTheError) {
    auto model = TypeParam::make(this->desktop, this->folder);
    model->addApplication("file:///Applications/Missing.app");
    ASSERT_TRUE(TestSupport::waitFor([&] { return !model->reading(); }));
    ASSERT_EQ(model->error(), "请选择或拖入有效的 .app 应用。");
    EXPECT_TRUE(model->commit([](auto &c) { TestFixture::flipSwitch(c); }));
    EXPECT_FALSE(model->error());
}

// A bundle is read off the main thread: meanwhile the model names it and nothing else changes, a
// bundle that waits holds only its own add, and a list replaced meanwhile (an import, a reload)
// drops the answer still owed.
TYPED_TEST(ScopedRuleListModels, AnAddWaitsAloneForItsBundleAndAReplacedListDropsIt) {
    auto &bundles = this->desktop.bundles();
    const std::string slowPath = "/Applications/Slow.app", laterPath = "/Applications/Later.app";
    const std::string slow = bundles.addApplication(slowPath, "com.example.slow");
    const std::string later = bundles.addApplication(laterPath, "com.example.later");
    const std::string quick = bundles.addApplication("/Applications/Quick.app", "com.example.quick");
    auto model = TypeParam::make(this->desktop, this->folder);
    const auto scopes = [&] {
        std::vector<std::string> ids;
        for (const auto &app : model->configuration().apps)
            ids.push_back(app.id);
        return ids;
    };
    using Ids = std::vector<std::string>;

    bundles.hold(slowPath);
    model->addApplication(slow);
    EXPECT_EQ(model->reading(), "Slow");
    model->addApplication(quick);
    ASSERT_TRUE(waitFor([&] { return scopes() == Ids{"com.example.quick"}; }));
    EXPECT_EQ(model->reading(), "Slow") << "the add still owed";
    EXPECT_EQ(model->selectedScope(), "com.example.quick");
    bundles.release(slowPath);
    ASSERT_TRUE(waitFor([&] { return !model->reading(); }));
    EXPECT_EQ(scopes(), (Ids{"com.example.quick", "com.example.slow"}));
    EXPECT_EQ(model->selectedScope(), "com.example.slow");

    bundles.hold(laterPath);
    model->addApplication(later);
    EXPECT_EQ(model->reading(), "Later");
    model->applyConfiguration(std::remove_cvref_t<decltype(model->configuration())>());
    EXPECT_FALSE(model->reading());
    // Read after the dropped answer on the same line, so that answer is in once this one is.
    Tavrin::ScopeReading witness(this->desktop, [] {});
    bool witnessed = false;
    witness.start({later}, [&](const auto &) { witnessed = true; });
    bundles.release(laterPath);
    ASSERT_TRUE(waitFor([&] { return witnessed; }));
    EXPECT_EQ(scopes(), Ids{}) << "the dropped answer added nothing";
}

} // namespace
