/*
 * Exercises the program's file panels and alerts as scripted fakes, through a session whose
 * control commands queue the answers, and as real Qt dialogs run in this process. A session test
 * fills in options, asks through observer(), blocks in QCoro::waitFor until the answer arrives,
 * then checks it, often against the session's log. Tests of interactive dialogs must install their
 * handler before asking, because the blocked test body cannot press anything itself and the
 * handler does it from inside the wait. The folder tests skip the session and drive a
 * FilePanelDialog over a temporary root.
 */
#include "QtPluginSession.h"
#include "SimDesktopQt/OwnTree.h"

#include "Platform/SimDesktop/Qt/ElementKinds.h"
#include "Platform/SimDesktop/Qt/FilePanelDialog.h"
#include "Platform/SimDesktop/Qt/InteractiveAlerts.h"
#include "Platform/SimDesktop/Qt/InteractiveFilePanels.h"

#include "Platform/Alerts.h"
#include "Platform/Fakes/ScriptedAlerts.h"
#include "Platform/Fakes/ScriptedFilePanels.h"
#include "Platform/FilePanels.h"
#include "Platform/SimDesktop/PanelOptionsJson.h"
#include "Platform/SimDesktop/SessionAlerts.h"
#include "Platform/SimDesktop/SessionFilePanels.h"
#include "Support/FifoWatch.h"
#include "Support/TemporaryFolder.h"

#include <QCoro/QCoroTask>

#include <QAbstractButton>
#include <QApplication>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QTableView>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTimer>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <map>
#include <unistd.h>

using TestSupport::waitFor;

using Json = nlohmann::json;
using Platform::FilePanelOptions;
using Platform::FileType;
using Paths = std::vector<std::string>;

namespace {

// Shared request for application bundles. With files and folders both off, the allowed type is the
// only thing that makes an item choosable. The log and JSON tests assert these exact values, so a
// change here has to be matched there.
FilePanelOptions chooseApplication() {
    FilePanelOptions o;
    o.title = "选择应用";
    o.allowedTypes = {FileType::applicationBundle};
    o.files = false;
    o.folders = false;
    o.multiple = true;
    o.startFolder = "/Applications";
    return o;
}

TEST(ScriptedPanels, AnswerInOrderRecordAndCancelWhenUnscripted) {
    PlatformFakes::ScriptedFilePanels panels;
    panels.answerOpen(Paths{"/Applications/Notes.app"});
    // Open and save answers are queued apart: the second chooseOpen below finds no open answer
    // left and is cancelled, although this save answer is still waiting, and chooseSave then
    // receives it.
    panels.answerSave(std::string("/Users/me/tavrin.json"));
    EXPECT_EQ(QCoro::waitFor(panels.chooseOpen(chooseApplication())), Paths{"/Applications/Notes.app"});
    EXPECT_EQ(QCoro::waitFor(panels.chooseOpen(chooseApplication())), std::nullopt);
    const auto saved = QCoro::waitFor(panels.chooseSave({}));
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->path, "/Users/me/tavrin.json");
    // The cancelled request is recorded too: two opens and one save make three, with the save at
    // index 2.
    ASSERT_EQ(panels.requests().size(), 3u);
    EXPECT_EQ(panels.requests()[0].options.title, "选择应用");
    EXPECT_TRUE(panels.requests()[2].save);

    PlatformFakes::ScriptedAlerts alerts;
    alerts.answer(1);
    EXPECT_EQ(QCoro::waitFor(alerts.run({})), 1);
    EXPECT_EQ(QCoro::waitFor(alerts.run({})), 0); // the default button
    EXPECT_EQ(alerts.requests().size(), 2u);
}

TEST(ScriptedPanels, OptionsTravelAsStrictJson) {
    namespace OptionsJson = Platform::Simulated::PanelOptionsJson;
    const FilePanelOptions o = chooseApplication();
    const FilePanelOptions back = OptionsJson::decodeFilePanel(OptionsJson::encode(o));
    // The options are compared through their encoding: o is encoded, decoded and encoded again,
    // and both JSON values must agree.
    EXPECT_EQ(OptionsJson::encode(back), OptionsJson::encode(o));
    // Pins the written name of the type. The round trip alone would still pass if encode and
    // decode both changed it.
    EXPECT_EQ(OptionsJson::encode(o)["allowedTypes"], Json({"applicationBundle"}));
    // An unknown type, a string where a flag belongs and an unknown style must each throw; none
    // may fall back to a default.
    EXPECT_THROW(OptionsJson::decodeFilePanel({{"allowedTypes", {"pdf"}}}), std::invalid_argument);
    EXPECT_THROW(OptionsJson::decodeFilePanel({{"multiple", "yes"}}), std::invalid_argument);
    EXPECT_THROW(OptionsJson::decodeAlert({{"style", "loud"}}), std::invalid_argument);
}

// The program's panels and alerts in a session: the harness queues answers, each request takes
// the next one (waiting for it when none is queued yet) and the session records every request.
class SessionPanels : public QtPlugin {
protected:
    void SetUp() override { QtPlugin::SetUp(); }
    void TearDown() override {
        // What setInteractive installs belongs to the class, not to a test, so it would carry over
        // into the next one, with handlers that refer to locals of a finished test body. It is
        // cleared before the base ends the session, since the panels are built on that session's
        // observer.
        Platform::Simulated::SessionFilePanels::setInteractive(nullptr);
        Platform::Simulated::SessionAlerts::setInteractive(nullptr);
        QtPlugin::TearDown();
    }
};

TEST_F(SessionPanels, ScriptedAnswersAndTheRequestLog) {
    // Both answers are queued before anything is asked. The first request takes the path, the
    // second takes the cancellation and yields nullopt.
    control({"panel", "answer", "open", "/Applications/Notes.app"});
    control({"panel", "answer", "open", "--cancel"});
    EXPECT_EQ(QCoro::waitFor(observer().filePanels().chooseOpen(chooseApplication())),
              Paths{"/Applications/Notes.app"});
    EXPECT_EQ(QCoro::waitFor(observer().filePanels().chooseOpen(chooseApplication())), std::nullopt);

    // Nothing queued yet: the panel stays up until the harness answers.
    FilePanelOptions save;
    save.title = "导出配置";
    save.proposedName = "tavrin.json";
    // Kept as a task and not waited for yet, so the request is pending while the log is read;
    // waiting here would block, as the answer is only queued further down.
    auto saving = observer().filePanels().chooseSave(save);
    // The third entry, after the two opens above, shows that the request has reached the session.
    // Only then does the null answer checked next mean "still pending"; a cancelled request logs
    // an object instead.
    ASSERT_TRUE(waitFor([&] { return control({"panel", "log"}).size() == 3; }));
    EXPECT_TRUE(control({"panel", "log"})[2]["answer"].is_null());
    control({"panel", "answer", "save", "/Users/root/Desktop/tavrin.json"});
    const auto saved = QCoro::waitFor(saving);
    ASSERT_TRUE(saved);
    // A save path comes back as the real file under root(), while the open answers above came back
    // as the session paths they were queued as.
    EXPECT_EQ(saved->path, (root() / "Users/root/Desktop/tavrin.json").string())
        << "the program gets the file the session's path names";

    control({"panel", "answer", "alert", "1"});
    Platform::AlertOptions alert;
    alert.message = "要删除这个规则吗？";
    alert.buttons = {"删除", "取消"};
    // Buttons count from 0 in the order given, so 1 is "取消".
    EXPECT_EQ(QCoro::waitFor(observer().alerts().run(alert)), 1);

    const Json log = control({"panel", "log"});
    // Panels and alerts share one log in the order asked: two opens, the save, the alert.
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[0]["kind"], "open");
    EXPECT_EQ(log[0]["options"]["title"], "选择应用");
    EXPECT_EQ(log[0]["options"]["allowedTypes"], Json({"applicationBundle"}));
    EXPECT_EQ(log[0]["options"]["startFolder"], "/Applications");
    EXPECT_EQ(log[0]["options"]["multiple"], true);
    EXPECT_EQ(log[0]["answer"], Json({{"paths", {"/Applications/Notes.app"}}}));
    EXPECT_EQ(log[1]["answer"], Json({{"cancelled", true}}));
    EXPECT_EQ(log[2]["options"]["proposedName"], "tavrin.json");
    EXPECT_EQ(log[3]["options"]["buttons"], Json({"删除", "取消"}));

    // Bad answers are refused when they are queued, before any request could take them: a relative
    // path, a path that climbs above the root, a negative button and an open answer with no path.
    for (const std::vector<std::string> &bad :
         std::vector<std::vector<std::string>>{{"panel", "answer", "open", "Applications/Notes.app"},
                                               {"panel", "answer", "open", "/Applications/../../etc"},
                                               {"panel", "answer", "alert", "-1"},
                                               {"panel", "answer", "open"}})
        EXPECT_THROW(control(bad), SimDesktop::ClientError) << bad[3];
}

// An alert the desktop cannot take (larger than its message limit), one answered with no button of
// its own, and one handed back with no dialog to show it: none of them chooses a button, so none
// can consent to what its first button would do.
TEST_F(SessionPanels, AnAlertThatCannotBeShownChoosesNoButton) {
    Platform::AlertOptions tooLarge;
    tooLarge.buttons = {"下载更新", "稍后"};
    // 2 << 20 is 2,097,152 characters, enough to pass the message limit. The caller gets notShown
    // as a normal result, not an exception.
    tooLarge.accessoryText = std::string(2 << 20, 'a');
    EXPECT_EQ(QCoro::waitFor(observer().alerts().run(tooLarge)), Platform::Alerts::notShown);

    Platform::AlertOptions alert;
    alert.buttons = {"使用配置", "取消"};
    // With two buttons only 0 and 1 are valid. Unlike -1, a 5 is accepted into the queue, and it
    // is found to fit no button only when this alert takes it.
    control({"panel", "answer", "alert", "5"});
    EXPECT_EQ(QCoro::waitFor(observer().alerts().run(alert)), Platform::Alerts::notShown);
    // This test never calls setInteractive, so a request handed back to this process finds no
    // dialog to show it.
    control({"panel", "mode", "interactive"});
    EXPECT_EQ(QCoro::waitFor(observer().alerts().run(alert)), Platform::Alerts::notShown);
}

// An interactive session hands the request back; our own dialog shows the session's folders,
// keeps bundles closed and answers session paths.
TEST_F(SessionPanels, InteractivePanelsBrowseTheSessionRoot) {
    auto panels = std::make_shared<Platform::Simulated::InteractiveFilePanels>(observer());
    Platform::Simulated::SessionFilePanels::setInteractive(panels);
    bool entered = false, refused = true;
    // Runs while chooseOpen is being waited for below. The waitFor inside it keeps events flowing,
    // so the start folder can finish loading before the dialog is driven.
    panels->setShownHandler([&](Platform::Simulated::FilePanelDialog &dialog) {
        EXPECT_TRUE(waitFor([&] { return dialog.folder() == "/System/Applications"; })) << dialog.folder();
        // Tries to go into the bundle. The lookup answers later, so a check right here would prove
        // nothing; the poll below watches for a change of folder until the choice is made.
        dialog.enter("/System/Applications/Notes.app");
        // acceptable takes a real file, hence the path built on root(), whereas enter and select
        // take session paths.
        refused = !dialog.acceptable(QFileInfo(
            QString::fromStdString((root() / "System/Applications/Notes.app/Contents/Info.plist").string())));
        // The folder is listed, and the bundle looked up, asynchronously: choose as soon as the
        // bundle is there and the lookup answered.
        auto *poll = new QTimer(&dialog);
        // The timer is a child of the dialog and the dialog is the connection's context, so no
        // tick can run once the dialog is gone. The captured locals stay alive because the test
        // body is blocked until the panel answers.
        QObject::connect(poll, &QTimer::timeout, &dialog, [&dialog, &entered, poll] {
            entered = entered || dialog.folder() != "/System/Applications";
            // select both selects the row and tells whether it is listed yet, so a false result
            // just means trying again on the next tick.
            if (!dialog.waiting() && dialog.select("/System/Applications/Notes.app")) {
                // Stopped before accepting, so that a later tick cannot accept a second time.
                poll->stop();
                dialog.accept();
            }
        });
        poll->start(5);
    });
    FilePanelOptions o = chooseApplication();
    o.startFolder = "/System/Applications";
    EXPECT_EQ(QCoro::waitFor(observer().filePanels().chooseOpen(o)), Paths{"/System/Applications/Notes.app"});
    EXPECT_FALSE(entered) << "a bundle is chosen, never entered";
    EXPECT_TRUE(refused) << "a file is no application bundle";
    // For a request handed back, the log holds this marker in place of the chosen paths.
    EXPECT_EQ(control({"panel", "log"})[0]["answer"], "interactive");

    auto alerts = std::make_shared<Platform::Simulated::InteractiveAlerts>();
    Platform::Simulated::SessionAlerts::setInteractive(alerts);
    // Finds the button by its text, so the test does not depend on the order in which the box
    // returns its buttons. The answer is still the index in alert.buttons, here 0.
    alerts->setShownHandler([](QMessageBox &box) {
        for (QAbstractButton *b : box.buttons())
            if (b->text() == QStringLiteral("删除"))
                b->click();
    });
    Platform::AlertOptions alert;
    alert.buttons = {"删除", "取消"};
    EXPECT_EQ(QCoro::waitFor(observer().alerts().run(alert)), 0);
}

// A panel over a root of the test's own, shown in this process.
class PanelOverAFolder : public ::testing::Test {
protected:
    // Opens a panel at start, a path as the panel names it, with a leading "/". That slash is cut
    // off because joining an absolute path would replace the root: "/Kinds" becomes root /
    // "Kinds". On return the folder is known, but its rows may still be loading, so tests that
    // need rows wait for them.
    std::unique_ptr<Platform::Simulated::FilePanelDialog> show(const std::string &start, bool save = false) {
        FilePanelOptions o;
        o.title = "选择";
        o.files = true;
        o.folders = false;
        auto panel = std::make_unique<Platform::Simulated::FilePanelDialog>(
            o, save, root.path(), root / start.substr(1), root.path());
        panel->show();
        // The start folder is shown once it is looked up.
        EXPECT_TRUE(waitFor([&] { return !panel->folder().empty() && !panel->waiting(); }));
        return panel;
    }
    static QTableView *list(Platform::Simulated::FilePanelDialog &panel) {
        return panel.findChild<QTableView *>();
    }
    static QStringList selected(Platform::Simulated::FilePanelDialog &panel) {
        QStringList names;
        for (const QModelIndex &row : list(panel)->selectionModel()->selectedRows())
            names << row.data().toString();
        return names;
    }
    // Qt reports the ⌘ key as ControlModifier on macOS. The event goes straight to the list and is
    // handled before this returns, so its immediate effects can be checked at once.
    static void commandKey(Platform::Simulated::FilePanelDialog &panel, Qt::Key key) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::ControlModifier);
        QApplication::sendEvent(list(panel), &press);
    }
    static void fill(const std::filesystem::path &folder, int count) {
        std::filesystem::create_directories(folder);
        // The numbers are not padded with zeros, so sorting the names as plain text would give a
        // different order from sorting them by number. The files are left empty, as only their
        // names matter.
        for (int i = 0; i < count; ++i)
            ::close(
                ::open((folder / ("文稿 " + std::to_string(i) + ".json")).c_str(), O_CREAT | O_WRONLY, 0644));
    }
    // The list's rows as Accessibility reads them: title → description.
    static std::map<std::string, std::string> rowsRead(Platform::Simulated::FilePanelDialog &panel) {
        const auto element = Platform::Simulated::ElementKinds::widget(::getpid(), nullptr, list(panel), 0);
        // Keyed by title, so rows of the same name would merge and the order of the list is lost.
        // The tests use distinct names and check order through the model.
        std::map<std::string, std::string> rows;
        for (const auto &row : OwnTree::children(element))
            rows[OwnTree::text(row, "AXTitle")] = OwnTree::text(row, "AXDescription");
        return rows;
    }

    TestSupport::TemporaryFolder root;
};

// ⌘↑ leaves the folder it went up from selected, as the platform does, so ⌘↓ goes back into it:
// with nothing selected ⌘↓ did nothing.
TEST_F(PanelOverAFolder, TheFolderLeftIsSelectedSoCommandDownGoesBack) {
    std::filesystem::create_directories(root / "Users/me/Documents");
    // A sibling that sorts before "Documents", so simply selecting the first row would not satisfy
    // the test.
    std::filesystem::create_directories(root / "Users/me/Desktop");
    auto panel = show("/Users/me/Documents");
    commandKey(*panel, Qt::Key_Up);
    EXPECT_EQ(panel->folder(), "/Users/me");
    // The folder changes at once, as checked above, but its selection is waited for, since a row
    // can be selected only once it is listed. Pressing ⌘↓ earlier would have nothing to go into.
    ASSERT_TRUE(waitFor([&] { return selected(*panel) == QStringList{QStringLiteral("Documents")}; }))
        << selected(*panel).join(',').toStdString();
    commandKey(*panel, Qt::Key_Down);
    EXPECT_TRUE(waitFor([&] { return panel->folder() == "/Users/me/Documents"; })) << panel->folder();
}

// A row reads what its item is after its name (its title), as the platform's rows do: the kinds
// the list shows.
TEST_F(PanelOverAFolder, ARowReadsItsKind) {
    std::filesystem::create_directories(root / "Kinds/Sub");
    // A directory on disk that must still show as a single application row, not as a folder.
    std::filesystem::create_directories(root / "Kinds/Tool.app/Contents");
    TestSupport::writeFile(root / "Kinds/a.json", "{}");
    TestSupport::writeFile(root / "Kinds/notes", "");
    auto panel = show("/Kinds");
    // Sub, Tool.app, a.json and notes. The rows are read only after all four are listed, or the
    // comparison could run on a partial list.
    ASSERT_TRUE(waitFor([&] { return list(*panel)->model()->rowCount() == 4; }));
    const std::map<std::string, std::string> expected{
        {"Sub", "文件夹"}, {"Tool.app", "应用程序"}, {"a.json", "JSON 文稿"}, {"notes", "文稿"}};
    EXPECT_EQ(rowsRead(*panel), expected);
}

// A big folder is read and sorted away from the GUI thread, in the order a person reads numbered
// names, and its list answers Accessibility with the rows on screen and a few around them, never
// with every row; scrolled to its end, with the rows there.
TEST_F(PanelOverAFolder, ABigFolderAnswersTheRowsItShows) {
    fill(root / "Big", 3'000);
    auto panel = show("/Big");
    QAbstractItemModel *model = list(*panel)->model();
    ASSERT_TRUE(waitFor([&] { return model->rowCount() == 3'000; }));
    EXPECT_EQ(model->index(0, 0).data().toString(), QStringLiteral("文稿 0.json"));
    // Tells the two orders apart: as plain text "文稿 10.json" follows "文稿 1.json" and would stand
    // at row 2, whereas by number row 2 is "文稿 2.json".
    EXPECT_EQ(model->index(2, 0).data().toString(), QStringLiteral("文稿 2.json"));
    EXPECT_EQ(model->index(2'999, 0).data().toString(), QStringLiteral("文稿 2999.json"));
    auto rows = rowsRead(*panel);
    // A loose upper bound, as the exact number depends on how many rows fit on screen. It only has
    // to be far below 3,000.
    EXPECT_LT(rows.size(), 200u);
    EXPECT_TRUE(rows.contains("文稿 0.json"));
    ASSERT_TRUE(waitFor([&] {
        // Scrolled again on every try and the rows read afresh, because a scroll made before the
        // view has laid out its rows can stop short of the end.
        list(*panel)->scrollToBottom();
        rows = rowsRead(*panel);
        return rows.contains("文稿 2999.json");
    }));
    EXPECT_LT(rows.size(), 200u);
    EXPECT_TRUE(rows.contains("文稿 2999.json"));
    // The first row must drop out: the rows answered move with the scrolling and do not pile up.
    EXPECT_FALSE(rows.contains("文稿 0.json"));
    EXPECT_EQ(rows["文稿 2999.json"], "JSON 文稿");
}

// Styled accessory text is drawn with its fonts in a view above the buttons, 420 points wide and
// only as tall as its text.
// "打开" on a folder goes into it, as a double click does, in a panel that does not choose
// folders; its columns are titled in Chinese and so are the kinds of its rows.
TEST_F(SessionPanels, OpenOnAFolderEntersIt) {
    auto panels = std::make_shared<Platform::Simulated::InteractiveFilePanels>(observer());
    Platform::Simulated::SessionFilePanels::setInteractive(panels);
    std::string afterOpen;
    bool opened = false;
    QString firstColumn;
    QStringList kinds;
    panels->setShownHandler([&](Platform::Simulated::FilePanelDialog &dialog) {
        auto *view = dialog.findChild<QTableView *>();
        firstColumn = view->model()->headerData(0, Qt::Horizontal).toString();
        // Reads column 2, the kind, of the first selected row. With nothing selected, value(0) is
        // an invalid index and the text is empty.
        const auto kind = [view] {
            return view->selectionModel()->selectedRows(2).value(0).data().toString();
        };
        auto *poll = new QTimer(&dialog);
        // Works in two steps over several ticks. Until opened is set it selects the folder and
        // accepts, which enters it; after that it waits for the bundle to be listed and accepts
        // again, which answers the request.
        QObject::connect(poll, &QTimer::timeout, &dialog, [&dialog, &afterOpen, &opened, &kinds, kind, poll] {
            if (!opened) {
                if (dialog.select("/System/Applications")) {
                    kinds << kind();
                    dialog.accept();
                    // Keeps later ticks from accepting the folder again while it is still being
                    // entered.
                    opened = true;
                }
            } else if (!dialog.waiting() && dialog.select("/System/Applications/Notes.app")) {
                // Noted before accepting, while the dialog still shows the folder that the first
                // accept led to.
                afterOpen = dialog.folder();
                kinds << kind();
                poll->stop();
                dialog.accept();
            }
        });
        poll->start(5);
    });
    FilePanelOptions o = chooseApplication();
    o.startFolder = "/System";
    EXPECT_EQ(QCoro::waitFor(observer().filePanels().chooseOpen(o)), Paths{"/System/Applications/Notes.app"});
    EXPECT_EQ(afterOpen, "/System/Applications");
    EXPECT_EQ(firstColumn, QStringLiteral("名称"));
    EXPECT_EQ(kinds, QStringList({QStringLiteral("文件夹"), QStringLiteral("应用程序")}));
}

TEST_F(SessionPanels, AnInteractiveAlertDrawsItsStyledAccessory) {
    auto alerts = std::make_shared<Platform::Simulated::InteractiveAlerts>();
    Platform::Simulated::SessionAlerts::setInteractive(alerts);
    // Each run of equally formatted text with its format, copied out in the handler because the
    // box is not to be used after it has answered.
    std::vector<std::pair<std::string, QTextCharFormat>> fragments;
    QSize size;
    alerts->setShownHandler([&](QMessageBox &box) {
        auto *view = box.findChild<QTextBrowser *>(QStringLiteral("accessory"));
        ASSERT_NE(view, nullptr);
        size = view->size();
        for (auto block = view->document()->begin(); block.isValid(); block = block.next())
            for (auto it = block.begin(); !it.atEnd(); ++it)
                fragments.emplace_back(it.fragment().text().toStdString(), it.fragment().charFormat());
        // This test names no buttons, yet the box has one to press, and pressing it answers 0.
        box.buttons().front()->click();
    });
    Platform::AlertOptions alert;
    alert.accessoryText = "New\n• old fast";
    // Four differently formatted runs: a large bold title, a bullet, a struck word and a link.
    // Each becomes a fragment of its own in the document.
    alert.accessoryRichText = R"(<span style="font-size:21pt;font-weight:bold">New</span>)"
                              R"(<span style="font-size:13pt"><br/>• </span>)"
                              R"(<span style="font-size:13pt;text-decoration:line-through">old</span>)"
                              R"(<a href="https://e.com"><span style="font-size:13pt">fast</span></a>)";
    EXPECT_EQ(QCoro::waitFor(observer().alerts().run(alert)), 0);
    // Makes sure that the access by position below stays in range. The title is read from the
    // front and the last two runs from the back, so it does not matter how the line break and
    // bullet are divided up.
    ASSERT_GE(fragments.size(), 4u);
    EXPECT_EQ(fragments.front().first, "New");
    EXPECT_EQ(fragments.front().second.fontPointSize(), 21);
    EXPECT_EQ(fragments.front().second.fontWeight(), QFont::Bold);
    EXPECT_FALSE(fragments.front().second.fontStrikeOut());
    // Second from the end is "old", just before the link. Its neighbours are checked as not struck
    // out, so the line must stop exactly at this word.
    const auto struck = fragments.end() - 2;
    EXPECT_EQ(struck->first, "old");
    EXPECT_TRUE(struck->second.fontStrikeOut());
    EXPECT_EQ(fragments.back().first, "fast");
    EXPECT_EQ(fragments.back().second.anchorHref(), QStringLiteral("https://e.com"));
    EXPECT_FALSE(fragments.back().second.fontStrikeOut());
    EXPECT_EQ(size.width(), 420);
    // Rough bounds for two short lines of 21 and 13 points: more than a single small line, far
    // less than a view of fixed generous height.
    EXPECT_GT(size.height(), 16);
    EXPECT_LT(size.height(), 220);
}

// A screen reader reads an alert's question whole (its message, its informative line, its
// accessory) before its answers, in the order they are drawn.
TEST_F(SessionPanels, AnAlertReadsItsQuestionBeforeItsAnswers) {
    auto alerts = std::make_shared<Platform::Simulated::InteractiveAlerts>();
    Platform::Simulated::SessionAlerts::setInteractive(alerts);
    std::vector<std::string> read;
    alerts->setShownHandler([&](QMessageBox &box) {
        // Collects elements in tree order, the order a screen reader meets them. It does not go
        // below a text, a button or a text area, so nothing inside one is counted twice; any other
        // role is only a container to walk through.
        std::function<void(const Platform::AXElementRef &)> walk = [&](const Platform::AXElementRef &e) {
            const auto role = OwnTree::text(e, "AXRole");
            if (role == "AXStaticText")
                read.push_back(OwnTree::text(e, "AXValue"));
            else if (role == "AXButton")
                read.push_back("button " + OwnTree::text(e, "AXTitle"));
            else if (role == "AXTextArea")
                read.push_back("accessory");
            else
                for (const auto &child : OwnTree::children(e))
                    walk(child);
        };
        walk(Platform::Simulated::ElementKinds::widget(::getpid(), nullptr, &box, 0));
        // Pressed only after the walk, since the answer closes the box.
        box.buttons().front()->click();
    });
    Platform::AlertOptions alert;
    alert.message = "替换当前配置？";
    alert.informativeText = "键盘 1 项。";
    alert.accessoryText = "notes";
    alert.accessoryRichText = "<b>notes</b>";
    alert.buttons = {"使用配置", "取消"};
    EXPECT_EQ(QCoro::waitFor(observer().alerts().run(alert)), 0);
    EXPECT_EQ(read, (std::vector<std::string>{"替换当前配置？", "键盘 1 项。", "accessory", "button 使用配置",
                                              "button 取消"}));
}

// An alert's texts may name a file or repeat another program's or the network's words: they are
// shown as written, and a picture their markup names is never loaded.
TEST_F(SessionPanels, AnAlertShowsItsTextsAsWritten) {
    const TestSupport::TemporaryFolder folder;
    // A pipe stands where the picture would be, so anything that tried to load the picture would
    // have to open it, and the watch would notice.
    const TestSupport::FifoWatch pipe(folder / "picture.png");
    const std::string picture = "<b>BOLD</b><img src=\"" + pipe.path().string() + "\">";
    auto alerts = std::make_shared<Platform::Simulated::InteractiveAlerts>();
    Platform::Simulated::SessionAlerts::setInteractive(alerts);
    QStringList shown;
    alerts->setShownHandler([&](QMessageBox &box) {
        // Draws the box into an image first, so that a picture loaded only on painting would have
        // been asked for before the pipe is checked.
        box.grab();
        // Keeps just the labels that show their characters literally: those set to plain text, or
        // whose text Qt would not take for markup. A label that rendered the tags would be missing
        // from the list and fail the checks below.
        for (const auto *label : box.findChildren<QLabel *>())
            if (label->textFormat() == Qt::PlainText || !Qt::mightBeRichText(label->text()))
                shown << label->text();
        box.buttons().front()->click();
    });
    Platform::AlertOptions alert;
    alert.message = picture;
    alert.informativeText = "“" + picture + "”：<i>拒绝访问</i>";
    EXPECT_EQ(QCoro::waitFor(observer().alerts().run(alert)), 0);
    EXPECT_TRUE(shown.contains(QString::fromStdString(alert.message))) << shown.join('|').toStdString();
    EXPECT_TRUE(shown.contains(QString::fromStdString(alert.informativeText)))
        << shown.join('|').toStdString();
    EXPECT_FALSE(pipe.opened());
}

// Web links of the notes open through the workspace, anything else stays in the alert; a dismissed
// alert leaves the screen unanswered.
TEST_F(SessionPanels, AlertLinksOpenThroughTheWorkspaceAndADismissedAlertCloses) {
    // Given the session's workspace, which is where links from the notes are opened and where the
    // test can count them.
    auto alerts = std::make_shared<Platform::Simulated::InteractiveAlerts>(&observer().workspace());
    Platform::Simulated::SessionAlerts::setInteractive(alerts);
    // Becomes null by itself if the box is deleted, so the check after the run can accept either a
    // deleted box or a hidden one.
    QPointer<QMessageBox> shown;
    const auto dismissal = std::make_shared<Platform::CancelToken>();
    alerts->setShownHandler([&](QMessageBox &box) {
        shown = &box;
        auto *view = box.findChild<QTextBrowser *>(QStringLiteral("accessory"));
        ASSERT_NE(view, nullptr);
        // Emits the click signal directly, without a mouse or any matching link in the text. Only
        // the https address may reach the workspace.
        for (const char *link : {"file:///etc/hosts", "javascript:alert(1)", "https://e.com/notes?v=1.2"})
            emit view->anchorClicked(QUrl(QString::fromLatin1(link)));
        // Put off to the next turn of the event loop, so this handler has returned before the box
        // is dismissed.
        QTimer::singleShot(0, [dismissal] { dismissal->cancel(); });
    });
    Platform::AlertOptions alert;
    alert.buttons = {"下载更新", "稍后"};
    alert.accessoryText = "notes";
    alert.accessoryRichText = R"(<a href="https://e.com/notes?v=1.2">notes</a>)";
    // The box was on screen here, so notShown covers a dismissal as well: the caller learns that
    // no button was chosen.
    EXPECT_EQ(QCoro::waitFor(observer().alerts().run(alert, dismissal)), Platform::Alerts::notShown);
    EXPECT_TRUE(!shown || !shown->isVisible());
    const Json opens = control({"opens"});
    // A single entry proves that the file and javascript links were not passed on, and the address
    // must arrive with its query intact.
    ASSERT_EQ(opens.size(), 1u) << opens.dump();
    EXPECT_EQ(opens[0]["url"], "https://e.com/notes?v=1.2");
}

} // namespace
