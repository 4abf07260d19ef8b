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

// The export into and the import from a share in the home folder whose reads and writes answer
// after 8 s or never, done as a person does: 导出… / 导入…, the share's row and 存储 / 打开 in the
// panel, the name typed, 存储 / 打开. The file work goes on while the program answers: the card says
// what is under way, naming the share, the ⌃H typed at the Finder meanwhile arrives remapped, and
// the desktop never switches the program's tap off. The panels reach the share by its lookups and
// listing, which answer at once here.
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
                        return n.value("role", "") == "AXStaticText" && n.value("value", Json()) == shown(folder);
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

    // In the panel `opening` opens, `folder` of the home entered by its row and `button`.
    void enter(const std::string &opening, const std::string &button, const fs::path &folder) {
        bringTheProgram();
        ASSERT_EQ(controls().press(opening), 0);
        ASSERT_TRUE(pressIn("AXRow", folder.filename().string()));
        ASSERT_TRUE(pressIn("AXButton", button));
        ASSERT_TRUE(waitFor([&] { return panelShows(folder); }, programTimeout));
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
        const TestSupport::TemporaryFolder backing;
        auto theirs = Quenlar::ConfigurationDocument();
        theirs.keyboard.rules = saved().keyboard.rules;
        theirs.keyboard.rules.front().name = "导入的左移";
        Base::Files::writeAtomically(backing / "theirs.json", theirs.encoded());
        const fs::path share = home() / what;
        FuseShare mounted(share, backing.path(), {.read = delay, .write = delay});
        const std::string named = "“" + shown(share);

        enter("config.export", "存储", share);
        std::optional<Json> name;
        ASSERT_TRUE(waitFor([&] { return (name = titled("AXTextField", "存储为")).has_value(); }));
        EXPECT_EQ(controls().setOnNode(*name, "AXValue", "mine.json"), 0);
        ASSERT_TRUE(pressIn("AXButton", "存储"));
        EXPECT_TRUE(waitFor([&] { return underWay().find(named) != std::string::npos; }, programTimeout))
            << underWay();
        typeAtTheFinder();
        if (answers) {
            EXPECT_TRUE(waitFor([&] { return underWay().empty(); }, programTimeout)) << underWay();
            EXPECT_EQ(errorLine(), "");
            EXPECT_EQ(Quenlar::ConfigurationDocument::decode(Base::Files::readAll(backing / "mine.json")),
                      saved());
        } else {
            EXPECT_TRUE(waitFor([&] { return underWay() == named + "”没有响应，导出将在它响应后完成。"; },
                                programTimeout))
                << underWay();
        }

        enter("config.import", "打开", share);
        ASSERT_TRUE(pressIn("AXRow", "theirs.json"));
        ASSERT_TRUE(pressIn("AXButton", "打开"));
        EXPECT_TRUE(waitFor([&] { return underWay().find(named) != std::string::npos; }, programTimeout))
            << underWay();
        typeAtTheFinder();
        if (answers) {
            bringTheProgram();
            ASSERT_TRUE(pressIn("AXButton", "使用配置"));
            EXPECT_TRUE(waitFor([&] { return saved().keyboard.rules.front().name == "导入的左移"; }, programTimeout));
            EXPECT_TRUE(underWay().empty()) << underWay();
        } else {
            EXPECT_TRUE(waitFor([&] { return underWay() == named + "”没有响应，导入将在它响应后继续。"; },
                                programTimeout))
                << underWay();
        }
        typeAtTheFinder();
        EXPECT_EQ(TestSupport::tapTimeouts(root(), TestSupport::programBundleIdentifier()), std::vector<std::string>());
    }
    // The dead share's connection was cut as it went: the work that waited on it ends with a reason.
    EXPECT_TRUE(waitFor([&] { return underWay().empty() && !errorLine().empty(); }, programTimeout))
        << underWay();
}

} // namespace

} // namespace ShareTransferE2ETests
