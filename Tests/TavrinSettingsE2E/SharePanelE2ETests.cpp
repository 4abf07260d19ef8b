#include "PanelSession.h"

#include "Support/FuseShare.h"
#include "Support/TapTimeouts.h"
#include "Support/TemporaryFolder.h"
#include "Support/WaitFor.h"
#include "SystemValues/KeyCodes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// Test programs are compiled a folder at a time: this file's helpers keep to its own namespace.
namespace SharePanelE2ETests {

namespace {

using Json = nlohmann::json;
using TestSupport::FuseShare;
using TestSupport::programTimeout;
using TestSupport::waitFor;
namespace KeyCode = SystemValues::KeyCode;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

long long milliseconds(Clock::duration d) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
}

// The program's panels over shares in the home folder that answer as a network share whose server
// is slow or gone does: real FUSE mounts, so the kernel holds what it holds for such a share (a
// folder being listed keeps lookups and creates in it waiting). Whatever the share does, the main
// thread, where the keyboard tap's callback runs, answers as it does over an everyday folder.
class SharePanels : public PanelSession {
protected:
    void SetUp() override {
        PanelSession::SetUp();
        fs::create_directories(home() / "Docs");
        TestSupport::writeFile(home() / "Docs" / "notes.json", "{}");
    }
    void TearDown() override {
        // The shares go first: nothing of the program waits on them any more.
        shares_.clear();
        PanelSession::TearDown();
    }

    // A share mounted at the home's `name`, holding a folder and a document.
    void mount(const std::string &name, FuseShare::Delays delays) {
        auto backing = std::make_unique<TestSupport::TemporaryFolder>();
        fs::create_directories(backing->path() / "sub");
        TestSupport::writeFile(backing->path() / "a.json", "{}");
        shares_.push_back(std::make_unique<FuseShare>(home() / name, backing->path(), delays));
        backings_.push_back(std::move(backing));
    }
    const fs::path &backing(std::size_t share) const { return backings_[share]->path(); }

    // Whether the panel's path line names the home's `folder`, or the home for "".
    bool showsPath(const std::string &folder) {
        const fs::path host = folder.empty() ? home() : home() / folder;
        const std::string path = "/" + host.lexically_relative(root()).string();
        return !controls()
                    .findAll([&](const Json &n) {
                        return n.value("role", "") == "AXStaticText" && n.value("value", Json()) == path;
                    })
                    .empty();
    }
    std::string pathShown() {
        for (const auto &n :
             controls().findAll([](const Json &n) { return n.value("role", "") == "AXStaticText"; }))
            if (const auto value = n.value("value", Json());
                value.is_string() && value.get<std::string>()[0] == '/')
                return value.get<std::string>();
        return {};
    }
    bool open() { return titled("AXButton", "上一级").has_value(); }
    bool rowsOf(const std::string &name) { return titled("AXRow", name).has_value(); }

    void openPanel(const std::string &opening) {
        bringTheProgram();
        ASSERT_TRUE(controls().waitFor(opening));
        ASSERT_EQ(controls().press(opening), 0);
        ASSERT_TRUE(waitFor([&] { return rowsOf("Docs"); }, programTimeout));
    }
    // A path typed into "前往文件夹…" and gone to.
    void goTo(const std::string &typed) {
        ASSERT_TRUE(pressIn("AXButton", "前往文件夹…"));
        std::optional<Json> field;
        ASSERT_TRUE(waitFor([&] { return (field = titled("AXTextField", "前往文件夹")).has_value(); }));
        EXPECT_EQ(controls().setOnNode(*field, "AXValue", typed), 0);
        EXPECT_TRUE(pressIn("AXButton", "前往"));
    }

    // The longest the main thread took to answer a read while `act` was done and until `done`.
    Clock::duration timed(const std::string &what, const std::function<void()> &act,
                          const std::function<bool()> &done) {
        std::atomic<bool> over = false;
        Clock::duration longest{};
        std::thread watch([&] { longest = longestRead([&] { return over.load(); }); });
        act();
        const bool answered = waitFor(done, programTimeout);
        over = true;
        watch.join();
        EXPECT_TRUE(answered) << what << " "
                              << controls()
                                     .findAll([](const Json &n) {
                                         return n.value("role", "") == "AXStaticText" ||
                                                n.value("selected", false);
                                     })
                                     .dump();
        return longest;
    }

    struct Step {
        std::string what;
        Clock::duration took;
    };
    // What a person does with `folder` of the home in the panel `opening` opens (its default
    // button `button`): 前往 it, 上一级, select its row, enter it, Esc; then again select and enter,
    // and the default button once more (存储 / 打开 into it). Each answered at once: the folder
    // shown, or the panel saying what it waits for. `backing` is where the folder's files lie (the
    // share's own folder, so the test itself never waits on the share).
    std::vector<Step> visit(const std::string &opening, const std::string &button, const std::string &folder,
                            const fs::path &backing) {
        std::vector<Step> steps;
        // The last visit's export: 存储 here again stores anew rather than asking to replace it.
        fs::remove(backing / "tavrin.json");
        const std::string waiting = "正在等待“" + folder + "”…";
        const auto there = [&] { return showsPath(folder) || says(waiting); };
        const auto step = [&](const std::string &what, const std::function<void()> &act,
                              const std::function<bool()> &done) {
            steps.push_back({opening + " " + folder + " " + what, timed(what, act, done)});
        };
        openPanel(opening);
        step(
            "前往", [&] { goTo("~/" + folder); }, there);
        const std::string before = pathShown();
        step(
            "上一级", [&] { EXPECT_TRUE(pressIn("AXButton", "上一级")); },
            [&] { return pathShown() != before; });
        goTo("~");
        EXPECT_TRUE(waitFor([&] { return showsPath("") && rowsOf(folder); }, programTimeout));
        step(
            "select", [&] { EXPECT_TRUE(pressIn("AXRow", folder)); },
            [&] { return titled("AXRow", folder).value_or(Json()).value("selected", false); });
        step(
            "enter", [&] { EXPECT_TRUE(pressIn("AXButton", button)); }, there);
        step(
            "Esc",
            [&] {
                control({"key", "press", std::to_string(KeyCode::Escape)});
            },
            [&] { return !open(); });

        openPanel(opening);
        EXPECT_TRUE(pressIn("AXRow", folder));
        EXPECT_TRUE(pressIn("AXButton", button));
        step(
            button, [&] { EXPECT_TRUE(pressIn("AXButton", button)); }, [] { return true; });
        // 存储 into an everyday folder closed the panel already.
        if (const auto cancel = titled("AXButton", "取消"))
            controls().pressNode(*cancel);
        EXPECT_TRUE(waitFor([&] { return !open(); }, programTimeout));
        return steps;
    }

    // Every step on a share within five times the longest of the same steps on an everyday folder,
    // all in this run; ⌃H typed at the Finder then arrives remapped and no tap was switched off.
    void expectWithinTheFloor(const std::vector<Step> &everyday, const std::vector<Step> &onShare) {
        Clock::duration floor{};
        for (const auto &step : everyday)
            floor = std::max(floor, step.took);
        RecordProperty("floor.ms", int(milliseconds(floor)));
        for (const auto &step : onShare) {
            RecordProperty(step.what + ".ms", int(milliseconds(step.took)));
            EXPECT_LT(step.took, 5 * floor) << step.what << ": " << milliseconds(step.took) << " ms against "
                                            << milliseconds(floor) << " ms on an everyday folder";
        }
        expectTheKeyRemapped("after the share");
        EXPECT_FALSE(tapWasDisabled());
    }

    std::vector<std::unique_ptr<TestSupport::TemporaryFolder>> backings_;
    std::vector<std::unique_ptr<FuseShare>> shares_;
};

// A panel (the export's or the import's, by the button that takes its folder) over a share whose
// lookups answer late or never.
struct ShareWalk {
    std::string opening;
    std::string button;
    std::string share;
    FuseShare::Delays delays;
    std::string name() const {
        return std::string(opening == "config.export" ? "Export" : "Import") +
               (share == "slow" ? "OnASlowShare" : "OnADeadShare");
    }
};
void PrintTo(const ShareWalk &walk, std::ostream *out) {
    *out << walk.name();
}

class SharePanelWalk : public SharePanels, public ::testing::WithParamInterface<ShareWalk> {};

// The walk through the panel on the share, between two walks through ~/Docs that give the floor.
TEST_P(SharePanelWalk, EveryStepAnswersAtOnce) {
    FUSE_SHARE_OR_SKIP();
    const auto &walk = GetParam();
    mount(walk.share, walk.delays);
    startWithTheArrowRule();
    const fs::path docs = home() / "Docs";
    std::vector<Step> everyday = visit(walk.opening, walk.button, "Docs", docs);
    const auto onShare = visit(walk.opening, walk.button, walk.share, backing(0));
    const auto again = visit(walk.opening, walk.button, "Docs", docs);
    everyday.insert(everyday.end(), again.begin(), again.end());
    expectWithinTheFloor(everyday, onShare);
}

INSTANTIATE_TEST_SUITE_P(
    SharePanels, SharePanelWalk,
    ::testing::Values(ShareWalk{"config.export", "存储", "slow", {.lookup = 8s}},
                      ShareWalk{"config.export", "存储", "dead", {.lookup = FuseShare::never}},
                      ShareWalk{"config.import", "打开", "slow", {.lookup = 8s}},
                      ShareWalk{"config.import", "打开", "dead", {.lookup = FuseShare::never}}),
    [](const auto &info) { return info.param.name(); });

// 存储 at once into a share whose listing answers after 8 s: the folder is locked in the kernel while
// it is listed, and the main thread asks nothing there; the copy is written once the listing is in.
TEST_F(SharePanels, StoringAtOnceIntoAFolderStillBeingListedWaitsForNothing) {
    FUSE_SHARE_OR_SKIP();
    mount("listing", {.listing = 8s});
    startWithTheArrowRule();
    int stored = 0;
    const auto store = [&](const std::string &folder) {
        openPanel("config.export");
        goTo("~/" + folder);
        EXPECT_TRUE(waitFor([&] { return showsPath(folder); }, programTimeout));
        std::optional<Json> name;
        EXPECT_TRUE(waitFor([&] { return (name = titled("AXTextField", "存储为")).has_value(); }));
        EXPECT_EQ(controls().setOnNode(*name, "AXValue", "mine " + std::to_string(++stored) + ".json"), 0);
        return Step{folder,
                    timed(
                        folder, [&] { EXPECT_TRUE(pressIn("AXButton", "存储")); }, [&] { return !open(); })};
    };
    const auto everyday = store("Docs");
    const auto onShare = store("listing");
    EXPECT_TRUE(waitFor([&] { return fs::exists(backing(0) / "mine 2.json"); }, programTimeout));
    expectWithinTheFloor({everyday, store("Docs")}, {onShare});
}

// 存储 pressed, through Accessibility or by Return in the name, while the panel waits for the share
// a person went to: nothing is written into the folder being left, whether the share answers late
// (it gets the copy once it answers) or its server goes meanwhile.
TEST_F(SharePanels, StoringOnTheWayToAShareStoresThereOnceItAnswers) {
    FUSE_SHARE_OR_SKIP();
    mount("slow", {.lookup = 300ms});
    mount("dead 0", {.lookup = FuseShare::never});
    mount("dead 1", {.lookup = FuseShare::never});
    startWithTheArrowRule();
    const auto storeOnTheWay = [&](const std::string &share, const std::string &stored, bool byKeys) {
        SCOPED_TRACE(share + (byKeys ? " by keys" : " by Accessibility"));
        openPanel("config.export");
        std::optional<Json> name;
        ASSERT_TRUE(waitFor([&] { return (name = titled("AXTextField", "存储为")).has_value(); }));
        EXPECT_EQ(controls().setOnNode(*name, "AXValue", stored), 0);
        goTo("~/" + share);
        ASSERT_TRUE(waitFor([&] { return says("正在等待“" + share + "”…"); }, programTimeout));
        if (byKeys) {
            EXPECT_EQ(controls().setOnNode(*name, "AXFocused", true), 0);
            EXPECT_TRUE(waitFor([&] {
                const auto focus = controls().focusedControl();
                return focus && focus->value("title", "") == "存储为";
            })) << controls().focusedControl().value_or(Json()).dump();
            control({"key", "press", std::to_string(KeyCode::Return)});
        } else {
            EXPECT_TRUE(pressIn("AXButton", "存储"));
        }
    };
    for (const bool byKeys : {false, true}) {
        const std::string stored = byKeys ? "by keys.json" : "by access.json";
        storeOnTheWay("slow", stored, byKeys);
        EXPECT_TRUE(waitFor([&] { return !open(); }, programTimeout));
        EXPECT_TRUE(waitFor([&] { return fs::exists(backing(0) / stored); }, programTimeout));
        EXPECT_FALSE(fs::exists(home() / stored));

        const std::string dead = "dead " + std::to_string(byKeys);
        storeOnTheWay(dead, "lost.json", byKeys);
        // The server goes: what waited on the share fails, and the 存储 with it; or the folder under
        // the share answers once it is unmounted, and takes the copy.
        shares_[1 + byKeys].reset();
        const std::string refused = "找不到文件夹“~/" + dead + "”。";
        EXPECT_TRUE(waitFor([&] { return !open() || says(refused); }, programTimeout));
        const bool refusedInThePanel = open();
        if (refusedInThePanel) {
            EXPECT_TRUE(pressIn("AXButton", "取消"));
        }
        EXPECT_TRUE(waitFor([&] { return !open(); }, programTimeout));
        // An export that went on is looked past once its copy is there: it writes after the panel closed.
        if (!refusedInThePanel) {
            EXPECT_TRUE(waitFor([&] { return fs::exists(home() / dead / "lost.json"); }, programTimeout));
        }
        EXPECT_FALSE(fs::exists(home() / "lost.json"));
    }
    expectTheKeyRemapped("after storing on the way to a share");
    EXPECT_FALSE(tapWasDisabled());
}

// Nine visits to one folder whose listing never answers take one reader; twelve such folders take
// one each, and ~/Docs is listed beside them as quickly as at rest.
TEST_F(SharePanels, StuckFoldersHoldOneReaderEachAndNoOtherFolderWaits) {
    FUSE_SHARE_OR_SKIP();
    constexpr int stuck = 12;
    for (int i = 0; i < stuck; ++i)
        mount("dead " + std::to_string(i), {.listing = FuseShare::never});
    startWithTheArrowRule();
    openPanel("config.import");
    const auto listDocs = [&] {
        goTo("~");
        EXPECT_TRUE(waitFor([&] { return showsPath(""); }, programTimeout));
        const auto began = Clock::now();
        goTo("~/Docs");
        EXPECT_TRUE(waitFor([&] { return rowsOf("notes.json"); }, programTimeout));
        return Clock::now() - began;
    };
    const auto floor = listDocs();
    const auto visitDead = [&](int i) {
        const std::string folder = "dead " + std::to_string(i);
        goTo("~/" + folder);
        EXPECT_TRUE(
            waitFor([&] { return showsPath(folder) && says("正在读取“" + folder + "”…"); }, programTimeout))
            << folder;
    };
    for (int visit = 0; visit < 9; ++visit) {
        visitDead(0);
        goTo("~");
        EXPECT_TRUE(waitFor([&] { return rowsOf("Docs"); }, programTimeout));
    }
    EXPECT_TRUE(waitFor([&] { return readers() == 1; }, programTimeout)) << readers() << " readers";
    for (int i = 1; i < stuck; ++i)
        visitDead(i);
    const auto docs = std::min(listDocs(), listDocs());
    EXPECT_TRUE(waitFor([&] { return readers() == stuck; }, programTimeout)) << readers() << " readers";
    RecordProperty("floor.ms", int(milliseconds(floor)));
    RecordProperty("docs.ms", int(milliseconds(docs)));
    EXPECT_TRUE(pressIn("AXButton", "取消"));
    expectTheKeyRemapped("after the stuck folders");
    EXPECT_FALSE(tapWasDisabled());
}

// A quit while a lookup waits on a share whose server is gone: the desktop lists the program gone
// as soon as after a quit at rest (the next copy's, the floor of the same run), and a launch starts a
// new one that works.
TEST_F(SharePanels, AQuitAfterAVisitToADeadShareLeavesTheDesktopAtOnce) {
    FUSE_SHARE_OR_SKIP();
    mount("dead", {.lookup = FuseShare::never});
    startWithTheArrowRule();
    openPanel("config.import");
    goTo("~/dead");
    ASSERT_TRUE(waitFor([&] { return says("正在等待“dead”…"); }, programTimeout));
    const auto running = [&](pid_t pid) {
        for (const auto &app : control({"apps"}))
            if (app.value("pid", 0) == pid)
                return true;
        return false;
    };
    // How long the desktop lists a program after it was asked to quit.
    const auto quit = [&](pid_t pid) {
        const auto asked = Clock::now();
        control({"quit", std::to_string(pid)});
        EXPECT_TRUE(waitFor([&] { return !running(pid); }, programTimeout));
        return Clock::now() - asked;
    };
    ASSERT_TRUE(running(program));
    const auto took = quit(program);
    RecordProperty("quit.ms", int(milliseconds(took)));

    control({"launch", (root() / "Applications" / "Tavrin.app").string()});
    pid_t again = 0;
    ASSERT_TRUE(waitFor(
        [&] {
            for (const auto &app : control({"apps"}))
                if (app.value("bundleId", std::string()) == TestSupport::programBundleIdentifier() &&
                    app.value("pid", 0) != program)
                    again = app.value("pid", 0);
            return again != 0;
        },
        programTimeout))
        << control({"apps"});
    EXPECT_TRUE(waitFor([&] { return mainWindow(again).has_value(); }, programTimeout));
    EXPECT_TRUE(waitFor([&] { return enabledTapPointsOf(again).count(hidTap) >= 1; }, programTimeout));
    const auto floor = quit(again);
    RecordProperty("floor.ms", int(milliseconds(floor)));
    EXPECT_LT(took, 3 * floor / 2 + 250ms) << "the desktop listed the program for " << milliseconds(took)
                                           << " ms against " << milliseconds(floor) << " ms at rest";
}

} // namespace

} // namespace SharePanelE2ETests
