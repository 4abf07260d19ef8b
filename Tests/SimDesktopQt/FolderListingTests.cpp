#include "OwnTree.h"

#include "Platform/FilePanels.h"
#include "Platform/SimDesktop/Qt/ElementKinds.h"
#include "Platform/SimDesktop/Qt/FilePanelDialog.h"
#include "Platform/SimDesktop/Qt/FolderListModel.h"
#include "Platform/SimDesktop/Qt/FolderListing.h"
#include "Platform/SimDesktop/Qt/FolderReaders.h"
#include "Support/ListingHold.h"
#include "Support/TemporaryFolder.h"
#include "Support/WaitFor.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLocale>
#include <QScrollBar>
#include <QTableView>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

// Test programs are compiled a folder at a time: this file's helpers keep to its own namespace.
namespace FolderListingTests {

namespace {

namespace fs = std::filesystem;
using Platform::Simulated::FilePanelDialog;
using Platform::Simulated::FolderListing;
using Platform::Simulated::FolderListModel;
using TestSupport::ListingHold;
using TestSupport::waitFor;
using Clock = std::chrono::steady_clock;

void touch(const fs::path &file, const std::string &bytes = "") {
    std::ofstream(file) << bytes;
}

void fill(const fs::path &folder, int count) {
    fs::create_directories(folder);
    for (int i = 0; i < count; ++i)
        touch(folder / ("文稿 " + std::to_string(i) + ".json"));
}

// The reading threads alive in this process, by the name the system shows for them.
int readers() {
    int count = 0;
    for (const auto &task : fs::directory_iterator("/proc/self/task")) {
        std::string name;
        std::getline(std::ifstream(task.path() / "comm"), name);
        count += name == "folder reader";
    }
    return count;
}

// Where each descriptor of `folder` this process holds stands, as the system keeps its offset.
std::vector<long long> offsetsIn(const fs::path &folder) {
    std::vector<long long> offsets;
    for (const auto &descriptor : fs::directory_iterator("/proc/self/fd")) {
        std::error_code failed;
        if (fs::read_symlink(descriptor.path(), failed) != folder)
            continue;
        std::ifstream info("/proc/self/fdinfo/" + descriptor.path().filename().string());
        for (std::string line; std::getline(info, line);)
            if (line.starts_with("pos:"))
                offsets.push_back(std::stoll(line.substr(4)));
    }
    return offsets;
}

// The offset of a descriptor of `folder` that read all its entries (straight from the system, past
// the listing interposer).
long long endOf(const fs::path &folder) {
    const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    alignas(8) char entries[32768];
    while (::syscall(SYS_getdents64, descriptor, entries, sizeof entries) > 0) {
    }
    long long end = -1;
    std::ifstream info("/proc/self/fdinfo/" + std::to_string(descriptor));
    for (std::string line; std::getline(info, line);)
        if (line.starts_with("pos:"))
            end = std::stoll(line.substr(4));
    ::close(descriptor);
    return end;
}

// Waits, without taking any of this thread's queued work, until no reading thread is left.
bool readersDone() {
    return TestSupport::waitHoldingTheThread([] { return readers() == 0; });
}

std::shared_ptr<const FolderListing> readNow(const fs::path &folder) {
    const std::atomic<bool> left = false;
    return FolderListing::read(
        QString::fromStdString(folder.string()), false, [](const QString &) { return false; }, left);
}

// An edit as a line: "=2" two rows kept, "~1" one changed, "-1" removed, "+1" inserted.
std::string described(const std::vector<FolderListing::Run> &edit) {
    std::string line;
    for (const auto &[kind, rows] : edit)
        line += std::string(line.empty() ? "" : " ") + "=~-+"[kind] + std::to_string(rows);
    return line;
}

// Makes the folder hold these items (a name ending in "/" a folder), leaving those it has alone.
void holding(const fs::path &folder, const std::vector<std::string> &names) {
    std::set<std::string> wanted;
    for (const auto &name : names)
        wanted.insert(name.ends_with('/') ? name.substr(0, name.size() - 1) : name);
    for (const auto &entry : fs::directory_iterator(folder))
        if (!wanted.contains(entry.path().filename().string()))
            fs::remove_all(entry.path());
    for (const auto &name : names)
        if (!fs::exists(folder / name))
            name.ends_with('/') ? (void)fs::create_directory(folder / name) : touch(folder / name);
}

// Two readings of one folder, with a change between them: the edit keeps the rows of every name
// that stayed (rows of the same name stand in the same order in both), another size is a change
// of the row, and hidden items are never listed.
TEST(FolderListingEdits, KeepTheRowsOfTheNamesThatStay) {
    struct Case {
        std::vector<std::string> before, after; // `after` in the order listed
        std::string edit;
    };
    const std::vector<Case> cases{
        {{"a", "b", "c"}, {"a", "b", "c"}, "=3"},       {{"a", "c"}, {"a", "b", "c"}, "=1 +1 =1"},
        {{"a", "b", "c", "d"}, {"a", "d"}, "=1 -2 =1"}, {{"a", "b", "c"}, {"a", "c", "d"}, "=1 -1 =1 +1"},
        {{"2", "10"}, {"2", "3", "10"}, "=1 +1 =1"},    {{"A"}, {"A", "a"}, "=1 +1"},
        {{"a"}, {".hidden", ".folder/", "a"}, "=1"},    {{"a", "b"}, {}, "-2"},
    };
    const TestSupport::TemporaryFolder folder;
    for (const auto &c : cases) {
        holding(folder.path(), c.before);
        const auto before = readNow(folder.path());
        holding(folder.path(), c.after);
        const auto after = readNow(folder.path());
        std::vector<std::string> listed, shown;
        for (const auto &item : after->items())
            listed.push_back(item.name.toStdString());
        std::copy_if(c.after.begin(), c.after.end(), std::back_inserter(shown),
                     [](const std::string &name) { return !name.starts_with('.'); });
        EXPECT_EQ(listed, shown);
        EXPECT_EQ(described(FolderListing::edits(*before, *after)), c.edit)
            << testing::PrintToString(c.after);
    }
    holding(folder.path(), {"a"});
    const auto before = readNow(folder.path());
    touch(folder / "a", "1234");
    EXPECT_EQ(described(FolderListing::edits(*before, *readNow(folder.path()))), "~1");
}

// Names the collator takes for one ("a" and "A") stand in one order whatever order the file system
// gives them in: by their code units, at every reading.
TEST(FolderListingOrder, NamesTheCollatorTakesForOneGoByTheirCodeUnits) {
    const TestSupport::TemporaryFolder folder;
    std::vector<std::string> expected;
    for (int i = 0; i < 20; ++i) {
        const std::string lower = "name " + std::to_string(i), upper = "NAME " + std::to_string(i);
        expected.insert(expected.end(), {upper, lower});
        // Made in both orders, so the file system lists some pairs lower case first.
        touch(folder / (i % 2 ? lower : upper));
        touch(folder / (i % 2 ? upper : lower));
    }
    const auto listing = readNow(folder.path());
    std::vector<std::string> listed;
    for (const auto &item : listing->items())
        listed.push_back(item.name.toStdString());
    EXPECT_EQ(listed, expected);
}

// A panel over a root of the test's own, shown in this process, whose readings of a folder the test
// may hold (this suite reads folders through the listing interposer).
class HeldFolders : public ::testing::Test {
protected:
    std::unique_ptr<FilePanelDialog> show(const std::string &start,
                                          std::vector<Platform::FileType> types = {}) {
        Platform::FilePanelOptions o;
        o.title = "选择";
        o.files = true;
        o.folders = false;
        o.allowedTypes = std::move(types);
        auto panel = std::make_unique<FilePanelDialog>(o, false, root.path(), root / start, root.path());
        panel->show();
        // The start folder is shown once it is looked up.
        EXPECT_TRUE(waitFor([&] { return !panel->folder().empty() && !panel->waiting(); }));
        return panel;
    }
    static QTableView *list(FilePanelDialog &panel) { return panel.findChild<QTableView *>(); }
    static FolderListModel &model(FilePanelDialog &panel) {
        return *static_cast<FolderListModel *>(list(panel)->model());
    }
    static QStringList names(FilePanelDialog &panel) {
        QStringList shown;
        for (int row = 0; row < model(panel).rowCount(); ++row)
            shown << model(panel).index(row, 0).data().toString();
        return shown;
    }
    static QStringList selected(FilePanelDialog &panel) {
        QStringList shown;
        for (const QModelIndex &row : list(panel)->selectionModel()->selectedRows())
            shown << row.data().toString();
        return shown;
    }
    static bool listed(FilePanelDialog &panel, int rows) {
        return waitFor([&] { return !model(panel).listing() && model(panel).rowCount() == rows; });
    }
    // Asks the panel into `folder` and waits until it shows it (its reading may go on).
    static bool entered(FilePanelDialog &panel, const std::string &folder) {
        return panel.enter(folder) && waitFor([&] { return panel.folder() == folder; });
    }
    // The list's rows as Accessibility reads them, by title.
    static std::set<std::string> rowsRead(FilePanelDialog &panel) {
        const auto element = Platform::Simulated::ElementKinds::widget(::getpid(), nullptr, list(panel), 0);
        std::set<std::string> rows;
        for (const auto &row : OwnTree::children(element))
            rows.insert(OwnTree::text(row, "AXTitle"));
        return rows;
    }
    static void commandKey(FilePanelDialog &panel, Qt::Key key) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::ControlModifier);
        QApplication::sendEvent(list(panel), &press);
    }
    // How long `step` took; a step that waits for a held reading would wait for good, so the hold
    // lets go after a while of its own (the step then fails on its time, not by hanging the suite).
    static Clock::duration timed(ListingHold &hold, const std::function<void()> &step) {
        std::mutex lock;
        std::condition_variable over;
        bool done = false;
        std::thread valve([&] {
            std::unique_lock held(lock);
            if (!over.wait_for(held, std::chrono::seconds(10), [&] { return done; }))
                hold.release();
        });
        const auto began = Clock::now();
        step();
        const auto took = Clock::now() - began;
        {
            const std::lock_guard held(lock);
            done = true;
        }
        over.notify_one();
        valve.join();
        return took;
    }

    TestSupport::TemporaryFolder root;
};

// A folder whose listing does not answer: the panel shows it at once with none of the last
// folder's rows, going up and into another folder lists those at once beside the held reading,
// closing the panel returns at once, and the listing that comes later is dropped unseen. Nothing
// of it is left running once the file system answers.
TEST_F(HeldFolders, AHeldListingHoldsNothingAndComesToNothing) {
    fill(root / "Slow", 3);
    fill(root / "Quick", 2);
    auto panel = show("");
    ASSERT_TRUE(listed(*panel, 2));
    ListingHold hold(root / "Slow");
    ASSERT_TRUE(entered(*panel, "/Slow"));
    ASSERT_TRUE(waitFor([&] { return hold.reached(); }));
    EXPECT_EQ(panel->folder(), "/Slow");
    EXPECT_TRUE(model(*panel).listing());
    EXPECT_EQ(model(*panel).rowCount(), 0) << names(*panel).join('|').toStdString();

    commandKey(*panel, Qt::Key_Up);
    ASSERT_TRUE(listed(*panel, 2)) << "the root's reading waited for the held one";
    EXPECT_EQ(selected(*panel), QStringList{QStringLiteral("Slow")});
    ASSERT_TRUE(entered(*panel, "/Quick"));
    ASSERT_TRUE(listed(*panel, 2));

    ASSERT_TRUE(entered(*panel, "/Slow"));
    const auto closing = timed(hold, [&] { panel.reset(); });
    EXPECT_LT(closing, std::chrono::seconds(1)) << "closing waited for the held reading";

    auto next = show("Quick");
    ASSERT_TRUE(listed(*next, 2));
    hold.release();
    ASSERT_TRUE(waitFor([] { return readers() == 0; })) << "a reading thread was left behind";
    QApplication::processEvents();
    EXPECT_EQ(names(*next), QStringList({QStringLiteral("文稿 0.json"), QStringLiteral("文稿 1.json")}));
}

// A folder whose reading does not answer holds one thread however often it is visited (a visit
// joins the reading under way), and stuck folders never keep another from being listed: each holds
// a thread of its own, and a quick folder is read beside them. Each ends once its folder answers.
TEST_F(HeldFolders, AStuckFolderHoldsOneThreadAndNoOtherFolderWaitsForIt) {
    constexpr int stuck = 12;
    fill(root / "Quick", 2);
    std::vector<std::unique_ptr<ListingHold>> holds;
    for (int i = 0; i < stuck; ++i) {
        fill(root / ("Stuck " + std::to_string(i)), 1);
        holds.push_back(std::make_unique<ListingHold>(root / ("Stuck " + std::to_string(i))));
    }
    auto panel = show("");
    for (int visit = 0; visit < 9; ++visit) {
        ASSERT_TRUE(entered(*panel, "/Stuck 0"));
        ASSERT_TRUE(waitFor([&] { return holds[0]->reached(); }));
        ASSERT_TRUE(entered(*panel, "/Quick"));
        ASSERT_TRUE(listed(*panel, 2)) << visit;
    }
    EXPECT_TRUE(waitFor([] { return readers() == 1; })) << readers() << " readers for one folder";
    for (int i = 1; i < stuck; ++i) {
        ASSERT_TRUE(entered(*panel, "/Stuck " + std::to_string(i)));
        ASSERT_TRUE(waitFor([&] { return holds[std::size_t(i)]->reached(); })) << i;
    }
    ASSERT_TRUE(entered(*panel, "/Quick"));
    EXPECT_TRUE(listed(*panel, 2)) << "a quick folder waited for the stuck ones";
    EXPECT_TRUE(waitFor([] { return readers() == stuck; })) << readers();
    holds.clear();
    EXPECT_TRUE(waitFor([] { return readers() == 0; })) << readers();
}

// A change that lands while the folder is read (after its items were read) is read again once the
// reading is in; a file removed, and one moved in as an atomic write lands, are followed.
TEST_F(HeldFolders, ChangesAreFollowedAlsoWhileTheFolderIsRead) {
    fill(root / "Docs", 2);
    auto panel = show("Docs");
    ASSERT_TRUE(listed(*panel, 2));
    {
        ListingHold hold(root / "Docs", ListingHold::Point::end);
        fs::remove(root / "Docs" / "文稿 0.json");
        ASSERT_TRUE(waitFor([&] { return hold.reached(); }));
        touch(root / "Docs" / "during.json");
    }
    EXPECT_TRUE(waitFor([&] {
        return names(*panel) == QStringList({"文稿 1.json", "during.json"});
    })) << names(*panel).join('|').toStdString();
    touch(root / "written.json.tmp", "{}");
    fs::rename(root / "written.json.tmp", root / "Docs" / "written.json");
    EXPECT_TRUE(waitFor([&] { return model(*panel).rowOf("written.json") >= 0; }))
        << names(*panel).join('|').toStdString();
}

// A folder written into every 2 ms is listed, and once the writing stops it shows what is there;
// the person's selection and scroll position stay through every reading.
TEST_F(HeldFolders, AFolderThatKeepsChangingIsListedKeepingSelectionAndScroll) {
    fill(root / "Busy", 400);
    auto panel = show("Busy");
    ASSERT_TRUE(listed(*panel, 400));
    const QModelIndex chosen = model(*panel).index(model(*panel).rowOf("文稿 150.json"), 0);
    list(*panel)->selectionModel()->select(chosen,
                                           QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    list(*panel)->selectionModel()->setCurrentIndex(chosen, QItemSelectionModel::NoUpdate);
    QScrollBar *scroll = list(*panel)->verticalScrollBar();
    scroll->setValue(300);
    const int scrolled = scroll->value();
    ASSERT_GT(scrolled, 0);

    int readings = 0;
    QObject::connect(&model(*panel), &FolderListModel::listed, [&] { ++readings; });
    const auto began = Clock::now();
    std::atomic<bool> writing = true;
    std::thread writer([&] {
        for (int i = 0; writing; ++i) {
            const fs::path file = root / "Busy" / ("文稿 " + std::to_string(1000 + i % 50) + ".json");
            i % 100 < 50 ? touch(file) : (void)fs::remove(file);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    // Written into for a second at least, and read again meanwhile.
    const bool readAgain = waitFor([&] {
        return model(*panel).rowOf("文稿 1010.json") >= 0 && Clock::now() - began > std::chrono::seconds(1);
    });
    writing = false;
    writer.join();
    ASSERT_TRUE(readAgain);
    // Readings coalesce: one at most per pause after the last, however often the folder changes.
    EXPECT_LE(readings, 2 + (Clock::now() - began) / FolderListModel::pauseAfter)
        << "read again at every change";
    QStringList there;
    for (const auto &entry : fs::directory_iterator(root / "Busy"))
        there << QString::fromStdString(entry.path().filename().string());
    EXPECT_TRUE(waitFor([&] {
        QStringList shown = names(*panel);
        shown.sort();
        there.sort();
        return shown == there;
    }));
    EXPECT_EQ(selected(*panel), QStringList{QStringLiteral("文稿 150.json")});
    EXPECT_EQ(list(*panel)->currentIndex().data().toString(), QStringLiteral("文稿 150.json"));
    EXPECT_EQ(scroll->value(), scrolled) << "the list was pulled back";
}

// A folder left while it is read is read no further: its reading, let go by its file system, stops
// at its next item and never reaches the folder's end (before, a hundred thousand items were read
// for nothing, seconds of a reading thread).
TEST_F(HeldFolders, AFolderLeftWhileItIsReadIsReadNoFurther) {
    fill(root / "Many", 5'000);
    fill(root / "Quick", 1);
    const long long end = endOf(root / "Many");
    auto panel = show("");
    ASSERT_TRUE(listed(*panel, 2));
    ListingHold atStart(root / "Many");
    ListingHold atEnd(root / "Many", ListingHold::Point::end);
    ASSERT_TRUE(panel->enter("/Many"));
    ASSERT_TRUE(waitFor([&] { return atStart.reached(); }));
    ASSERT_TRUE(panel->enter("/Quick"));
    atStart.release();
    // The reading closes the folder, where it stands, and waits there.
    ASSERT_TRUE(waitFor([&] { return atEnd.reached(); }));
    const auto offsets = offsetsIn(root / "Many");
    EXPECT_FALSE(offsets.empty());
    EXPECT_EQ(std::count(offsets.begin(), offsets.end(), end), 0) << "the folder left was read to its end";
    atEnd.release();
    EXPECT_TRUE(listed(*panel, 1));
    EXPECT_TRUE(waitFor([] { return readers() == 0; }));
}

// A folder's rows sent just as the folder is left never show under the next folder: the next one
// shows empty until its own rows are in. The folder is left at once (⌘↑ asks nothing first), so the
// rows sent are still queued when it is.
TEST_F(HeldFolders, AListingSentAsItsFolderIsLeftNeverShows) {
    fill(root / "Left", 3);
    auto panel = show("");
    ASSERT_TRUE(listed(*panel, 1));
    ASSERT_TRUE(readersDone());
    {
        ListingHold atEnd(root / "Left", ListingHold::Point::end);
        ASSERT_TRUE(entered(*panel, "/Left"));
        ASSERT_TRUE(waitFor([&] { return atEnd.reached(); }));
    }
    // The reading ends and sends its rows; this thread takes none of them yet.
    ASSERT_TRUE(readersDone());
    ListingHold above(root.path());
    commandKey(*panel, Qt::Key_Up);
    ASSERT_EQ(panel->folder(), "/");
    ASSERT_TRUE(waitFor([&] { return above.reached(); }));
    QApplication::processEvents();
    EXPECT_EQ(model(*panel).rowCount(), 0) << names(*panel).join('|').toStdString();
    above.release();
    ASSERT_TRUE(listed(*panel, 1));
    EXPECT_EQ(names(*panel), QStringList{QStringLiteral("Left")});
}

// What changes in the folder shown reaches its rows: a subfolder removed goes, and a file rewritten
// in place shows its new size, its row announced as changed (to the view and to Accessibility, which
// both follow the model's announcements).
TEST_F(HeldFolders, ARemovedFolderGoesAndARewrittenFileShowsItsSize) {
    fs::create_directories(root / "Docs" / "Sub");
    touch(root / "Docs" / "a.json", "1");
    auto panel = show("Docs");
    ASSERT_TRUE(listed(*panel, 2));
    fs::remove(root / "Docs" / "Sub");
    EXPECT_TRUE(waitFor([&] { return names(*panel) == QStringList{QStringLiteral("a.json")}; }))
        << names(*panel).join('|').toStdString();

    std::set<int> announced;
    QObject::connect(&model(*panel), &QAbstractItemModel::dataChanged,
                     [&](const QModelIndex &from, const QModelIndex &to) {
                         for (int row = from.row(); row <= to.row(); ++row)
                             announced.insert(row);
                     });
    const auto size = [&] { return model(*panel).index(0, 1).data().toString(); };
    const QString before = size();
    {
        std::ofstream inPlace(root / "Docs" / "a.json", std::ios::in | std::ios::out);
        inPlace << "12345678901234567890";
    }
    EXPECT_TRUE(waitFor([&] { return size() != before; })) << before.toStdString();
    EXPECT_EQ(size(), QLocale().formattedDataSize(20));
    EXPECT_TRUE(announced.contains(0));
}

// A folder that keeps changing is read again no sooner than four times its last reading's time after
// it (and 250 ms at least): a folder slow to list is not listed without pause. The held reading
// stands for a slow one.
TEST_F(HeldFolders, TheNextReadingWaitsFourTimesTheLastOne) {
    fill(root / "Slow", 2);
    auto panel = show("Slow");
    ASSERT_TRUE(listed(*panel, 2));
    Clock::time_point lastEnded;
    QObject::connect(&model(*panel), &FolderListModel::listed, [&] { lastEnded = Clock::now(); });
    constexpr auto held = std::chrono::milliseconds(300);
    ListingHold first(root / "Slow");
    ASSERT_TRUE(waitFor([&] { return first.reached(); }));
    // The reading is held as long as a slow folder's takes; it took that long at least.
    const auto holding = Clock::now();
    ASSERT_TRUE(waitFor([&] { return Clock::now() - holding >= held; }));
    first.release();
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - holding);
    ListingHold second(root / "Slow");
    touch(root / "Slow" / "more.json");
    const auto reachedAt = [&] {
        waitFor([&] { return second.reached(); }, std::chrono::seconds(10));
        return Clock::now();
    }();
    ASSERT_NE(lastEnded, Clock::time_point());
    EXPECT_GE(reachedAt - lastEnded, 4 * took - std::chrono::milliseconds(100))
        << "read again "
        << std::chrono::duration_cast<std::chrono::milliseconds>(reachedAt - lastEnded).count()
        << " ms after a reading of " << took.count() << " ms";
    second.release();
    EXPECT_TRUE(listed(*panel, 3));
}

// A panel for JSON documents lists them, in any case, and every folder; no other file.
TEST_F(HeldFolders, AJsonPanelListsJsonDocumentsInAnyCaseAndFolders) {
    fs::create_directories(root / "Mixed" / "Sub");
    for (const char *name : {"a.json", "B.JSON", "notes.txt", "json", "c.json.txt"})
        touch(root / "Mixed" / name);
    auto panel = show("Mixed", {Platform::FileType::json});
    ASSERT_TRUE(waitFor([&] { return !model(*panel).listing(); }));
    EXPECT_EQ(names(*panel),
              QStringList({QStringLiteral("a.json"), QStringLiteral("B.JSON"), QStringLiteral("Sub")}));
}

// In a big folder ⌘↑ selects the folder left, far down the list: the list scrolls to it, so the
// rows answered to Accessibility hold it; and they read on past the last row on screen.
TEST_F(HeldFolders, TheFolderLeftIsScrolledIntoViewAndTheRowsReadRunAhead) {
    fill(root / "Big", 3'000);
    fs::create_directories(root / "Big" / "文稿 2500 folder");
    auto panel = show("Big");
    ASSERT_TRUE(listed(*panel, 3'001));
    QTableView *view = list(*panel);
    const int lastShown = view->indexAt(view->viewport()->rect().bottomLeft()).row();
    ASSERT_GT(lastShown, 0);
    const auto ahead = model(*panel).index(lastShown + 40, 0).data().toString().toStdString();
    EXPECT_TRUE(rowsRead(*panel).contains(ahead)) << "no row read below the last on screen";

    ASSERT_TRUE(entered(*panel, "/Big/文稿 2500 folder"));
    commandKey(*panel, Qt::Key_Up);
    ASSERT_TRUE(waitFor([&] { return selected(*panel) == QStringList{QStringLiteral("文稿 2500 folder")}; }));
    EXPECT_TRUE(rowsRead(*panel).contains("文稿 2500 folder"));
}

} // namespace

} // namespace FolderListingTests
