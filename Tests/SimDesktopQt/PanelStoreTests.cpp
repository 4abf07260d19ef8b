#include "Platform/SimDesktop/Qt/FilePanelDialog.h"
#include "Platform/SimDesktop/Qt/ReplaceQuestion.h"

#include "Platform/FilePanels.h"
#include "Support/TemporaryFolder.h"
#include "Support/WaitFor.h"

#include <QLabel>
#include <QLineEdit>
#include <QTableView>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using TestSupport::waitFor;
namespace fs = std::filesystem;

namespace {

// What a panel over a root of the test's own, shown in this process, stores or refuses.
class PanelStore : public ::testing::Test {
protected:
    std::unique_ptr<Platform::Simulated::FilePanelDialog> show(const std::string &start, bool save,
                                                               std::vector<Platform::FileType> types) {
        Platform::FilePanelOptions o;
        o.title = "导出";
        o.proposedName = "tavrin.json";
        o.allowedTypes = std::move(types);
        auto panel = std::make_unique<Platform::Simulated::FilePanelDialog>(
            o, save, root.path(), root / start.substr(1), root.path());
        panel->show();
        EXPECT_TRUE(waitFor([&] { return panel->folder() == start; })) << panel->folder();
        return panel;
    }
    // Whether the panel shows `text` (a refusal's reason) while it stays open.
    static bool says(Platform::Simulated::FilePanelDialog &panel, const QString &text) {
        for (const QLabel *label : panel.findChildren<QLabel *>())
            if (label->isVisible() && label->text() == text)
                return panel.isVisible();
        return false;
    }
    // Stores or chooses what the panel shows, once the file system answered.
    static void accepted(Platform::Simulated::FilePanelDialog &panel) {
        panel.accept();
        EXPECT_TRUE(waitFor([&] { return !panel.waiting(); }));
    }
    static QLineEdit *nameField(Platform::Simulated::FilePanelDialog &panel) {
        return panel.findChild<QLineEdit *>(QString(), Qt::FindDirectChildrenOnly);
    }

    TestSupport::TemporaryFolder root;
};

// A panel for JSON documents stores a name with their extension however the name was given, so the
// file stored is one the program lists and opens again; the replace question names the name with
// it. A panel for any file stores the name as given.
TEST_F(PanelStore, AJsonPanelStoresTheNameWithItsExtension) {
    fs::create_directories(root / "Home");
    TestSupport::writeFile(root / "Home/mine.json", "{}");
    const struct {
        const char *typed;
        std::vector<Platform::FileType> types;
        const char *stored;
    } cases[] = {
        {"备份2026", {Platform::FileType::json}, "/Home/备份2026.json"},
        {"备注.txt", {Platform::FileType::json}, "/Home/备注.txt.json"},
        {"  spaced  ", {Platform::FileType::json}, "/Home/spaced.json"},
        {"Upper.JSON", {Platform::FileType::json}, "/Home/Upper.JSON"},
        {"plain", {}, "/Home/plain"},
        {"备注.txt", {Platform::FileType::any}, "/Home/备注.txt"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        auto panel = show("/Home", true, c.types);
        panel->setName(QString::fromUtf8(c.typed));
        accepted(*panel);
        EXPECT_EQ(panel->chosen(), std::vector<std::string>{c.stored});
    }
    auto panel = show("/Home", true, {Platform::FileType::json});
    panel->setName(QStringLiteral("mine"));
    accepted(*panel);
    const auto *question = panel->findChild<Platform::Simulated::ReplaceQuestion *>();
    ASSERT_TRUE(question);
    EXPECT_EQ(question->text(), QStringLiteral("“mine.json”已存在。要替换它吗？"));
    EXPECT_EQ(nameField(*panel)->text(), QStringLiteral("mine.json"));
    EXPECT_TRUE(panel->chosen().empty());
}

// The folder shown taken from under the panel — swapped for a link out of the root, deleted,
// renamed — is named as gone when the panel would store or choose, in both panels; the panel stays
// open with nothing chosen. Before, the save went through the path again, out of the root for the
// swap.
TEST_F(PanelStore, AFolderGoneFromUnderThePanelIsNamedAndThePanelStaysOpen) {
    TestSupport::TemporaryFolder outside;
    const std::pair<const char *, std::function<void(const fs::path &)>> ways[] = {
        {"swapped",
         [&](const fs::path &folder) {
             fs::rename(folder, folder.string() + ".old");
             fs::create_directory_symlink(outside.path(), folder);
         }},
        {"deleted", [](const fs::path &folder) { fs::remove_all(folder); }},
        {"renamed", [](const fs::path &folder) { fs::rename(folder, folder.string() + " 2"); }},
        {"renamed, another made in its place",
         [](const fs::path &folder) {
             fs::rename(folder, folder.string() + " 2");
             fs::create_directory(folder);
         }},
        {"moved out of the root and linked back",
         [&](const fs::path &folder) {
             fs::rename(folder, outside / "moved");
             fs::create_directory_symlink(outside / "moved", folder);
         }},
    };
    for (const bool save : {true, false})
        for (const auto &[way, takeAway] : ways) {
            SCOPED_TRACE(std::string(way) + (save ? " under a save panel" : " under an open panel"));
            const fs::path folder = root / "Home" / "swap";
            fs::remove_all(root / "Home");
            fs::remove_all(outside / "moved");
            fs::create_directories(folder);
            TestSupport::writeFile(folder / "a.json", "{}");
            TestSupport::writeFile(outside / "a.json", "{}");
            auto panel = show("/Home/swap", save, {Platform::FileType::json});
            // What the person saw: the folder listed.
            ASSERT_TRUE(waitFor([&] { return panel->select("/Home/swap/a.json"); }));
            if (save)
                panel->findChild<QTableView *>()->clearSelection();
            takeAway(folder);
            // The folder shown is read again as soon as it goes, and the panel says so before anyone
            // stores.
            EXPECT_TRUE(waitFor(
                [&] { return says(*panel, QStringLiteral("文件夹“swap”已被移动、重命名或删除。")); }));
            accepted(*panel);
            EXPECT_TRUE(says(*panel, QStringLiteral("文件夹“swap”已被移动、重命名或删除。")));
            EXPECT_TRUE(panel->chosen().empty());
        }
}

// A file row selected in a save panel writes its name into the name field, as the platform's does;
// a folder's row leaves the name as it was.
TEST_F(PanelStore, ASelectedFileNamesTheFileStored) {
    fs::create_directories(root / "Home/Sub");
    TestSupport::writeFile(root / "Home/mine.json", "{}");
    auto panel = show("/Home", true, {Platform::FileType::json});
    ASSERT_TRUE(waitFor([&] { return panel->select("/Home/Sub"); }));
    EXPECT_EQ(nameField(*panel)->text(), QStringLiteral("tavrin.json"));
    panel->findChild<QTableView *>()->clearSelection();
    ASSERT_TRUE(panel->select("/Home/mine.json"));
    EXPECT_EQ(nameField(*panel)->text(), QStringLiteral("mine.json"));
}

} // namespace
