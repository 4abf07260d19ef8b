#include "SettingsWindow.h"

#include "Base/Files.h"
#include "Quenlar/ConfigurationDocument.h"
#include "Support/FuseShare.h"
#include "Support/TapTimeouts.h"
#include "Support/TemporaryFolder.h"
#include "Support/WaitFor.h"
#include "SystemValues/KeyCodes.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

// Test programs are compiled a folder at a time: this file's helpers keep to its own namespace.
namespace ShareTransferE2ETests {

namespace {

using Json = nlohmann::json;
using TestSupport::FuseShare;
using TestSupport::programTimeout;
using TestSupport::waitFor;
namespace KeyCode = SystemValues::KeyCode;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The export into and the import from a share in the home folder whose file openings and writes
// answer after 8 s or never, done as a person does: 导出… / 导入…, the folders' rows and 存储 / 打开
// in the panel, the name typed, 存储 / 打开. The file work goes on while the program answers: the
// card says what is under way, naming the folder, the ⌃H typed at the Finder meanwhile arrives
// remapped, and the desktop never switches the program's tap off. The panels reach the share by its
// lookups and listings, which answer at once here; the export and the import use a folder each,
// since a create held in a folder holds that folder's lock in the kernel.
class ShareTransfer : public SettingsWindow {
protected:
    void SetUp() override {
        FUSE_SHARE_OR_SKIP();
        SettingsWindow::SetUp();
        auto document = Quenlar::ConfigurationDocument();
        document.keyboard.rules.push_back(LunketCore::MappingRule(
            Base::Uuid::random(), "左移", std::nullopt, LunketCore::Shortcut(KeyCode::H, 0x40000, "H"),
            LunketCore::Shortcut(KeyCode::LeftArrow, 0, "←"), true, std::nullopt));
        fs::create_directories(dataFolder());
        Base::Files::writeAtomically(dataFolder() / "tavrin.json", document.encoded());
        startProgram();
        ASSERT_TRUE(openPage("settings", "config.folder")) << controls().tree().dump();
        control({"panel", "mode", "interactive"});
        control({"log", "deliveries", "on"});
    }

    void bringTheProgram() {
        control({"activate", std::to_string(program)});
        ASSERT_TRUE(waitFor([&] { return control({"front"}).value("pid", 0) == program; }, programTimeout));
    }

    std::optional<Json> titled(const std::string &role, const std::string &title) {
        const Json found = controls().findAll(
            [&](const Json &n) { return n.value("role", "") == role && n.value("title", "") == title; });
        return found.empty() ? std::nullopt : std::optional<Json>(found[0]);
    }
    bool pressIn(const std::string &role, const std::string &title) {
        std::optional<Json> found;
        return waitFor([&] { return (found = titled(role, title)).has_value(); }, programTimeout) &&
               controls().pressNode(*found) == 0;
    }
    // A home folder as the session's user reads its path.
    std::string shown(const fs::path &folder) { return "/" + folder.lexically_relative(root()).string(); }
    // Whether the open panel shows `folder`.
    bool panelShows(const fs::path &folder) {
        return !controls()
                    .findAll([&](const Json &n) {
                        return n.value("role", "") == "AXStaticText" &&
                               n.value("value", Json()) == shown(folder);
                    })
                    .empty();
    }
    // The card's line that tells the file work under way; empty while none shows.
    std::string underWay() {
        const auto line = controls().find("config.underWay");
        return line ? line->value("value", std::string()) : std::string();
    }
    std::string errorLine() {
        const auto line = controls().find("config.error");
        return line ? line->value("value", std::string()) : std::string();
    }

    // In the panel `opening` opens (at the home folder), `folder` entered a folder at a time, each
    // by its row and `button`.
    void enter(const std::string &opening, const std::string &button, const fs::path &folder) {
        bringTheProgram();
        ASSERT_EQ(controls().press(opening), 0);
        fs::path shownFolder = home();
        for (const auto &step : folder.lexically_relative(home())) {
            shownFolder /= step;
            ASSERT_TRUE(pressIn("AXRow", step.string()));
            ASSERT_TRUE(pressIn("AXButton", button));
            ASSERT_TRUE(waitFor([&] { return panelShows(shownFolder); }, programTimeout)) << shownFolder;
        }
    }

    // ⌃H typed at the Finder arrives there as the rule's ←.
    void typeAtTheFinder() {
        control({"activate", "com.apple.finder"});
        const std::size_t before = finderKeys().size();
        pressWith({KeyCode::Control}, KeyCode::H);
        Json keys;
        ASSERT_TRUE(waitFor([&] { return (keys = finderKeys()).size() > before; }, programTimeout));
        keys.erase(keys.begin(), keys.begin() + Json::difference_type(before));
        EXPECT_EQ(keys, Json::array({KeyCode::LeftArrow})) << "the rule remapped ⌃H";
    }
};

TEST_F(ShareTransfer, AnExportIntoAndAnImportFromASlowOrADeadShareGoOnWhileTheProgramAnswers) {
    struct Case {
        const char *what;
        std::chrono::milliseconds delay;
    };
    for (const auto &[what, delay] : {Case{"slow", 8s}, Case{"dead", FuseShare::never}}) {
        SCOPED_TRACE(what);
        const bool answers = delay != FuseShare::never;
        // Each write of the slow share waits 8 s: the export's schema and copy make a dozen.
        const auto writes =
            answers ? std::chrono::duration_cast<std::chrono::milliseconds>(30 * delay) : programTimeout;
        const TestSupport::TemporaryFolder backing;
        auto theirs = saved();
        theirs.keyboard.rules.front().name = "导入的左移";
        fs::create_directories(backing / "exports");
        fs::create_directories(backing / "imports");
        Base::Files::writeAtomically(backing / "imports" / "theirs.json", theirs.encoded());
        const fs::path share = home() / what;
        FuseShare mounted(share, backing.path(), {.read = delay, .write = delay});

        enter("config.export", "存储", share / "exports");
        std::optional<Json> name;
        ASSERT_TRUE(waitFor([&] { return (name = titled("AXTextField", "存储为")).has_value(); }));
        EXPECT_EQ(controls().setOnNode(*name, "AXValue", "mine.json"), 0);
        ASSERT_TRUE(pressIn("AXButton", "存储"));
        const std::string exports = "“" + shown(share / "exports") + "”";
        EXPECT_TRUE(waitFor([&] { return underWay().find(exports) != std::string::npos; }, programTimeout))
            << underWay();
        typeAtTheFinder();
        EXPECT_TRUE(waitFor([&] { return underWay() == exports + "没有响应，导出将在它响应后完成。"; },
                            programTimeout))
            << underWay();
        if (answers) {
            EXPECT_TRUE(waitFor([&] { return underWay().empty(); }, writes)) << underWay();
            EXPECT_EQ(errorLine(), "");
            EXPECT_EQ(
                Quenlar::ConfigurationDocument::decode(Base::Files::readAll(backing / "exports/mine.json")),
                saved());
        }

        enter("config.import", "打开", share / "imports");
        ASSERT_TRUE(pressIn("AXRow", "theirs.json"));
        ASSERT_TRUE(pressIn("AXButton", "打开"));
        const std::string imports = "“" + shown(share / "imports");
        EXPECT_TRUE(waitFor([&] { return underWay().find(imports) != std::string::npos; }, programTimeout))
            << underWay();
        typeAtTheFinder();
        if (answers) {
            bringTheProgram();
            ASSERT_TRUE(pressIn("AXButton", "使用配置"));
            EXPECT_TRUE(
                waitFor([&] { return saved().keyboard.rules.front().name == "导入的左移"; }, programTimeout));
            EXPECT_TRUE(underWay().empty()) << underWay();
        } else {
            // The export still waiting on the dead share was replaced by this import.
            EXPECT_TRUE(waitFor(
                [&] {
                    return underWay() ==
                           imports +
                               "”没有响应，导入将在它响应后继续。 已停止导出“mine.json”，以新的导入为准。";
                },
                programTimeout))
                << underWay();
        }
        typeAtTheFinder();
        EXPECT_EQ(TestSupport::tapTimeouts(root(), TestSupport::programBundleIdentifier()),
                  std::vector<std::string>());
    }
    // The dead share's connection was cut as it went: the work that waited on it ends with a reason.
    EXPECT_TRUE(waitFor([&] { return underWay().empty() && !errorLine().empty(); }, programTimeout))
        << underWay();
}

// An import left reading a share whose file openings answer after 6 s is dropped by the person's next
// import, whose question names its file and is confirmed: when the share answers nothing more is
// asked and the confirmed one stays in force. One left reading when the settings window closes asks
// nothing either: no question stands alone on the screen.
TEST_F(ShareTransfer, ALateImportNeverReplacesTheNextOneNorAsksOnceTheWindowClosed) {
    constexpr auto delay = 6s;
    const TestSupport::TemporaryFolder backing;
    auto theirs = saved();
    theirs.keyboard.rules.front().name = "他们的左移";
    fs::create_directories(backing / "imports");
    Base::Files::writeAtomically(backing / "imports" / "theirs.json", theirs.encoded());
    auto mine = saved();
    mine.keyboard.rules.front().name = "我的左移";
    fs::create_directories(home() / "Documents");
    Base::Files::writeAtomically(home() / "Documents" / "mine.json", mine.encoded());
    const fs::path share = home() / "slow";
    FuseShare mounted(share, backing.path(), {.read = delay});
    control({"panel", "mode", "scripted"});
    const auto importing = [&](const fs::path &file) {
        control({"panel", "answer", "open", file.string()});
        bringTheProgram();
        ASSERT_EQ(controls().press("config.import"), 0);
    };
    // The questions the program asked, as the session's panels recorded them.
    const auto questions = [&] {
        std::vector<std::string> asked;
        for (const auto &request : control({"panel", "log"}))
            if (request["options"].value("message", "") == "替换当前配置？")
                asked.push_back(request["options"].value("informativeText", ""));
        return asked;
    };

    importing(share / "imports" / "theirs.json");
    ASSERT_TRUE(waitFor([&] { return underWay().find("theirs.json") != std::string::npos; }, programTimeout))
        << underWay();
    EXPECT_TRUE(controls().find("config.stop").has_value()) << "the card offers to stop it";
    control({"panel", "answer", "alert", "0"}); // 使用配置
    importing(home() / "Documents" / "mine.json");
    ASSERT_TRUE(waitFor([&] { return saved().keyboard.rules.front().name == "我的左移"; }, programTimeout));
    ASSERT_EQ(questions().size(), 1u);
    EXPECT_NE(questions()[0].find("来自“mine.json”。"), std::string::npos) << questions()[0];

    importing(share / "imports" / "theirs.json");
    ASSERT_TRUE(waitFor([&] { return underWay().find("theirs.json") != std::string::npos; }, programTimeout))
        << underWay();
    const auto window = mainWindow(program);
    ASSERT_TRUE(window.has_value());
    control({"window", "close", std::to_string((*window)["windowId"].get<std::uint64_t>())});
    ASSERT_TRUE(waitFor([&] { return !mainWindow(program).has_value(); }, programTimeout));
    // Both late imports have read their file well within this; a question would show by then.
    EXPECT_FALSE(waitFor([&] { return questions().size() > 1; }, 2 * delay + 10s)) << "a late import asked";
    EXPECT_EQ(saved().keyboard.rules.front().name, "我的左移");
    EXPECT_EQ(TestSupport::tapTimeouts(root(), TestSupport::programBundleIdentifier()),
              std::vector<std::string>());
}

// An export into a share folder whose creates answer after 3 s, chosen in the panel; once the panel
// closed, another process replaces the folder by a link to a folder outside the session. Nothing is
// written there: the copy goes into the folder the panel checked, or nowhere, and the card says the
// folder moved.
TEST_F(ShareTransfer, AnExportIntoAFolderSwappedForALinkOutOfTheSessionWritesNothingThere) {
    const TestSupport::TemporaryFolder backing, outside;
    fs::create_directories(backing / "exports");
    const fs::path share = home() / "slow";
    FuseShare mounted(share, backing.path(), {.write = 3s});
    enter("config.export", "存储", share / "exports");
    std::optional<Json> name;
    ASSERT_TRUE(waitFor([&] { return (name = titled("AXTextField", "存储为")).has_value(); }));
    EXPECT_EQ(controls().setOnNode(*name, "AXValue", "esc.json"), 0);
    ASSERT_TRUE(pressIn("AXButton", "存储"));
    ASSERT_TRUE(waitFor([&] { return !titled("AXTextField", "存储为").has_value(); }, programTimeout));
    // Through the share, as its other clients change it: each of the two changes waits 3 s there.
    std::thread swapping([&] {
        fs::rename(share / "exports", share / "away");
        fs::create_directory_symlink(outside.path(), share / "exports");
    });
    EXPECT_TRUE(
        waitFor([&] { return errorLine().find("被移动或替换") != std::string::npos; }, 3 * programTimeout))
        << errorLine();
    swapping.join();
    EXPECT_EQ(errorLine().rfind("“" + shown(share / "exports") + "”", 0), 0u) << errorLine();
    EXPECT_TRUE(fs::is_empty(outside.path()));
}

// The configuration folder moved into a share whose lookups never answer, chosen in the panel: the
// card says the move is under way, naming the folder, then that the folder does not answer, while ⌃H
// typed at the Finder arrives remapped; the folder row keeps the folder in use.
TEST_F(ShareTransfer, AMoveOfTheConfigurationFolderIntoADeadShareSaysSoWhileTheProgramAnswers) {
    const TestSupport::TemporaryFolder backing;
    fs::create_directories(backing / "配置");
    const fs::path share = home() / "dead";
    FuseShare mounted(share, backing.path(), {.lookup = FuseShare::never});
    const std::string inUse = controls().title("config.folder");
    control({"panel", "mode", "scripted"});
    control({"panel", "answer", "open", (share / "配置").string()});
    bringTheProgram();
    ASSERT_TRUE(clickOn("config.manage"));
    ASSERT_TRUE(controls().waitFor("config.changeFolder"));
    ASSERT_EQ(controls().press("config.changeFolder"), 0);
    const std::string folder = "“" + shown(share / "配置") + "”";
    EXPECT_TRUE(waitFor([&] { return underWay().find(folder) != std::string::npos; }, programTimeout))
        << underWay();
    typeAtTheFinder();
    EXPECT_TRUE(
        waitFor([&] { return underWay() == folder + "没有响应，切换将在它响应后完成。"; }, programTimeout))
        << underWay();
    EXPECT_EQ(controls().title("config.folder"), inUse);
    typeAtTheFinder();
    EXPECT_EQ(TestSupport::tapTimeouts(root(), TestSupport::programBundleIdentifier()),
              std::vector<std::string>());
}

} // namespace

} // namespace ShareTransferE2ETests
