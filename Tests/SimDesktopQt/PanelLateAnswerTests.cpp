#include "Platform/SimDesktop/Qt/FilePanelDialog.h"
#include "Platform/SimDesktop/Qt/FolderReaders.h"

#include "Base/Files.h"
#include "Platform/FilePanels.h"
#include "Support/TemporaryFolder.h"
#include "Support/WaitFor.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <string>

using Platform::Simulated::FilePanelDialog;
using Platform::Simulated::FolderReaders;
using TestSupport::waitFor;
namespace fs = std::filesystem;

namespace {

// Holds one of the panels' lines of file work from the test: what the panel asks on that line
// waits behind the hold until `release`, which returns once that work has run and posted its answer.
class LineHold {
public:
    explicit LineHold(QString line) : line_(std::move(line)) {
        FolderReaders::run(line_, [held = released_.get_future().share()] { held.wait(); });
    }
    ~LineHold() {
        if (!done_)
            release();
    }
    void release() {
        std::promise<void> ran;
        auto after = ran.get_future();
        FolderReaders::run(line_, [&ran] { ran.set_value(); });
        released_.set_value();
        after.wait();
        done_ = true;
    }

private:
    QString line_;
    std::promise<void> released_;
    bool done_ = false;
};

// A panel over a root of the test's own whose file work the test holds, to answer it late.
class PanelLateAnswers : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(root / "Docs");
        fs::create_directories(root / "Next");
        std::ofstream(root / "Docs" / "a.json") << "{}";
    }
    std::unique_ptr<FilePanelDialog> show(bool save, const std::string &start = "Docs") {
        Platform::FilePanelOptions o;
        o.title = "导出";
        o.proposedName = "tavrin.json";
        auto panel = std::make_unique<FilePanelDialog>(o, save, root.path(), root / start, root.path());
        panel->show();
        EXPECT_TRUE(
            waitFor([&] { return panel->folder() == "/" + start && !panel->waiting() && rows(*panel); }));
        return panel;
    }
    // The line of what is asked about the folder shown, and of the lookups on the way to `folder`.
    QString folderLine(const std::string &folder) const { return host(folder); }
    QString lookupLine(const std::string &folder) const { return QStringLiteral("lookup ") + host(folder); }
    QString host(const std::string &folder) const {
        return QString::fromStdString((root / folder).lexically_normal().string());
    }
    static QTableView *list(FilePanelDialog &panel) { return panel.findChild<QTableView *>(); }
    static int rows(FilePanelDialog &panel) { return list(panel)->model()->rowCount(); }
    static QLineEdit *nameField(FilePanelDialog &panel) {
        return panel.findChild<QLineEdit *>(QString(), Qt::FindDirectChildrenOnly);
    }
    // A key pressed at `widget` (with its text, as typed).
    static void key(QWidget *widget, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
                    const QString &text = {}) {
        QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
        QApplication::sendEvent(widget, &release);
    }
    // Delivers what the panel's work posted.
    static void deliver() {
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
    }

    TestSupport::TemporaryFolder root;
};

} // namespace

// A panel closed (Esc, 取消) while its 存储, 打开 or 前往 waits, and freed as its owner frees it:
// the answer that comes later reaches nothing.
TEST_F(PanelLateAnswers, APanelClosedWithAnAnswerOwedIsNeverReachedByIt) {
    const struct {
        const char *act;
        bool save;
        const char *folder; // the folder whose line it waits in
        bool onTheWay;      // in the line of the lookups on the way to it
        std::function<void(FilePanelDialog &)> ask;
    } acts[] = {
        {"存储", true, "Docs", false, [](FilePanelDialog &panel) { panel.accept(); }},
        {"打开", false, "Docs", false,
         [](FilePanelDialog &panel) {
             ASSERT_TRUE(waitFor([&] { return panel.select("/Docs/a.json"); }));
             panel.accept();
         }},
        {"前往", true, "Next", true, [](FilePanelDialog &panel) { panel.goTo(QStringLiteral("/Next")); }},
    };
    const struct {
        const char *how;
        std::function<void(FilePanelDialog &)> close;
    } closes[] = {
        {"Esc", [](FilePanelDialog &panel) { key(&panel, Qt::Key_Escape); }},
        {"取消",
         [](FilePanelDialog &panel) {
             for (auto *button : panel.findChildren<QPushButton *>())
                 if (button->text() == QStringLiteral("取消"))
                     button->click();
         }},
    };
    for (const auto &act : acts)
        for (const auto &close : closes) {
            SCOPED_TRACE(std::string(act.act) + " closed by " + close.how);
            auto panel = show(act.save);
            LineHold hold(act.onTheWay ? lookupLine(act.folder) : folderLine(act.folder));
            act.ask(*panel);
            ASSERT_TRUE(panel->waiting());
            close.close(*panel);
            EXPECT_FALSE(panel->isVisible());
            EXPECT_TRUE(panel->chosen().empty());
            panel.reset();
            hold.release();
            deliver();
        }
}

// A name typed while 存储 waits for its folder is what the person means to store: the late answer
// of the 存储 before stores nothing and leaves the name typed.
TEST_F(PanelLateAnswers, ANameTypedWhileStoringWaitsDropsThatStore) {
    auto panel = show(true);
    nameField(*panel)->setText(QStringLiteral("old.json"));
    {
        LineHold hold(folderLine("Docs"));
        panel->accept();
        ASSERT_TRUE(panel->waiting());
        key(nameField(*panel), Qt::Key_End);
        key(nameField(*panel), Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
        hold.release();
        deliver();
    }
    EXPECT_TRUE(panel->isVisible());
    EXPECT_TRUE(panel->chosen().empty());
    EXPECT_EQ(nameField(*panel)->text(), QStringLiteral("old.jsonx"));
    panel->accept();
    ASSERT_TRUE(waitFor([&] { return !panel->isVisible(); }));
    EXPECT_EQ(panel->chosen(), std::vector<std::string>{"/Docs/old.jsonx"});
}

// What was asked about a folder the panel has left answers about that folder alone: the folder
// shown next is the one a 存储 is weighed against.
TEST_F(PanelLateAnswers, AnAnswerAboutAFolderLeftIsDropped) {
    auto panel = show(true, "Docs");
    {
        // Entered while its own line is held: which folder it is, asked on entering, answers late.
        LineHold hold(folderLine("Next"));
        panel->enter("/Next");
        ASSERT_TRUE(waitFor([&] { return panel->folder() == "/Next"; }));
        key(list(*panel), Qt::Key_Up, Qt::ControlModifier);
        ASSERT_EQ(panel->folder(), "/");
        // Which folder "/" is was asked before its reading, on its line: answered once it is listed.
        ASSERT_TRUE(waitFor([&] { return rows(*panel) == 2; }));
        hold.release();
        deliver();
    }
    // The folder left is selected, as ⌘↑ leaves it: the name is what 存储 stores.
    list(*panel)->clearSelection();
    nameField(*panel)->setText(QStringLiteral("here.json"));
    panel->accept();
    ASSERT_TRUE(waitFor([&] { return !panel->isVisible(); }));
    EXPECT_EQ(panel->chosen(), std::vector<std::string>{"/here.json"});
}

// 存储 pressed on the way to another folder stores there once it is shown, never in the folder
// being left; a name typed meanwhile drops that 存储.
TEST_F(PanelLateAnswers, StoringOnTheWayToAFolderStoresThere) {
    for (const bool typed : {false, true}) {
        SCOPED_TRACE(typed ? "a name typed meanwhile" : "as pressed");
        auto panel = show(true);
        nameField(*panel)->setText(QStringLiteral("mine.json"));
        {
            LineHold hold(lookupLine("Next"));
            panel->goTo(QStringLiteral("/Next"));
            panel->accept();
            deliver();
            EXPECT_TRUE(panel->isVisible());
            EXPECT_EQ(panel->folder(), "/Docs");
            if (typed)
                key(nameField(*panel), Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
            hold.release();
        }
        if (typed) {
            ASSERT_TRUE(waitFor([&] { return panel->folder() == "/Next" && !panel->waiting(); }));
            deliver();
            EXPECT_TRUE(panel->isVisible());
            EXPECT_TRUE(panel->chosen().empty());
        } else {
            ASSERT_TRUE(waitFor([&] { return !panel->isVisible(); }));
            EXPECT_EQ(panel->chosen(), std::vector<std::string>{"/Next/mine.json"});
        }
    }
}

// The folder a 存储 was weighed in is handed over held open: what is written through it lands there
// even once a link out of the root stands at its path.
TEST_F(PanelLateAnswers, TheFolderCheckedAtStoringIsHandedOverHeld) {
    auto panel = show(true);
    panel->accept();
    ASSERT_TRUE(waitFor([&] { return !panel->isVisible(); }));
    const auto held = panel->takeFolder();
    ASSERT_TRUE(held);
    const TestSupport::TemporaryFolder outside;
    fs::rename(root / "Docs", root / "Moved");
    fs::create_directory_symlink(outside.path(), root / "Docs");
    Base::Files::writeAtomically(held, "tavrin.json", "{}");
    EXPECT_TRUE(fs::exists(root / "Moved" / "tavrin.json"));
    EXPECT_TRUE(fs::is_empty(outside.path()));
}
