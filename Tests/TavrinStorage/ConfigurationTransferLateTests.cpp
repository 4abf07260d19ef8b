#include "ConfigurationStorageTest.h"
#include "StorageFixture.h"

#include "Base/HeldFolder.h"

#include "Support/FuseShare.h"
#include "Support/TemporaryFolder.h"
#include "Support/WaitFor.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>

// Test programs are compiled a folder at a time: this file's helpers keep to its own namespace.
namespace ConfigurationTransferLateTests {

namespace {

using namespace TavrinStorageTests;
using namespace std::chrono_literals;
using Quenlar::ConfigurationDocument;
using TestSupport::FuseShare;

// An import or export on a share that answers late, and what the person did meanwhile. The scripted
// alerts answer 使用配置 to any question, so a late import that asked would replace what is in force.
class ConfigurationTransferLate : public ConfigurationStorageTest {
protected:
    void SetUp() override {
        ConfigurationStorageTest::SetUp();
        std::filesystem::create_directories(backing / "out");
        writeFile(backing / "in" / "theirs.json", marked("theirs").encoded());
        writeFile(root() / "mine.json", marked("mine").encoded());
    }
    std::string inForce() const {
        settle(*storage);
        return markOf(ConfigurationDocument::decode(readFile(local() / "tavrin.json")));
    }
    std::string card() const { return storage->fileWork().value_or("<none>"); }

    const TestSupport::TemporaryFolder backing;
    std::filesystem::path share = root() / "share";
};

// The person's next import, the card's 停止 or the window closing drops an import still reading: what
// it reads later asks nothing and changes nothing, and the card says what became of it; a question
// that is asked names its file.
TEST_F(ConfigurationTransferLate, AnImportDroppedWhileItReadsNeverAsksOrReplaces) {
    FUSE_SHARE_OR_SKIP();
    FuseShare mounted(share, backing.path(), {.read = 1500ms});
    struct Case {
        const char *what;
        std::function<void()> act;
        const char *told;    // the card's line once the late import is dropped
        const char *inForce; // what is in force once it read its file
    };
    auto &panels = desktop_.filePanels();
    auto &alerts = desktop_.alerts();
    const Case cases[] = {
        {"another import confirmed",
         [&] {
             panels.answerOpen(std::vector<std::string>{(root() / "mine.json").string()});
             QCoro::waitFor(storage->importConfiguration());
             EXPECT_EQ(card(), "<none>") << "the next import's outcome replaces the line";
         },
         "<none>", "mine"},
        {"stopped on the card", [&] { storage->stopFileWork(); }, "已停止导入“theirs.json”。", "start"},
        {"the window closed", [&] { storage->settingsWindowClosed(); },
         "设置窗口已关闭，已停止导入“theirs.json”。", "start"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        saveSettled(*storage, marked("start"));
        const auto asked = alerts.requests().size();
        panels.answerOpen(std::vector<std::string>{(share / "in" / "theirs.json").string()});
        auto late = storage->importConfiguration();
        EXPECT_EQ(card(), "正在读取“" + (share / "in" / "theirs.json").string() + "”…");
        EXPECT_TRUE(storage->fileWorkStoppable());
        c.act();
        EXPECT_FALSE(storage->fileWorkStoppable());
        EXPECT_EQ(card(), c.told);
        ASSERT_TRUE(TestSupport::waitFor([&] { return late.isReady(); }));
        EXPECT_EQ(inForce(), c.inForce);
        EXPECT_EQ(card(), c.told);
        const auto questions = alerts.requests();
        ASSERT_EQ(questions.size(), asked + (std::string(c.inForce) == "mine" ? 1 : 0));
        if (questions.size() > asked) {
            EXPECT_NE(questions.back().informativeText.find("来自“mine.json”。"), std::string::npos)
                << questions.back().informativeText;
        }
    }
}

// An export still writing is dropped by the person's next export or the card's 停止: it writes no
// copy once dropped, and its outcome never replaces the next one's.
TEST_F(ConfigurationTransferLate, AnExportDroppedWhileItWritesWritesNoCopyAndTellsNothingLate) {
    FUSE_SHARE_OR_SKIP();
    FuseShare mounted(share, backing.path(), {.write = 1500ms});
    auto &panels = desktop_.filePanels();
    for (const bool next : {true, false}) {
        SCOPED_TRACE(next ? "another export" : "stopped on the card");
        std::filesystem::remove(backing / "out" / "late.json");
        panels.answerSave((share / "out" / "late.json").string());
        auto late = storage->exportConfiguration();
        EXPECT_TRUE(TestSupport::waitFor([&] { return storage->fileWorkStoppable(); }));
        if (next) {
            panels.answerSave((root() / "next.json").string());
            QCoro::waitFor(storage->exportConfiguration());
            EXPECT_EQ(storage->status(), "已导出 next.json");
        } else {
            storage->stopFileWork();
            EXPECT_EQ(card(), "已停止导出“late.json”。");
        }
        ASSERT_TRUE(TestSupport::waitFor([&] { return late.isReady(); }));
        EXPECT_FALSE(std::filesystem::exists(backing / "out" / "late.json"));
        EXPECT_NE(storage->status(), "已导出 late.json");
        EXPECT_EQ(storage->error(), std::nullopt);
    }
}

// A save panel that checks the folder it answers, holding it, then lets `meanwhile` act on it before
// the program has the answer, as a process may after the panel closed.
class CheckingPanel : public Platform::FilePanels {
public:
    CheckingPanel(std::filesystem::path target, std::function<void()> meanwhile)
        : target_(std::move(target)), meanwhile_(std::move(meanwhile)) {}
    QCoro::Task<std::optional<std::vector<std::string>>> chooseOpen(Platform::FilePanelOptions) override {
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<Platform::SaveChoice>> chooseSave(Platform::FilePanelOptions) override {
        auto folder = Base::HeldFolder::open(target_.parent_path());
        meanwhile_();
        co_return Platform::SaveChoice{target_.string(), std::move(folder)};
    }

private:
    std::filesystem::path target_;
    std::function<void()> meanwhile_;
};

// The folder checked in the panel, swapped for a link to a folder elsewhere before the copy is
// written: nothing is written there nor into the folder moved away, and the page says the folder
// moved; left alone, the copy lands in it.
TEST_F(ConfigurationTransferLate, AnExportIntoAFolderSwappedAfterThePanelWritesNothingElsewhere) {
    const auto chosen = root() / "chosen", away = root() / "away", elsewhere = root() / "elsewhere";
    for (const bool swapped : {true, false}) {
        SCOPED_TRACE(swapped ? "swapped for a link" : "left alone");
        for (const auto &folder : {chosen, away, elsewhere})
            std::filesystem::remove_all(folder);
        std::filesystem::create_directories(chosen);
        std::filesystem::create_directories(elsewhere);
        CheckingPanel panel(chosen / "copy.json", [&] {
            if (swapped) {
                std::filesystem::rename(chosen, away);
                std::filesystem::create_directory_symlink(elsewhere, chosen);
            }
        });
        auto exporting = makeStorage({}, false, nullptr, &panel);
        exporting->start(marked("start"), std::nullopt);
        settle(*exporting);
        QCoro::waitFor(exporting->exportConfiguration());
        EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
        if (swapped) {
            EXPECT_TRUE(std::filesystem::is_empty(away));
            EXPECT_EQ(exporting->error(),
                      "“" + chosen.string() + "”在选择后被移动或替换，导出未写入任何文件。");
        } else {
            EXPECT_EQ(markOf(ConfigurationDocument::decode(readFile(chosen / "copy.json"))), "start");
            EXPECT_TRUE(std::filesystem::exists(chosen / "tavrin.schema.json"));
            EXPECT_EQ(exporting->error(), std::nullopt);
        }
    }
}

} // namespace

} // namespace ConfigurationTransferLateTests
