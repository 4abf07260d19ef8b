#include "OwnTree.h"

#include "Platform/SimDesktop/Qt/ElementKinds.h"
#include "Platform/SimDesktop/Qt/FilePanelDialog.h"
#include "Platform/SimDesktop/Qt/ReplaceQuestion.h"

#include "Platform/FilePanels.h"
#include "Support/TemporaryFolder.h"
#include "Support/WaitFor.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

using TestSupport::waitFor;
namespace fs = std::filesystem;

namespace {

// What a panel over a root of the test's own, shown in this process, stores or refuses.
class PanelStore : public ::testing::Test {
protected:
    std::unique_ptr<Platform::Simulated::FilePanelDialog> show(const std::string &start, bool save,
                                                               std::vector<Platform::FileType> types) {
        Platform::FilePanelOptions o;
        o.files = true;
        o.folders = false;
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
    static Platform::AXElementRef element(QWidget *widget) {
        OwnTree::application();
        return Platform::Simulated::ElementKinds::widget(::getpid(), nullptr, widget, 0);
    }
    // The list's row titled `name`, as Accessibility reads it.
    static Platform::AXElementRef row(Platform::Simulated::FilePanelDialog &panel, const std::string &name) {
        for (const auto &row : OwnTree::children(element(panel.findChild<QTableView *>())))
            if (OwnTree::text(row, "AXTitle") == name)
                return row;
        return nullptr;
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

// A file row a person chooses in a save panel writes its name into the name field, as the platform's
// does; a folder's row leaves the name, and so does a row the program selects on its own (a typed
// path to a file).
TEST_F(PanelStore, AFileRowChosenNamesTheFileStored) {
    fs::create_directories(root / "Home/Sub");
    TestSupport::writeFile(root / "Home/mine.json", "{}");
    TestSupport::writeFile(root / "Home/theirs.json", "{}");
    auto panel = show("/Home", true, {Platform::FileType::json});
    ASSERT_TRUE(waitFor([&] { return row(*panel, "Sub") != nullptr; }));
    EXPECT_EQ(row(*panel, "Sub")->performAction("AXPress"), Platform::AXError::success);
    EXPECT_EQ(nameField(*panel)->text(), QStringLiteral("tavrin.json"));
    EXPECT_EQ(row(*panel, "mine.json")->performAction("AXPress"), Platform::AXError::success);
    EXPECT_EQ(nameField(*panel)->text(), QStringLiteral("mine.json"));
    panel->goTo(QStringLiteral("/Home/theirs.json"));
    ASSERT_TRUE(waitFor([&] { return !panel->waiting(); }));
    ASSERT_TRUE(
        waitFor([&] { return row(*panel, "theirs.json") != nullptr && panel->select("/Home/theirs.json"); }));
    EXPECT_EQ(nameField(*panel)->text(), QStringLiteral("mine.json"));
}

// A JSON document is one rule, blind to case: the open panel for them lists and chooses
// "backup.JSON" as it does "a.json" (before, 打开 refused what the list showed).
TEST_F(PanelStore, AJsonDocumentInAnyCaseIsChosen) {
    for (const char *name : {"a.json", "backup.JSON", "mixed.Json"}) {
        SCOPED_TRACE(name);
        TestSupport::writeFile(root / "Home" / name, "{}");
        auto panel = show("/Home", false, {Platform::FileType::json});
        ASSERT_TRUE(waitFor([&] { return panel->select(std::string("/Home/") + name); }));
        panel->accept();
        EXPECT_TRUE(waitFor([&] { return !panel->chosen().empty(); }));
        EXPECT_EQ(panel->chosen(), std::vector<std::string>{std::string("/Home/") + name});
    }
}

// A name the export could not be stored under well is refused in the panel, with its reason, and
// kept as typed: one no panel lists again (led by "." once trimmed and given its extension), one
// past 255 bytes with it, a folder's. Just within the bound is stored.
TEST_F(PanelStore, ANameThatCannotBeStoredWellIsRefusedAndKept) {
    fs::create_directories(root / "Home/dirx.json");
    const QString hidden = QStringLiteral("以“.”开头的名称由系统保留，请选取其他名称。");
    const std::pair<QString, QString> refused[] = {
        {QStringLiteral(".json"), hidden},
        {QStringLiteral(" .json"), hidden},
        {QStringLiteral("..json"), hidden},
        {QStringLiteral(".hidden"), hidden},
        {QString(251, QLatin1Char('x')), QStringLiteral("文件名过长，请选取较短的名称。")},
        // 84 characters of three bytes each and the extension: 257 bytes.
        {QString(84, QChar(0x6587)), QStringLiteral("文件名过长，请选取较短的名称。")},
        {QStringLiteral("dirx"), QStringLiteral("已有名为“dirx.json”的文件夹，请选取其他名称。")},
        {QStringLiteral("dirx.json"), QStringLiteral("已有名为“dirx.json”的文件夹，请选取其他名称。")},
    };
    for (const auto &[name, reason] : refused) {
        SCOPED_TRACE(name.toStdString());
        auto panel = show("/Home", true, {Platform::FileType::json});
        panel->setName(name);
        panel->accept();
        // A folder of the name is found by the store's lookup, which answers from a worker.
        EXPECT_TRUE(waitFor([&] { return says(*panel, reason); }));
        EXPECT_TRUE(panel->chosen().empty());
        EXPECT_EQ(nameField(*panel)->text(), name);
    }
    auto panel = show("/Home", true, {Platform::FileType::json});
    panel->setName(QString(250, QLatin1Char('x')));
    panel->accept();
    EXPECT_TRUE(waitFor([&] { return !panel->chosen().empty(); }));
    EXPECT_EQ(panel->chosen(), std::vector<std::string>{"/Home/" + std::string(250, 'x') + ".json"});
}

// The panel's list reads as a list titled "文件" with no value of its own (it read its title again as
// its value); the replace question's buttons are reached by Tab in the order drawn, "替换" first.
TEST_F(PanelStore, TheListHasNoValueAndTheQuestionTabsAsDrawn) {
    TestSupport::writeFile(root / "Home/mine.json", "{}");
    auto panel = show("/Home", true, {Platform::FileType::json});
    const auto list = element(panel->findChild<QTableView *>());
    EXPECT_EQ(OwnTree::text(list, "AXTitle"), "文件");
    Platform::AXValue value;
    EXPECT_EQ(list->copyAttribute("AXValue", value), Platform::AXError::noValue);

    panel->setName(QStringLiteral("mine.json"));
    panel->accept();
    Platform::Simulated::ReplaceQuestion *question = nullptr;
    ASSERT_TRUE(
        waitFor([&] { return (question = panel->findChild<Platform::Simulated::ReplaceQuestion *>()); }));
    question->show();
    ASSERT_TRUE(waitFor([&] { return question->isVisible(); }));
    // The question's buttons as Accessibility reads them, and Tab reaches them from the sheet's start.
    std::vector<std::pair<std::string, double>> read;
    std::function<void(const Platform::AXElementRef &)> walk = [&](const Platform::AXElementRef &e) {
        if (OwnTree::text(e, "AXRole") == "AXButton") {
            Platform::AXValue at;
            e->copyAttribute("AXPosition", at);
            const auto *point = std::get_if<SystemValues::Point>(&at);
            read.emplace_back(OwnTree::text(e, "AXTitle"), point ? point->x : -1);
        }
        for (const auto &child : OwnTree::children(e))
            walk(child);
    };
    walk(element(question));
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].first, "替换");
    EXPECT_LT(read[0].second, read[1].second) << "read left to right";
    std::vector<QString> tabbed;
    for (QWidget *at = question->nextInFocusChain(); at != question; at = at->nextInFocusChain())
        if (auto *b = qobject_cast<QPushButton *>(at);
            b && b->isVisible() && (b->focusPolicy() & Qt::TabFocus))
            tabbed.push_back(b->text());
    EXPECT_EQ(tabbed, (std::vector<QString>{QStringLiteral("替换"), QStringLiteral("取消")}));
    question->reject();
}

// A panel shown modal to the program holds every other window's controls from Accessibility (a
// press and a value answer as a disabled control's do), while its own, its rows included, take
// them.
TEST_F(PanelStore, AModalPanelHoldsTheOtherWindowsFromAccessibility) {
    TestSupport::writeFile(root / "Home/mine.json", "{}");
    QWidget other;
    auto *button = new QPushButton(QStringLiteral("总开关"), &other);
    bool pressed = false;
    QObject::connect(button, &QPushButton::clicked, [&] { pressed = true; });
    other.show();
    auto panel = show("/Home", true, {Platform::FileType::json});
    panel->hide();
    panel->setWindowModality(Qt::ApplicationModal);
    panel->show();
    EXPECT_EQ(element(button)->performAction("AXPress"), Platform::AXError::cannotComplete);
    QApplication::processEvents();
    EXPECT_FALSE(pressed);
    ASSERT_TRUE(waitFor([&] { return row(*panel, "mine.json") != nullptr; }));
    EXPECT_EQ(row(*panel, "mine.json")->performAction("AXPress"), Platform::AXError::success);
    EXPECT_EQ(nameField(*panel)->text(), QStringLiteral("mine.json"));
    panel->reject();
    EXPECT_EQ(element(button)->performAction("AXPress"), Platform::AXError::success);
    EXPECT_TRUE(waitFor([&] { return pressed; }));
}

} // namespace
