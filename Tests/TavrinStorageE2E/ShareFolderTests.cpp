#include "PanelSession.h"

#include "Base/Files.h"
#include "Quenlar/ConfigurationDocument.h"
#include "Support/FuseShare.h"
#include "Support/TapTimeouts.h"
#include "Support/TemporaryFolder.h"
#include "Support/WaitFor.h"
#include "SystemValues/KeyCodes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

// Test programs are compiled a folder at a time: this file's helpers keep to its own namespace.
namespace ShareFolderTests {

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

constexpr std::uint64_t controlFlag = 0x40000;
constexpr std::uint64_t optionFlag = 0x80000;
// How long the main thread's answers are read after each act, on every side alike, so the longest of
// them is the longest of about as many reads: past the 2 s after which the card says the folder does
// not answer, while a slow or dead share still holds the act's file work.
constexpr auto readFor = 3s;

// The state of the share holding the configuration folder once the program uses it.
struct ShareState {
    const char *name;
    FuseShare::Delays delays;
    bool answers() const { return delays.lookup != FuseShare::never; }
};
void PrintTo(const ShareState &state, std::ostream *out) {
    *out << state.name;
}

// The program with its configuration folder on a share of the session's Volumes (watched by the
// main-thread file guard), remembered from an earlier run: a rule turns ⌃H into ←, another (⌃⌥J) is
// the one switched and re-recorded. The share answers at once for the floor, then stalls as the
// parameter says, within the same run.
class ShareFolder : public PanelSession, public ::testing::WithParamInterface<ShareState> {
protected:
    void SetUp() override {
        FUSE_SHARE_OR_SKIP();
        PanelSession::SetUp();
        fs::create_directories(backing() / "Tavrin");
        auto document = Quenlar::ConfigurationDocument();
        document.keyboard.rules.push_back(LunketCore::MappingRule(
            Base::Uuid::random(), "左移", std::nullopt, LunketCore::Shortcut(KeyCode::H, controlFlag, "H"),
            LunketCore::Shortcut(KeyCode::LeftArrow, 0, "←"), true, std::nullopt));
        const LunketCore::MappingRule switched(
            Base::Uuid::random(), "开关", std::nullopt,
            LunketCore::Shortcut(KeyCode::J, controlFlag | optionFlag, "J"),
            LunketCore::Shortcut(KeyCode::RightArrow, 0, "→"), true, std::nullopt);
        document.keyboard.rules.push_back(switched);
        rule = "keyboard.rule." + switched.id.string();
        Base::Files::writeAtomically(backing() / "Tavrin" / "tavrin.json", document.encoded());
        share = std::make_unique<FuseShare>(root() / "Volumes" / "NAS", backing(), FuseShare::Delays{});
        control({"defaults", "write", TestSupport::programBundleIdentifier(), "TavrinConfigurationDirectory",
                 folder().string()});
    }
    void TearDown() override {
        // The share goes first: nothing of the program waits on it any more.
        share.reset();
        PanelSession::TearDown();
    }

    fs::path backing() const { return backing_.path(); }
    fs::path folder() const { return root() / "Volumes" / "NAS" / "Tavrin"; }
    // The folder as the card names it.
    std::string named() const { return "“/" + folder().lexically_relative(root()).string() + "”"; }
    // The configuration file as the share's server holds it.
    Json stored() {
        try {
            return Json::parse(Base::Files::readAll(backing() / "Tavrin" / "tavrin.json"));
        } catch (const std::exception &) {
            return Json();
        }
    }
    // The switched rule as the file holds it.
    Json storedRule() {
        for (const auto &r : stored().value("keyboard", Json::object()).value("rules", Json::array()))
            if ("keyboard.rule." + r.value("id", std::string()) == rule)
                return r;
        return Json::object();
    }

    // The longest the main thread took to answer a read while `act` was done and for `readFor`
    // afterwards, and until `done` holds.
    Clock::duration timed(
        const std::string &what, const std::function<void()> &act,
        const std::function<bool()> &done = [] { return true; }) {
        std::atomic<bool> over = false;
        Clock::duration longest{};
        std::thread watch([&] { longest = longestRead([&] { return over.load(); }); });
        const auto began = Clock::now();
        try {
            act();
        } catch (...) {
            // A control that failed under load: the reader ends before the failure goes on.
            over = true;
            watch.join();
            throw;
        }
        const bool answered = waitFor(done, programTimeout);
        waitFor([&] { return Clock::now() - began >= readFor; }, 2 * readFor);
        over = true;
        watch.join();
        EXPECT_TRUE(answered) << what;
        return longest;
    }

    // The program started from the session's Applications folder, as at a login; the reads timed from
    // its window's showing.
    Clock::duration launch() {
        running_ = &start(root() / "Applications" / "Tavrin.app" / "Contents" / "MacOS" / "Tavrin");
        followProgram(running_->pid());
        EXPECT_TRUE(waitFor([&] { return mainWindow(program).has_value(); }, programTimeout))
            << running_->standardError();
        const auto longest = timed("start", [] {});
        EXPECT_TRUE(waitFor([&] { return enabledTapPointsOf(program).count(hidTap) >= 1; }, programTimeout));
        control({"log", "deliveries", "on"});
        return longest;
    }
    // Until the start's first reading of the folder answered (the card tells it meanwhile): a change
    // made before it is refused.
    void waitForTheFolder() {
        ASSERT_TRUE(openPage("settings", "config.folder"));
        ASSERT_TRUE(waitFor([&] { return underWay().empty(); }, programTimeout)) << underWay();
    }
    // `quit` asked of the desktop: how long until the process ended.
    Clock::duration quit() {
        const auto asked = Clock::now();
        control({"quit", std::to_string(program)});
        EXPECT_TRUE(running_->wait(programTimeout).has_value());
        return Clock::now() - asked;
    }

    // The rule's switch pressed on the keyboard page.
    void pressTheSwitch() {
        ASSERT_TRUE(openPage("keyboard", rule + ".switch"));
        ASSERT_EQ(controls().press(rule + ".switch"), 0);
    }
    // The rule's trigger recorded anew as `modifiers` + `code` in its editor; `save` presses 保存.
    void record(std::initializer_list<int> modifiers, int code, const std::string &shown,
                const std::function<void(const std::function<void()> &)> &save) {
        ASSERT_TRUE(openPage("keyboard", rule + ".edit"));
        ASSERT_EQ(controls().press(rule + ".edit"), 0);
        ASSERT_TRUE(controls().waitFor("keyboardRule.source", programTimeout));
        bringTheProgram();
        ASSERT_TRUE(clickOn("keyboardRule.source"));
        ASSERT_TRUE(
            waitFor([&] { return controls().value("keyboardRule.source") == "请按快捷键 · Esc 取消"; }));
        pressWith(modifiers, code);
        ASSERT_TRUE(waitFor([&] { return controls().value("keyboardRule.source") == shown; }))
            << controls().value("keyboardRule.source");
        save([&] { EXPECT_EQ(controls().press("keyboard-rule-save"), 0); });
        EXPECT_TRUE(waitFor([&] { return !controls().find("keyboardRule.source"); }, programTimeout));
    }
    // 管理 › 重新加载 on the settings page.
    void reload() {
        ASSERT_TRUE(openPage("settings", "config.manage"));
        ASSERT_TRUE(clickOn("config.manage"));
        ASSERT_TRUE(controls().waitFor("config.reload"));
        ASSERT_EQ(controls().press("config.reload"), 0);
    }
    // The card's line that tells the file work under way; empty while none shows.
    std::string underWay() {
        const auto line = controls().find("config.underWay");
        return line ? line->value("value", std::string()) : std::string();
    }

    std::unique_ptr<FuseShare> share;
    std::string rule;

private:
    TestSupport::TemporaryFolder backing_;
};

// A rule's switch, a recorded trigger, 重新加载 and a start, each first with the share answering at
// once (the floor) and then with it slow or dead: the main thread answers within 1.5 times its floor
// (plus 250 ms, the noise one stretch of a busy machine adds to a single answer), ⌃H typed at the
// Finder arrives remapped, no tap is switched off (the session's guard) and a quit ends the process
// within a second. A slow share's file, once the share catches up, holds the newest change; a dead
// share's server ending with a write held leaves its file whole, and the change is in a local backup
// named at the next start.
TEST_P(ShareFolder, TheMainThreadAnswersAsOnAShareThatAnswersAtOnceAndNothingIsLost) {
    struct Act {
        const char *what;
        // Does the act, timed by `timedAct`, and answers what the file holds once it is written.
        std::function<std::function<bool()>(const std::function<void(const std::function<void()> &)> &)> run;
    };
    bool on = true;
    const auto switchOff = [&](const auto &timedAct) {
        on = !on;
        timedAct([&] { pressTheSwitch(); });
        return std::function<bool()>([&, on] { return storedRule().value("enabled", !on) == on; });
    };
    int recorded = 0;
    const std::vector<std::pair<int, std::string>> keys{{KeyCode::K, "⌃⌥K"}, {KeyCode::L, "⌃⌥L"}};
    const auto recordAnew = [&](const auto &timedAct) {
        const auto &[code, shown] = keys[std::size_t(recorded++)];
        record({KeyCode::Control, KeyCode::Option}, code, shown, timedAct);
        return std::function<bool()>(
            [&, code] { return storedRule().value("source", Json::object()).value("keyCode", -1) == code; });
    };
    const auto reloadIt = [&](const auto &timedAct) {
        timedAct([&] { reload(); });
        return std::function<bool()>([] { return true; });
    };
    const std::vector<Act> acts{
        {"switch", switchOff}, {"recorded shortcut", recordAnew}, {"重新加载", reloadIt}};

    // The floor: the share answers at once.
    std::map<std::string, Clock::duration> floor;
    floor["start"] = launch();
    waitForTheFolder();
    for (const auto &[what, run] : acts) {
        std::function<bool()> written;
        const auto took = [&](const std::function<void()> &act) {
            floor[what] = timed(what, act, [&] { return underWay().empty(); });
        };
        written = run(took);
        EXPECT_TRUE(waitFor([&] { return written(); }, programTimeout)) << what << " " << storedRule();
    }
    expectTheKeyRemapped("at the floor");
    // A quit ends the process within a second, or, on a machine so loaded that one with nothing held
    // took longer, within 1.5 times that plus 250 ms; one that waited for the share would take its 1.5 s
    // a request, or for ever.
    const auto floorQuit = quit();
    RecordProperty("floor.quit.ms", int(milliseconds(floorQuit)));
    const auto quitsAtOnce = [&](const std::string &what) {
        const auto took = quit();
        RecordProperty(what + ".ms", int(milliseconds(took)));
        EXPECT_LT(took, std::max<Clock::duration>(1s, floorQuit * 3 / 2 + 250ms))
            << what << ": " << milliseconds(took) << " ms, " << milliseconds(floorQuit)
            << " ms with nothing held";
    };

    const auto within = [&](const std::string &what, Clock::duration took) {
        RecordProperty(what + ".ms", int(milliseconds(took)));
        RecordProperty("floor." + what + ".ms", int(milliseconds(floor[what])));
        EXPECT_LT(took, floor[what] * 3 / 2 + 250ms)
            << what << ": " << milliseconds(took) << " ms against " << milliseconds(floor[what]) << " ms";
    };
    // The share stalls while in use.
    launch();
    waitForTheFolder();
    share->setDelays(GetParam().delays);
    for (const auto &[what, run] : acts) {
        Clock::duration took{};
        run([&](const std::function<void()> &act) { took = timed(what, act); });
        within(what, took);
    }
    const auto newest = [&] {
        return storedRule().value("enabled", !on) == on &&
               storedRule().value("source", Json::object()).value("keyCode", -1) == keys.back().first;
    };
    ASSERT_TRUE(openPage("settings", "config.folder"));
    EXPECT_TRUE(waitFor([&] { return underWay().find(named() + "没有响应") == 0; }, programTimeout))
        << underWay();
    expectTheKeyRemapped("with the share stalling");
    if (GetParam().answers()) {
        // The share catches up (every write there takes a minute at 1.5 s a request): the writes held
        // end, and what follows is the newest change, never the older one held before it.
        share->setDelays({});
        EXPECT_TRUE(waitFor(newest, programTimeout)) << storedRule() << underWay();
        share->setDelays(GetParam().delays);
    }

    // A change the share holds at a quit.
    const auto before = Base::Files::readAll(backing() / "Tavrin" / "tavrin.json");
    switchOff([](const std::function<void()> &act) { act(); });
    quitsAtOnce("quit");
    if (!GetParam().answers()) {
        // The server ends with the write held: the file stays whole.
        share.reset();
        share = std::make_unique<FuseShare>(root() / "Volumes" / "NAS", backing(), GetParam().delays);
        EXPECT_EQ(Base::Files::readAll(backing() / "Tavrin" / "tavrin.json"), before);
    }

    // A start with the remembered folder on the stalling share names the change kept at the quit.
    within("start", launch());
    expectTheKeyRemapped("after a start on the stalling share");
    ASSERT_TRUE(openPage("settings", "config.folder"));
    EXPECT_TRUE(waitFor([&] { return underWay().find(named() + "没有响应") == 0; }, programTimeout))
        << underWay();
    const std::string kept = "上次退出时未能写入配置目录的修改已备份到本机：";
    std::string name;
    EXPECT_TRUE(waitFor(
        [&] {
            const auto line = controls().value("config.error");
            const auto at = line.find(kept);
            name = at == std::string::npos ? std::string() : line.substr(at + kept.size());
            return !name.empty();
        },
        programTimeout))
        << controls().value("config.error");
    const auto backup = dataFolder() / "Configuration Backups" / name;
    ASSERT_TRUE(fs::is_regular_file(backup)) << backup;
    const auto keptRule = Json::parse(Base::Files::readAll(backup))["keyboard"]["rules"][1];
    EXPECT_EQ(keptRule.value("enabled", true), on) << keptRule;
    quitsAtOnce("quit after the start");
}

INSTANTIATE_TEST_SUITE_P(
    StallingShares, ShareFolder,
    ::testing::Values(ShareState{"Slow",
                                 {.lookup = 1500ms, .listing = 1500ms, .read = 1500ms, .write = 1500ms}},
                      ShareState{"Dead",
                                 {.lookup = FuseShare::never,
                                  .listing = FuseShare::never,
                                  .read = FuseShare::never,
                                  .write = FuseShare::never}}),
    [](const auto &info) { return std::string(info.param.name); });

// The configuration folder moved, as a person moves it (配置目录 › 管理 › 更换目录…, the folder chosen
// in the panel), into empty folders of a share whose creates and writes answer after 1.5 s: the move
// writes the document in force there, and the card says so meanwhile.
class ShareFolderMove : public PanelSession {
protected:
    void SetUp() override {
        FUSE_SHARE_OR_SKIP();
        PanelSession::SetUp();
        for (const char *name : {"一", "二", "三"})
            fs::create_directories(backing_.path() / name);
        share = std::make_unique<FuseShare>(root() / "Volumes" / "NAS", backing_.path(),
                                            FuseShare::Delays{.write = 1500ms});
        startWithTheArrowRule();
        control({"panel", "mode", "scripted"});
    }
    void TearDown() override {
        share.reset();
        PanelSession::TearDown();
    }

    fs::path folder(const std::string &name) const { return root() / "Volumes" / "NAS" / name; }
    std::string shown(const std::string &name) const {
        return "/" + folder(name).lexically_relative(root()).string();
    }
    void moveTo(const std::string &name) {
        control({"panel", "answer", "open", folder(name).string()});
        bringTheProgram();
        ASSERT_TRUE(clickOn("config.manage"));
        ASSERT_TRUE(controls().waitFor("config.changeFolder"));
        ASSERT_EQ(controls().press("config.changeFolder"), 0);
        ASSERT_TRUE(waitFor([&] { return underWay().find("“" + shown(name) + "”") != std::string::npos; },
                            programTimeout))
            << underWay();
    }
    std::string underWay() {
        const auto line = controls().find("config.underWay");
        return line ? line->value("value", std::string()) : std::string();
    }
    // The master switch as the file in the share's folder `name` holds it.
    std::optional<bool> storedSwitch(const std::string &name) {
        try {
            return Json::parse(
                       Base::Files::readAll(backing_.path() / name / "tavrin.json"))["input"]["enabled"]
                .get<bool>();
        } catch (const std::exception &) {
            return std::nullopt;
        }
    }
    // Until the moves are done: the card has gone and the folder row names `name`.
    bool movedTo(const std::string &name) {
        return waitFor([&] { return underWay().empty() && controls().title("config.folder") == shown(name); },
                       3 * programTimeout);
    }

    std::unique_ptr<FuseShare> share;

private:
    TestSupport::TemporaryFolder backing_;
};

// 总开关 turned off while the move waits on the share is in force at once, stays so when the move
// completes, and is what the new folder's file holds; a second move begun while another waits decides
// where the configuration lives, and the card goes once they are done.
TEST_F(ShareFolderMove, AChangeDuringAMoveGoesWithItAndTheNewerMoveWins) {
    moveTo("一");
    ASSERT_EQ(controls().value("header.masterSwitch"), "1");
    ASSERT_EQ(controls().press("header.masterSwitch"), 0);
    EXPECT_TRUE(waitFor([&] { return controls().value("header.masterSwitch") == "0"; }));
    ASSERT_TRUE(movedTo("一")) << underWay() << " " << controls().title("config.folder");
    EXPECT_EQ(controls().value("header.masterSwitch"), "0") << "the change made during the move";
    EXPECT_TRUE(waitFor([&] { return storedSwitch("一") == false; }, programTimeout));

    moveTo("二");
    moveTo("三");
    ASSERT_TRUE(movedTo("三")) << underWay() << " " << controls().title("config.folder");
    EXPECT_TRUE(waitFor([&] { return storedSwitch("三") == false; }, programTimeout));
}

} // namespace

} // namespace ShareFolderTests
