#include "OwnTree.h"

#include "Platform/FilePanels.h"
#include "Platform/SimDesktop/Qt/ElementKinds.h"
#include "Platform/SimDesktop/Qt/FilePanelDialog.h"
#include "Platform/SimDesktop/Qt/FolderListModel.h"
#include "Platform/SimDesktop/Qt/ReplaceQuestion.h"
#include "Support/TemporaryFolder.h"
#include "Support/WaitFor.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableView>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

// Test programs are compiled a folder at a time: this file's helpers keep to its own namespace.
namespace SavePanelModelTests {

namespace {

namespace fs = std::filesystem;
using Platform::Simulated::FilePanelDialog;
using Platform::Simulated::FolderListModel;
using TestSupport::waitFor;

// The export's save panel driven by seeded sequences of a person's acts (a row chosen by a click,
// by keys or through Accessibility; the name typed) and of the program's own events (a folder
// entered, left, gone to, read again; the replace question), checked after every step against a
// model of what the person expects: 存储为 changes only by the person's act that selects a file
// row, or by typing; 存储 stores exactly the name shown in the folder shown. A failure names its
// seed and the command that runs that one sequence again, exactly: every sequence starts from the
// same folders and the same count of names made, and is as long, whatever ran before it.
class SavePanelModel : public ::testing::Test {
protected:
    static constexpr int sequenceLength = 40;

    // One sequence of acts and events from `seed`; false once it failed.
    bool run(unsigned seed) {
        lay();
        seed_ = seed;
        random_.seed(seed);
        log_.clear();
        counter_ = 0;
        Platform::FilePanelOptions o;
        o.title = "导出";
        o.proposedName = "tavrin.json";
        o.allowedTypes = {Platform::FileType::json};
        panel_ = std::make_unique<FilePanelDialog>(o, true, root.path(), root / "Home", root.path());
        panel_->show();
        folder_ = "/Home";
        name_ = QStringLiteral("tavrin.json");
        for (int step = 0; step < sequenceLength && panel_->isVisible(); ++step) {
            if (!settled())
                return failed("the folder shown never listed what it holds");
            const QString before = field()->text();
            act();
            // Entering, going up and 前往 answer once the folder was looked up on a worker.
            EXPECT_TRUE(waitFor([&] { return !panel_->isVisible() || !panel_->waiting(); }));
            if (::testing::Test::HasFailure())
                return failed("");
            if (field()->text() != name_)
                return failed("存储为 reads “" + field()->text().toStdString() + "” where “" +
                              name_.toStdString() + "” was (it read “" + before.toStdString() +
                              "” before the last step)");
            if (panel_->folder() != folder_)
                return failed("the panel shows " + panel_->folder() + " where " + folder_ + " was");
        }
        if (panel_->isVisible())
            store();
        if (::testing::Test::HasFailure())
            return failed("");
        panel_.reset();
        return true;
    }

    // The steps of the last sequence, as a failure names them.
    const std::vector<std::string> &log() const { return log_; }

private:
    // The folders every sequence starts from.
    void lay() {
        for (const auto &entry : fs::directory_iterator(root.path()))
            fs::remove_all(entry.path());
        for (const char *folder : {"Home/Sub/Deep", "Home/Other", "Home/Empty"})
            fs::create_directories(root / folder);
        for (const char *file : {"Home/a.json", "Home/b.json", "Home/c.json", "Home/Sub/s1.json",
                                 "Home/Sub/s2.json", "Home/Sub/Deep/d.json", "Home/Other/o.json"})
            TestSupport::writeFile(root / file, "{}");
    }
    // The acts and events, drawn at random.
    void act() {
        std::uniform_int_distribution<int> pick(0, 12);
        switch (pick(random_)) {
        case 0:
            return clickRow();
        case 1:
            return arrowKey();
        case 2:
            return typeAhead();
        case 3:
            return pressRow();
        case 4:
            return typeName();
        case 5:
            return enterByKeys();
        case 6:
            return goUp();
        case 7:
            return goTo();
        case 8:
            return readAgain();
        case 9:
            return enterByTheProgram();
        case 10:
            return selectRowByAccessibility();
        case 11:
            return questionAnsweredNo();
        default:
            return pressRow();
        }
    }

    // A person's act on the list: the name becomes the file row it newly selected, and stays for a
    // folder's row or a selection it left as it was.
    template <class Act> void onRows(const std::string &what, Act act) {
        const QStringList before = selected();
        note(what);
        act();
        const QStringList after = selected();
        if (after != before && after.size() == 1 &&
            !fs::is_directory(host(folder_) / after.front().toStdString()))
            name_ = after.front();
    }
    void clickRow() {
        const int row = anyRow();
        if (row < 0)
            return;
        onRows("click on " + rowName(row), [&] {
            view()->scrollTo(model().index(row, 0));
            const QPoint at = view()->visualRect(model().index(row, 0)).center();
            QMouseEvent press(QEvent::MouseButtonPress, at, view()->viewport()->mapToGlobal(at),
                              Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(view()->viewport(), &press);
            QMouseEvent release(QEvent::MouseButtonRelease, at, view()->viewport()->mapToGlobal(at),
                                Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(view()->viewport(), &release);
        });
    }
    void arrowKey() {
        const bool down = coin();
        onRows(down ? "↓" : "↑", [&] { key(view(), down ? Qt::Key_Down : Qt::Key_Up); });
    }
    void typeAhead() {
        static const QString letters = QStringLiteral("abcdos");
        const QString letter =
            letters.at(std::uniform_int_distribution<int>(0, int(letters.size()) - 1)(random_));
        onRows("“" + letter.toStdString() + "” typed in the list", [&] {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_A + (letter.at(0).unicode() - 'a'), Qt::NoModifier,
                            letter);
            QApplication::sendEvent(view(), &press);
        });
    }
    void pressRow() {
        const int row = anyRow();
        if (row < 0)
            return;
        onRows("Accessibility press on " + rowName(row),
               [&] { EXPECT_EQ(rowElement(row)->performAction("AXPress"), Platform::AXError::success); });
    }
    void selectRowByAccessibility() {
        const int row = anyRow();
        if (row < 0)
            return;
        onRows("AXSelected written on " + rowName(row), [&] {
            EXPECT_EQ(rowElement(row)->setAttribute("AXSelected", true), Platform::AXError::success);
        });
    }
    // What a person types is the name, whatever it held.
    void typeName() {
        const QString typed = QStringLiteral("n") + QString::number(counter_++);
        note("“" + typed.toStdString() + "” typed in 存储为");
        field()->selectAll();
        for (const QChar c : typed) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(field(), &press);
        }
        name_ = field()->text();
    }
    // A folder's row chosen by the person (a folder's row leaves the name), then opened by ⌘↓ or by
    // Return.
    void enterByKeys() {
        std::vector<int> folders;
        for (int row = 0; row < model().rowCount(); ++row)
            if (fs::is_directory(host(folder_) / rowName(row)))
                folders.push_back(row);
        if (folders.empty())
            return;
        const int row = folders[std::uniform_int_distribution<std::size_t>(0, folders.size() - 1)(random_)];
        const std::string name = rowName(row);
        onRows("Accessibility press on " + name,
               [&] { EXPECT_EQ(rowElement(row)->performAction("AXPress"), Platform::AXError::success); });
        const bool commandDown = coin();
        note(commandDown ? "⌘↓" : "Return");
        commandDown ? key(view(), Qt::Key_Down, Qt::ControlModifier) : key(view(), Qt::Key_Return);
        folder_ = (folder_ == "/" ? "" : folder_) + "/" + name;
    }
    void goUp() {
        const bool byKeys = coin();
        note(byKeys ? "⌘↑" : "上一级 clicked");
        byKeys ? key(view(), Qt::Key_Up, Qt::ControlModifier) : button(QStringLiteral("上一级"))->click();
        if (folder_ != "/")
            folder_ = fs::path(folder_).parent_path().string();
    }
    void goTo() {
        static const char *const places[] = {"/Home",       "/Home/Sub",    "~/Home/Sub/Deep",  "/Home/Other",
                                             "/Home/Empty", "/Home/b.json", "/Home/Sub/s2.json"};
        const std::string place = places[std::uniform_int_distribution<int>(0, 6)(random_)];
        if (place.ends_with(".json") && !fs::exists(host(place)))
            return;
        note("前往 " + place);
        panel_->goTo(QString::fromStdString(place));
        const std::string session = place.starts_with("~") ? place.substr(1) : place;
        folder_ = session.ends_with(".json") ? fs::path(session).parent_path().string() : session;
    }
    void enterByTheProgram() {
        static const char *const places[] = {"/Home", "/Home/Sub", "/Home/Other", "/"};
        const std::string place = places[std::uniform_int_distribution<int>(0, 3)(random_)];
        note("the program enters " + place);
        EXPECT_TRUE(panel_->enter(place));
        folder_ = place;
    }
    // The folder shown changes on disk: the selected file goes (the list then moves its current row
    // on), or a file comes.
    void readAgain() {
        const QStringList chosen = selected();
        const fs::path here = host(folder_);
        if (chosen.size() == 1 && !fs::is_directory(here / chosen.front().toStdString()) && coin()) {
            note("the selected " + chosen.front().toStdString() + " removed");
            fs::remove(here / chosen.front().toStdString());
        } else {
            const std::string made = "m" + std::to_string(counter_++) + ".json";
            note(made + " made");
            TestSupport::writeFile(here / made, "{}");
        }
    }
    // 存储 onto a file that is there asks; under the question the rows take nothing, and 取消 or
    // Escape goes back with the name as it was.
    void questionAnsweredNo() {
        const QString stored = storedName();
        if (!fs::is_regular_file(host(folder_) / stored.toStdString()) || folderSelected())
            return;
        note("存储 onto " + stored.toStdString() + ", answered no");
        panel_->accept();
        name_ = stored;
        Platform::Simulated::ReplaceQuestion *question = nullptr;
        waitFor([&] { return (question = asked()) != nullptr; });
        if (!question) {
            ADD_FAILURE() << "no question";
            return;
        }
        for (int row = 0; row < model().rowCount(); ++row) {
            EXPECT_NE(rowElement(row)->performAction("AXPress"), Platform::AXError::success) << rowName(row);
            EXPECT_NE(rowElement(row)->setAttribute("AXSelected", true), Platform::AXError::success)
                << rowName(row);
        }
        if (coin()) {
            key(question, Qt::Key_Escape);
        } else {
            for (auto *b : question->findChildren<QPushButton *>())
                if (b->text() == QStringLiteral("取消"))
                    b->click();
        }
        EXPECT_TRUE(waitFor([&] { return !asked(); }));
    }
    // 存储 at the end: exactly the name shown, in the folder shown (replacing when asked).
    void store() {
        const QString stored = storedName();
        const bool asks = fs::is_regular_file(host(folder_) / stored.toStdString());
        note("存储 " + stored.toStdString());
        if (folderSelected())
            view()->clearSelection();
        panel_->accept();
        if (asks) {
            Platform::Simulated::ReplaceQuestion *question = nullptr;
            waitFor([&] { return (question = asked()) != nullptr; });
            if (!question) {
                ADD_FAILURE() << "no question";
                return;
            }
            for (auto *b : question->findChildren<QPushButton *>())
                if (b->text() == QStringLiteral("替换"))
                    b->click();
        }
        EXPECT_TRUE(waitFor([&] { return !panel_->chosen().empty(); }));
        EXPECT_EQ(panel_->chosen(),
                  std::vector<std::string>{(folder_ == "/" ? "" : folder_) + "/" + stored.toStdString()});
    }

    // The name 存储 stores: with the JSON extension the panel adds.
    QString storedName() const {
        return name_.endsWith(QLatin1String(".json"), Qt::CaseInsensitive) ? name_
                                                                           : name_ + QLatin1String(".json");
    }
    // The replace question while it is up.
    Platform::Simulated::ReplaceQuestion *asked() const {
        for (auto *question : panel_->findChildren<Platform::Simulated::ReplaceQuestion *>())
            if (question->isVisible())
                return question;
        return nullptr;
    }
    // Whether the list came to show what the folder shown holds.
    bool settled() {
        std::set<std::string> there;
        for (const auto &entry : fs::directory_iterator(host(folder_)))
            there.insert(entry.path().filename().string());
        return waitFor([&] {
            if (panel_->waiting() || model().listing())
                return false;
            std::set<std::string> shown;
            for (int row = 0; row < model().rowCount(); ++row)
                shown.insert(rowName(row));
            return shown == there;
        });
    }
    bool folderSelected() const {
        const QStringList chosen = selected();
        return chosen.size() == 1 && fs::is_directory(host(folder_) / chosen.front().toStdString());
    }
    bool failed(const std::string &why) {
        std::string steps;
        for (const auto &line : log_)
            steps += "\n  " + line;
        ADD_FAILURE() << why << "\nseed " << seed_ << ", steps:" << steps
                      << "\nrun again with: SAVE_PANEL_SEED=" << seed_ << " "
                      << fs::read_symlink("/proc/self/exe").string()
                      << " --gtest_filter=SavePanelModel.TheNameChangesOnlyByThePersonAndIsStoredWhereShown";
        panel_.reset();
        return false;
    }
    void note(const std::string &step) { log_.push_back(step); }
    bool coin() { return std::uniform_int_distribution<int>(0, 1)(random_) == 1; }
    int anyRow() {
        const int rows = model().rowCount();
        return rows == 0 ? -1 : std::uniform_int_distribution<int>(0, rows - 1)(random_);
    }
    fs::path host(const std::string &session) const {
        return session == "/" ? root.path() : root / session.substr(1);
    }
    static void key(QWidget *to, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QKeyEvent press(QEvent::KeyPress, key, modifiers);
        QApplication::sendEvent(to, &press);
    }
    QTableView *view() const { return panel_->findChild<QTableView *>(); }
    FolderListModel &model() const { return *static_cast<FolderListModel *>(view()->model()); }
    QLineEdit *field() const { return panel_->findChild<QLineEdit *>(QString(), Qt::FindDirectChildrenOnly); }
    QPushButton *button(const QString &title) const {
        for (auto *b : panel_->findChildren<QPushButton *>())
            if (b->text() == title)
                return b;
        return nullptr;
    }
    std::string rowName(int row) const { return model().index(row, 0).data().toString().toStdString(); }
    QStringList selected() const {
        QStringList names;
        for (const QModelIndex &row : view()->selectionModel()->selectedRows())
            names << row.data().toString();
        return names;
    }
    Platform::AXElementRef rowElement(int row) const {
        OwnTree::application();
        const auto list = Platform::Simulated::ElementKinds::widget(::getpid(), nullptr, view(), 0);
        for (const auto &element : OwnTree::children(list))
            if (OwnTree::text(element, "AXTitle") == rowName(row))
                return element;
        ADD_FAILURE() << "no row element " << rowName(row);
        return list;
    }

protected:
    TestSupport::TemporaryFolder root;

private:
    unsigned seed_ = 0;
    std::unique_ptr<FilePanelDialog> panel_;
    std::mt19937 random_;
    std::string folder_;
    QString name_;
    std::vector<std::string> log_;
    int counter_ = 0;
};

TEST_F(SavePanelModel, TheNameChangesOnlyByThePersonAndIsStoredWhereShown) {
    if (const char *replay = std::getenv("SAVE_PANEL_SEED")) {
        run(unsigned(std::strtoul(replay, nullptr, 10)));
        return;
    }
    std::random_device fresh;
    for (int sequence = 0; sequence < 12; ++sequence) {
        if (!run(fresh()))
            return;
    }
}

// A sequence replayed alone goes as it went after others: the command a failure prints runs the
// very steps that failed.
TEST_F(SavePanelModel, ASequenceGoesTheSameWhateverRanBefore) {
    std::random_device fresh;
    const unsigned first = fresh(), second = fresh();
    ASSERT_TRUE(run(first));
    ASSERT_TRUE(run(second));
    const auto afterAnother = log();
    ASSERT_TRUE(run(second));
    EXPECT_EQ(log(), afterAnother) << "seed " << second << " after seed " << first;
}

} // namespace

} // namespace SavePanelModelTests
