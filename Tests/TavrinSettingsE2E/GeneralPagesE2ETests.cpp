#include "SettingsWindow.h"

#include "Base/Files.h"
#include "Quenlar/ConfigurationDocument.h"
#include "Support/TemporaryFolder.h"
#include "Support/WaitFor.h"
#include "SystemValues/KeyCodes.h"

#include <QColor>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Json = nlohmann::json;
using TestSupport::programTimeout;
using TestSupport::waitFor;
namespace fs = std::filesystem;
namespace KeyCode = SystemValues::KeyCode;

class GeneralPages : public SettingsWindow {
protected:
    // The program started with its settings page shown.
    void startOnTheSettingsPage() {
        startProgram();
        ASSERT_TRUE(openPage("settings", "config.folder")) << controls().tree().dump();
    }
    std::string folderShown() {
        return controls().find("config.folder").value_or(Json::object()).value("title", "");
    }
    // A file of the session's root as the session's user reads its path, as the panels show it.
    std::string inSession(const fs::path &file) { return "/" + file.lexically_relative(root()).string(); }
    // The configuration card's error line, empty while it is hidden.
    std::string errorShown() {
        return controls().find("config.error").value_or(Json::object()).value("value", "");
    }
    bool errorBecomes(const std::function<bool(const std::string &)> &wanted) {
        return waitFor([&] { return wanted(errorShown()); }, programTimeout, std::chrono::milliseconds(50));
    }
    bool errorReads(const std::string &text) {
        return errorBecomes([&](const std::string &shown) { return shown == text; });
    }
    bool errorStartsWith(const std::string &prefix) {
        return errorBecomes([&](const std::string &shown) { return shown.rfind(prefix, 0) == 0; });
    }
    // An item of the "管理" menu, chosen as a person does: the menu opened by a click, the item pressed.
    void manage(const std::string &item) {
        ASSERT_TRUE(clickOn("config.manage"));
        ASSERT_TRUE(controls().waitFor(item));
        ASSERT_EQ(controls().press(item), 0);
    }
    // Whether the control is drawn with red ink: some pixel of its frame clearly red.
    bool drawnRed(const std::string &identifier) {
        const auto window = mainWindow(program);
        const auto node = controls().find(identifier);
        if (!window || !node)
            return false;
        const QImage image = capture(identifier);
        const Json &f = node->at("frame");
        const QPoint origin(int(f["x"].get<double>() - (*window)["frame"][0].get<double>()),
                            int(f["y"].get<double>() - (*window)["frame"][1].get<double>()));
        for (int y = 0; y < int(f["height"].get<double>()); ++y)
            for (int x = 0; x < int(f["width"].get<double>()); ++x) {
                const QPoint at = origin + QPoint(x, y);
                if (!image.rect().contains(at))
                    continue;
                const QColor c(image.pixel(at));
                if (c.red() > 220 && c.green() < 80 && c.blue() < 80)
                    return true;
            }
        return false;
    }
    // What the workspace was asked to open or reveal, as the session recorded it.
    std::string opened() { return control({"opens"}).dump(); }
    // Whether the file holds the document of `document(true)`.
    static bool holdsReversedScrolling(const fs::path &file) {
        try {
            return Quenlar::ConfigurationDocument::decode(Base::Files::readAll(file)).input.reverseVertical;
        } catch (const std::exception &) {
            return false;
        }
    }
    static std::string document(bool reverseVertical) {
        Quenlar::ConfigurationDocument d;
        d.input.reverseVertical = reverseVertical;
        return d.encoded();
    }
};

// The folder the configuration lives in, moved the ways the card offers: iCloud Drive refused while
// there is none and taken once there is, back to the local folder, a chosen folder; each shown in
// the folder row, "在访达中显示" revealing the file and "查看本机备份" opening the local backups.
TEST_F(GeneralPages, TheConfigurationFolderMovesAndIsShownWhereverItLives) {
    startOnTheSettingsPage();
    const fs::path local = dataFolder();
    EXPECT_EQ(folderShown(), inSession(local));
    EXPECT_EQ(controls().value("config.iCloud"), "0");

    ASSERT_TRUE(clickOn("config.iCloud"));
    EXPECT_TRUE(errorReads("未找到 iCloud Drive。请先在系统设置中登录 Apple 账户并开启 iCloud Drive。"))
        << errorShown();
    EXPECT_EQ(controls().value("config.iCloud"), "0");

    const fs::path drive = home() / "Library" / "Mobile Documents" / "com~apple~CloudDocs";
    fs::create_directories(drive);
    ASSERT_TRUE(clickOn("config.iCloud"));
    ASSERT_TRUE(waitFor([&] { return folderShown() == inSession(drive / "Tavrin"); }, programTimeout))
        << folderShown();
    EXPECT_EQ(controls().value("config.iCloud"), "1");
    EXPECT_TRUE(waitFor([&] { return fs::exists(drive / "Tavrin" / "tavrin.json"); }, programTimeout));
    EXPECT_TRUE(errorReads("")) << "a move that succeeded clears the error: " << errorShown();

    ASSERT_TRUE(clickOn("config.iCloud"));
    ASSERT_TRUE(waitFor([&] { return folderShown() == inSession(local); }, programTimeout)) << folderShown();
    EXPECT_EQ(controls().value("config.iCloud"), "0");

    const fs::path chosen = home() / "Documents" / "Tavrin 配置";
    fs::create_directories(chosen);
    control({"panel", "answer", "open", chosen.string()});
    manage("config.changeFolder");
    ASSERT_TRUE(waitFor([&] { return folderShown() == inSession(chosen); }, programTimeout)) << folderShown();
    EXPECT_TRUE(waitFor([&] { return fs::exists(chosen / "tavrin.json"); }, programTimeout));

    manage("config.reveal");
    EXPECT_TRUE(waitFor([&] {
        return opened().find((chosen / "tavrin.json").string()) != std::string::npos;
    })) << opened();
    // The backups stay local whichever folder holds the configuration; each move left one there.
    const fs::path backups = local / "Configuration Backups";
    manage("config.backups");
    EXPECT_TRUE(waitFor([&] { return opened().find(backups.string()) != std::string::npos; })) << opened();
    EXPECT_TRUE(waitFor(
        [&] {
            std::error_code none;
            return !fs::is_empty(backups, none) && !none;
        },
        programTimeout));
}

// Reload, import and export with what goes wrong in each: the storage's messages appear in the
// card's red line and a success clears it; a valid import replaces the configuration.
TEST_F(GeneralPages, ReloadImportAndExportShowTheStoragesMessages) {
    startOnTheSettingsPage();
    const fs::path file = dataFolder() / "tavrin.json";

    Base::Files::writeAtomically(file, "{ not json");
    // The file monitor reads it first; the reload's own message follows the press.
    ASSERT_TRUE(errorBecomes([](const std::string &shown) { return !shown.empty(); })) << errorShown();
    manage("config.reload");
    EXPECT_TRUE(errorStartsWith("重新加载失败：")) << errorShown();
    Base::Files::writeAtomically(file, document(false));
    manage("config.reload");
    EXPECT_TRUE(errorReads("")) << errorShown();

    const fs::path broken = home() / "broken.json";
    Base::Files::writeAtomically(broken, "[1, 2");
    control({"panel", "answer", "open", broken.string()});
    ASSERT_TRUE(clickOn("config.import"));
    EXPECT_TRUE(errorStartsWith("导入失败：")) << errorShown();

    const fs::path other = home() / "other.json";
    Base::Files::writeAtomically(other, document(true));
    control({"panel", "answer", "open", other.string()});
    control({"panel", "answer", "alert", "0"}); // "使用配置"
    ASSERT_TRUE(clickOn("config.import"));
    EXPECT_TRUE(waitFor([&] { return holdsReversedScrolling(file); }, programTimeout));
    EXPECT_TRUE(errorReads("")) << errorShown();

    control({"panel", "answer", "save", file.string()});
    ASSERT_TRUE(clickOn("config.export"));
    EXPECT_TRUE(errorReads("请选择其它文件，当前配置已自动保存。")) << errorShown();
    EXPECT_TRUE(drawnRed("config.error"));
    const fs::path exported = home() / "Desktop" / "exported.json";
    fs::create_directories(exported.parent_path());
    control({"panel", "answer", "save", exported.string()});
    ASSERT_TRUE(clickOn("config.export"));
    EXPECT_TRUE(waitFor([&] { return fs::exists(exported); }, programTimeout));
    EXPECT_TRUE(errorReads("")) << errorShown();
    EXPECT_TRUE(Quenlar::ConfigurationDocument::decode(Base::Files::readAll(exported)).input.reverseVertical);
}

// A person chooses in the panel, which answers the session's own paths ("/Users/<name>/…"): a
// missing file and an invalid one are refused with their Chinese reasons, a valid one is imported
// and applied with both backups kept, and an export lands where it was chosen, byte for byte the
// live file with its schema beside it.
TEST_F(GeneralPages, ImportAndExportOpenTheFilesChosenInThePanel) {
    startOnTheSettingsPage();
    const fs::path file = dataFolder() / "tavrin.json";
    const fs::path documents = home() / "Documents";
    const std::string chosenInThePanel = "/" + documents.lexically_relative(root()).string();
    fs::create_directories(documents);

    control({"panel", "answer", "open", chosenInThePanel + "/missing.json"});
    ASSERT_TRUE(clickOn("config.import"));
    EXPECT_TRUE(
        errorReads("导入失败：无法读取文件“" + chosenInThePanel + "/missing.json" + "”：文件或文件夹不存在"))
        << errorShown();

    Json invalid = Json::parse(document(false));
    invalid["input"]["speed"] = 9;
    Base::Files::writeAtomically(documents / "invalid.json", invalid.dump());
    control({"panel", "answer", "open", chosenInThePanel + "/invalid.json"});
    ASSERT_TRUE(clickOn("config.import"));
    EXPECT_TRUE(errorReads("导入失败：鼠标速度须在 0.2–3，平滑度须在 0–1。")) << errorShown();

    const std::string replaced = Base::Files::readAll(file);
    Base::Files::writeAtomically(documents / "good.json", document(true));
    control({"panel", "answer", "open", chosenInThePanel + "/good.json"});
    control({"panel", "answer", "alert", "0"}); // "使用配置"
    ASSERT_TRUE(clickOn("config.import"));
    EXPECT_TRUE(errorReads("")) << errorShown();
    ASSERT_TRUE(waitFor([&] { return holdsReversedScrolling(file); }, programTimeout));
    // The last valid document and a copy of the replaced file, one each.
    std::vector<std::string> documentBackups, fileBackups;
    for (const auto &entry : fs::directory_iterator(dataFolder() / "Configuration Backups")) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("before-import-file-"))
            fileBackups.push_back(Base::Files::readAll(entry.path()));
        else if (name.starts_with("before-import-"))
            documentBackups.push_back(Base::Files::readAll(entry.path()));
    }
    ASSERT_EQ(fileBackups.size(), 1u);
    EXPECT_EQ(fileBackups[0], replaced);
    ASSERT_EQ(documentBackups.size(), 1u);
    EXPECT_FALSE(Quenlar::ConfigurationDocument::decode(documentBackups[0]).input.reverseVertical);

    const fs::path desktop = home() / "Desktop";
    fs::create_directories(desktop);
    control(
        {"panel", "answer", "save", "/" + (desktop / "exported.json").lexically_relative(root()).string()});
    ASSERT_TRUE(clickOn("config.export"));
    ASSERT_TRUE(waitFor([&] { return fs::exists(desktop / "exported.json"); }, programTimeout));
    EXPECT_EQ(Base::Files::readAll(desktop / "exported.json"), Base::Files::readAll(file));
    EXPECT_TRUE(fs::exists(desktop / "tavrin.schema.json"));
    // A person reads the session's paths, as the panel showed them, in the card's messages too.
    fs::create_directories(desktop / "Folder.json");
    control({"panel", "answer", "save", inSession(desktop / "Folder.json")});
    ASSERT_TRUE(clickOn("config.export"));
    EXPECT_TRUE(errorStartsWith("无法写入文件“" + inSession(desktop / "Folder.json") + "”")) << errorShown();

    ASSERT_TRUE(openPage("mouse", "scroll.reverseVertical"));
    EXPECT_EQ(controls().value("scroll.reverseVertical"), "1") << "the imported document is in force";
}

// The rest of the settings page: a palette chosen in the appearance picker is stored; the Dock and
// menu-bar switches take the icons away (the warning line while both are off); the login item
// awaiting approval, approved, and refused; the automatic update switch and "check now" with its
// result; the permission card.
TEST_F(GeneralPages, AppearanceVisibilityLoginItemUpdatesAndPermissions) {
    startOnTheSettingsPage();
    const std::string bundle = "com.orvane.tavrin";
    ASSERT_TRUE(clickOn("appearance.ocean"));
    EXPECT_TRUE(waitFor(
        [&] {
            try {
                return control({"defaults", "read", bundle, "appearance.accentPalette"}) == Json("ocean");
            } catch (const std::exception &) {
                return false;
            }
        },
        programTimeout));

    auto inDock = [&] { return control({"dock", "tiles"}).dump().find(bundle) != std::string::npos; };
    ASSERT_TRUE(waitFor(inDock, programTimeout)) << control({"dock", "tiles"}).dump();
    ASSERT_TRUE(clickOn("general.dock"));
    EXPECT_TRUE(waitFor([&] { return !inDock(); }, programTimeout)) << control({"dock", "tiles"}).dump();
    EXPECT_FALSE(controls().find("general.bothHidden"));
    ASSERT_TRUE(clickOn("general.menuBar"));
    EXPECT_TRUE(waitFor([&] { return statusItemsOf(program).empty(); }, programTimeout));
    EXPECT_TRUE(controls().waitUntil("general.bothHidden", [](const Json &line) {
        return line.value("value", "") ==
               "两个入口均已隐藏。需要重新打开设置时，请在“应用程序”中再次打开 Tavrin。";
    }));
    ASSERT_TRUE(clickOn("general.menuBar"));
    EXPECT_TRUE(waitFor([&] { return !statusItemsOf(program).empty(); }, programTimeout));
    EXPECT_TRUE(waitFor([&] { return !controls().find("general.bothHidden"); }, programTimeout));

    control({"login-items", "approval", "on"});
    ASSERT_TRUE(clickOn("general.login"));
    EXPECT_TRUE(controls().waitUntil("general.loginDetail", [](const Json &line) {
        return line.value("value", "") == "需要在系统设置中允许";
    }));
    EXPECT_EQ(controls().value("general.login"), "1");
    ASSERT_EQ(controls().press("general.loginItems"), 0);
    EXPECT_TRUE(waitFor([&] {
        return control({"opens"}).dump().find("x-apple.systempreferences") != std::string::npos;
    })) << control({"opens"}).dump();
    control({"login-items", "approve", bundle});
    control({"activate", "com.apple.finder"});
    control({"activate", std::to_string(program)});
    EXPECT_TRUE(controls().waitUntil("general.loginDetail", [](const Json &line) {
        return line.value("value", "") == "让你的输入习惯随时待命";
    }));
    EXPECT_FALSE(controls().find("general.loginItems"));
    ASSERT_TRUE(clickOn("general.login"));
    EXPECT_TRUE(waitFor([&] { return controls().value("general.login") == "0"; }, programTimeout));
    control({"login-items", "fail", "register", "1"});
    ASSERT_TRUE(clickOn("general.login"));
    EXPECT_TRUE(controls().waitUntil("general.loginError", [](const Json &line) {
        return line.value("value", "") == "无法更新登录项，请将 Tavrin 放入「应用程序」后重试。";
    }));
    EXPECT_EQ(controls().value("general.login"), "0");

    const std::string automatic = controls().value("general.automaticUpdates");
    ASSERT_TRUE(clickOn("general.automaticUpdates"));
    EXPECT_TRUE(
        waitFor([&] { return controls().value("general.automaticUpdates") != automatic; }, programTimeout));
    // The session has no route to the release server: the check's failure is the status line.
    control({"panel", "answer", "alert", "0"});
    ASSERT_EQ(controls().press("general.updateAction"), 0);
    EXPECT_TRUE(controls().waitUntil(
        "general.updateStatus",
        [](const Json &line) { return line.value("value", "").rfind("检查更新失败：", 0) == 0; },
        programTimeout))
        << controls().value("general.updateStatus");
    const std::string updateStatus = controls().value("general.updateStatus");
    EXPECT_TRUE(std::none_of(updateStatus.begin(), updateStatus.end(),
                             [](unsigned char c) { return std::isalpha(c); }))
        << "the network's reason is told in Chinese too: " << updateStatus;

    const Json granted =
        controls().findAll([](const Json &n) { return n.value("value", Json()) == Json("已授权"); });
    EXPECT_FALSE(granted.empty()) << "the permission card tells Accessibility is granted";
}

// 导出… answered by a person in the panel, without a pointer: the panel opens in the home folder,
// and its folders were entered only by a double click, so a keyboard or screen-reader user could
// store only there or above. The file written is the live configuration.
class ExportByHand : public GeneralPages {
protected:
    void SetUp() override {
        GeneralPages::SetUp();
        fs::create_directories(dataFolder());
        Base::Files::writeAtomically(dataFolder() / "tavrin.json", document(true));
        startOnTheSettingsPage();
        control({"panel", "mode", "interactive"});
    }
    // Whether the panel's list shows `folder` of the home folder ("" for the home folder itself).
    bool panelShows(const std::string &folder) {
        const fs::path shown = folder.empty() ? home() : home() / folder;
        const std::string path = "/" + shown.lexically_relative(root()).string();
        return waitFor(
            [&] {
                return !controls()
                            .findAll([&](const Json &n) {
                                return n.value("role", "") == "AXStaticText" &&
                                       n.value("value", Json()) == path;
                            })
                            .empty();
            },
            programTimeout);
    }
    bool pressIn(const std::string &role, const std::string &title) {
        Json found;
        if (!waitFor(
                [&] {
                    return !(found = controls().findAll([&](const Json &n) {
                                return n.value("role", "") == role && n.value("title", "") == title;
                            })).empty();
                },
                programTimeout))
            return false;
        return controls().pressNode(found[0]) == 0;
    }
    // Whether the panel's list has a row of that title (its folder is read in the background).
    bool listed(const std::string &title) {
        return waitFor(
            [&] {
                return !controls()
                            .findAll([&](const Json &n) {
                                return n.value("role", "") == "AXRow" && n.value("title", "") == title;
                            })
                            .empty();
            },
            programTimeout);
    }
    bool exported(const fs::path &file) {
        return waitFor([&] { return holdsReversedScrolling(file); }, programTimeout);
    }
    // The save panel's name field, written as a screen reader's user types.
    bool nameAs(const std::string &name) {
        const Json field = controls().findAll([](const Json &n) {
            return n.value("role", "") == "AXTextField" && n.value("title", "") == "存储为";
        });
        return field.size() == 1 && controls().setOnNode(field[0], "AXValue", name) == 0;
    }
    // Whether a text of the panel comes to read `text` (a refusal's reason).
    bool says(const std::string &text) {
        return waitFor(
            [&] {
                return !controls()
                            .findAll([&](const Json &n) {
                                return n.value("role", "") == "AXStaticText" &&
                                       n.value("value", Json()) == text;
                            })
                            .empty();
            },
            programTimeout);
    }
    // What the save panel's name field reads.
    Json nameShown() {
        const Json field = controls().findAll([](const Json &n) {
            return n.value("role", "") == "AXTextField" && n.value("title", "") == "存储为";
        });
        return field.size() == 1 ? field[0].value("value", Json()) : Json();
    }
    bool focusIs(const std::string &role, const std::string &title = "") {
        return waitFor([&] {
            const auto f = controls().focusedControl();
            return f && f->value("role", "") == role && (title.empty() || f->value("title", "") == title);
        });
    }
};

// Keys alone: Tab to 导出… and Space; in the panel Tab from the name to the list, a typed letter
// selects a folder, Return and ⌘↓ open it, and Return stores. Then a folder made by ⌘⇧N, named by
// typing over the proposed name, takes the next export.
TEST_F(ExportByHand, ExportsIntoAFolderByKeysAlone) {
    std::optional<Json> focus;
    for (int press = 0; press < 60; ++press) {
        focus = controls().focused();
        if (focus && focus->value("identifier", "") == "config.export")
            break;
        control({"key", "press", std::to_string(KeyCode::Tab)});
        waitFor([&] { return controls().focused() != focus; }, std::chrono::seconds(2));
    }
    ASSERT_TRUE(focus && focus->value("identifier", "") == "config.export")
        << (focus ? focus->dump() : "none");
    control({"key", "press", std::to_string(KeyCode::Space)});
    ASSERT_TRUE(panelShows(""));
    ASSERT_TRUE(focusIs("AXTextField", "存储为"));
    control({"key", "press", std::to_string(KeyCode::Tab)});
    ASSERT_TRUE(focusIs("AXList"));
    ASSERT_TRUE(listed("Library"));
    control({"type", "l"});
    control({"key", "press", std::to_string(KeyCode::Return)});
    ASSERT_TRUE(panelShows("Library"));
    ASSERT_TRUE(listed("Application Support"));
    control({"type", "a"});
    pressWith({KeyCode::Command}, KeyCode::DownArrow);
    ASSERT_TRUE(panelShows("Library/Application Support"))
        << controls().findAll([](const Json &n) { return n.value("role", "") == "AXRow"; }).dump();
    control({"key", "press", std::to_string(KeyCode::Return)});
    EXPECT_TRUE(exported(home() / "Library" / "Application Support" / "tavrin.json"));
    EXPECT_TRUE(errorReads("")) << errorShown();

    // The focus is back on 导出….
    control({"key", "press", std::to_string(KeyCode::Space)});
    ASSERT_TRUE(panelShows(""));
    pressWith({KeyCode::Command, KeyCode::Shift}, KeyCode::N);
    ASSERT_TRUE(focusIs("AXTextField", "新文件夹名称"));
    control({"type", "Backups"});
    control({"key", "press", std::to_string(KeyCode::Return)});
    ASSERT_TRUE(panelShows("Backups"));
    control({"key", "press", std::to_string(KeyCode::Return)});
    EXPECT_TRUE(exported(home() / "Backups" / "tavrin.json"));
}

// Accessibility alone: 导出… pressed, each folder's row pressed and the panel's default button
// pressed to open it, then pressed to store; a folder made by "新建文件夹" and its "创建".
TEST_F(ExportByHand, ExportsIntoAFolderByAccessibilityAlone) {
    ASSERT_TRUE(controls().waitFor("config.export"));
    ASSERT_EQ(controls().press("config.export"), 0);
    ASSERT_TRUE(panelShows(""));
    for (const std::string folder : {"Library", "Application Support"}) {
        ASSERT_TRUE(pressIn("AXRow", folder));
        ASSERT_TRUE(pressIn("AXButton", "存储"));
    }
    ASSERT_TRUE(panelShows("Library/Application Support"));
    ASSERT_TRUE(pressIn("AXButton", "存储"));
    EXPECT_TRUE(exported(home() / "Library" / "Application Support" / "tavrin.json"));

    ASSERT_EQ(controls().press("config.export"), 0);
    ASSERT_TRUE(panelShows(""));
    ASSERT_TRUE(pressIn("AXButton", "新建文件夹"));
    const Json field = controls().findAll([](const Json &n) {
        return n.value("role", "") == "AXTextField" && n.value("title", "") == "新文件夹名称";
    });
    ASSERT_EQ(field.size(), 1u) << controls().tree();
    ASSERT_EQ(controls().setOnNode(field[0], "AXValue", "导出备份"), 0);
    ASSERT_TRUE(pressIn("AXButton", "创建"));
    ASSERT_TRUE(panelShows("导出备份"));
    ASSERT_TRUE(pressIn("AXButton", "存储"));
    EXPECT_TRUE(exported(home() / "导出备份" / "tavrin.json"));
}

// A save onto a file of the same name asks first, as the platform's save panel does: "取消" (Return,
// its default, or Escape, or pressed) keeps the file's bytes and the panel; "替换" replaces it. By
// keys (⌘⇧G, "~/Documents", Return, Return) and by Accessibility (the name written, "存储" and the
// question's buttons pressed).
TEST_F(ExportByHand, ASaveOntoAFileAsksBeforeReplacingIt) {
    const fs::path documents = home() / "Documents";
    fs::create_directories(documents);
    Base::Files::writeAtomically(documents / "tavrin.json", "mine");
    Base::Files::writeAtomically(documents / "mine.json", "mine too");
    const auto asks = [&](const std::string &name, bool shown = true) {
        const std::string question = "“" + name + "”已存在。要替换它吗？";
        return waitFor(
            [&] {
                return controls()
                           .findAll([&](const Json &n) {
                               return n.value("role", "") == "AXStaticText" &&
                                      n.value("value", Json()) == question;
                           })
                           .empty() != shown;
            },
            programTimeout);
    };
    const auto key = [&](int code) { control({"key", "press", std::to_string(code)}); };
    ASSERT_EQ(controls().press("config.export"), 0);
    ASSERT_TRUE(panelShows(""));
    pressWith({KeyCode::Command, KeyCode::Shift}, KeyCode::G);
    control({"type", "~/Documents"});
    key(KeyCode::Return);
    ASSERT_TRUE(panelShows("Documents"));
    for (const int cancel : {KeyCode::Return, KeyCode::Escape}) {
        key(KeyCode::Return);
        ASSERT_TRUE(asks("tavrin.json")) << cancel;
        key(cancel);
        ASSERT_TRUE(asks("tavrin.json", false)) << cancel;
        EXPECT_TRUE(panelShows("Documents")) << cancel;
        EXPECT_EQ(Base::Files::readAll(documents / "tavrin.json"), "mine") << cancel;
    }
    key(KeyCode::Return);
    ASSERT_TRUE(asks("tavrin.json"));
    // Tab to "替换", Space presses it.
    key(KeyCode::Tab);
    key(KeyCode::Space);
    EXPECT_TRUE(exported(documents / "tavrin.json"));

    ASSERT_EQ(controls().press("config.export"), 0);
    ASSERT_TRUE(panelShows(""));
    ASSERT_TRUE(pressIn("AXRow", "Documents"));
    ASSERT_TRUE(pressIn("AXButton", "存储"));
    ASSERT_TRUE(panelShows("Documents"));
    ASSERT_TRUE(nameAs("mine.json")) << controls().tree();
    ASSERT_TRUE(pressIn("AXButton", "存储"));
    ASSERT_TRUE(asks("mine.json"));
    // The question's own "取消", not the panel's: the one in the window titled by the question.
    std::function<std::optional<Json>(const Json &, bool)> cancelIn = [&](const Json &n, bool within) {
        within = within || (n.value("role", "") == "AXWindow" &&
                            n.value("title", "") == "“mine.json”已存在。要替换它吗？");
        if (within && n.value("role", "") == "AXButton" && n.value("title", "") == "取消")
            return std::optional<Json>(n);
        for (const Json &child : n.value("children", Json::array()))
            if (auto found = cancelIn(child, within))
                return found;
        return std::optional<Json>();
    };
    const auto cancel = cancelIn(controls().tree(), false);
    ASSERT_TRUE(cancel) << controls().tree();
    ASSERT_EQ(controls().pressNode(*cancel), 0);
    ASSERT_TRUE(asks("mine.json", false));
    EXPECT_TRUE(panelShows("Documents"));
    EXPECT_EQ(Base::Files::readAll(documents / "mine.json"), "mine too");
    ASSERT_TRUE(pressIn("AXButton", "存储"));
    ASSERT_TRUE(asks("mine.json"));
    ASSERT_TRUE(pressIn("AXButton", "替换"));
    EXPECT_TRUE(exported(documents / "mine.json"));
}

// A name given without ".json", or with another extension, is stored with it, as the platform's
// panel for one content type adds it: by ⌘A and typing, and by Accessibility. The import panel lists
// each, so the copy comes back through the program.
TEST_F(ExportByHand, ANameWithoutTheExtensionIsStoredWithIt) {
    ASSERT_EQ(controls().press("config.export"), 0);
    ASSERT_TRUE(panelShows(""));
    ASSERT_TRUE(focusIs("AXTextField", "存储为"));
    pressWith({KeyCode::Command}, KeyCode::A);
    control({"type", "mine"});
    control({"key", "press", std::to_string(KeyCode::Return)});
    EXPECT_TRUE(exported(home() / "mine.json"));
    for (const std::string name : {"备份2026", "备注.txt"}) {
        ASSERT_EQ(controls().press("config.export"), 0);
        ASSERT_TRUE(panelShows(""));
        ASSERT_TRUE(nameAs(name)) << controls().tree();
        ASSERT_TRUE(pressIn("AXButton", "存储"));
        EXPECT_TRUE(exported(home() / (name + ".json"))) << name;
    }
    ASSERT_EQ(controls().press("config.import"), 0);
    ASSERT_TRUE(panelShows(""));
    for (const char *name : {"mine.json", "备份2026.json", "备注.txt.json"})
        EXPECT_TRUE(listed(name)) << name;
    ASSERT_TRUE(pressIn("AXButton", "取消"));
}

// The folder shown swapped for a link out of the root while the panel is up: 存储 names the folder as
// gone and keeps the panel open, and neither the copy nor its schema is written outside the root.
TEST_F(ExportByHand, AFolderSwappedUnderThePanelKeepsTheExportInTheRoot) {
    const TestSupport::TemporaryFolder outside;
    fs::create_directories(home() / "swap");
    ASSERT_EQ(controls().press("config.export"), 0);
    ASSERT_TRUE(panelShows(""));
    pressWith({KeyCode::Command, KeyCode::Shift}, KeyCode::G);
    control({"type", "~/swap"});
    control({"key", "press", std::to_string(KeyCode::Return)});
    ASSERT_TRUE(panelShows("swap"));
    ASSERT_TRUE(nameAs("escape.json"));
    fs::rename(home() / "swap", home() / "swap.old");
    fs::create_directory_symlink(outside.path(), home() / "swap");
    ASSERT_TRUE(pressIn("AXButton", "存储"));
    EXPECT_TRUE(waitFor([&] {
        return !controls()
                    .findAll([](const Json &n) {
                        return n.value("role", "") == "AXStaticText" &&
                               n.value("value", Json()) == "文件夹“swap”已被移动、重命名或删除。";
                    })
                    .empty();
    })) << controls().tree();
    ASSERT_TRUE(pressIn("AXButton", "取消"));
    ASSERT_TRUE(waitFor([&] {
        return controls().findAll([](const Json &n) { return n.value("role", "") == "AXList"; }).empty();
    }));
    EXPECT_TRUE(fs::is_empty(outside.path()));
    EXPECT_FALSE(fs::exists(home() / "swap.old" / "escape.json"));
}

class InputTestPage : public GeneralPages {
protected:
    void startOnTheInputTestPage() {
        startProgram();
        ASSERT_TRUE(waitFor([&] { return enabledTapPointsOf(program).count(hidTap) >= 1; }, programTimeout));
        ASSERT_TRUE(openPage("inputTest", "fn.start")) << controls().tree().dump();
    }
    // A row of the Fn diagnostics: its count ("3 次") and its whole detail.
    std::string count(int layer) { return controls().value("fn." + std::to_string(layer) + ".count"); }
    std::string detail(int layer) { return controls().title("fn." + std::to_string(layer) + ".detail"); }
    bool rowShows(int layer, const std::string &counted, const std::string &text) {
        return waitFor([&] { return count(layer) == counted && detail(layer) == text; }, programTimeout,
                       std::chrono::milliseconds(50));
    }
    bool pressStart(const std::string &nowReading) {
        return clickOn("fn.start") && controls().waitUntil("fn.start", [&](const Json &node) {
            return node.value("title", "") == nowReading;
        });
    }
    // A keyboard of the session's HID system; its Fn pressed and let go.
    std::string addKeyboard(const Json &properties) {
        return std::to_string(
            control({"hid", "keyboard", "add", properties.dump()})["registryId"].get<std::uint64_t>());
    }
    void pressFn(const std::string &keyboard) {
        control({"hid", "fn", keyboard, "down"});
        control({"hid", "fn", keyboard, "up"});
    }
    std::string feedback() { return controls().value("inputTest.feedback"); }
};

// The Fn diagnostics as a person reads them: idle before the start, a refused HID open shown with
// its code, then each real keyboard's Fn press counted by the keyboard's product name at the HID
// layer and seen by the keyboard tap; the program's own virtual keyboard is not a real keyboard.
TEST_F(InputTestPage, FnDiagnosticsTraceTheKeyboardsFnPressesThroughTheLayers) {
    startOnTheInputTestPage();
    EXPECT_EQ(controls().title("fn.start"), "开始诊断");
    EXPECT_TRUE(rowShows(1, "0 次", "尚未开始 · —"));

    control({"hid", "manager", "fail-open", std::to_string(0xE00002E2)});
    ASSERT_TRUE(clickOn("fn.start"));
    EXPECT_TRUE(rowShows(1, "0 次", "IOHID 启动失败（0xE00002E2） · —")) << detail(1);
    EXPECT_EQ(controls().title("fn.start"), "开始诊断");

    ASSERT_TRUE(pressStart("重新开始"));
    EXPECT_TRUE(rowShows(1, "0 次", "正在监听真实键盘 Fn · —")) << detail(1);
    pressFn(addKeyboard({{"Product", "Studio Keys"}}));
    EXPECT_TRUE(rowShows(1, "1 次", "正在监听真实键盘 Fn · Studio Keys · page 0xFF00 / usage 0x03"))
        << detail(1);
    EXPECT_TRUE(rowShows(2, "1 次", "keyCode 63 · type 12")) << count(2) << " " << detail(2);
    EXPECT_TRUE(waitFor([&] { return detail(3).find("未命中规则") != std::string::npos; }, programTimeout))
        << detail(3);

    // Fn of a keyboard reporting the virtual keyboard's product reaches the tap, not the HID count.
    pressFn(addKeyboard({{"Product", "Tavrin Virtual Keyboard"}}));
    EXPECT_TRUE(waitFor([&] { return count(2) == "2 次"; }, programTimeout)) << count(2);
    EXPECT_EQ(count(1), "1 次");
    pressFn(addKeyboard(Json::object()));
    EXPECT_TRUE(rowShows(1, "2 次", "正在监听真实键盘 Fn · 未知键盘 · page 0xFF00 / usage 0x03"))
        << detail(1);

    ASSERT_TRUE(clickOn("fn.start"));
    for (int layer = 1; layer <= 5; ++layer)
        EXPECT_TRUE(waitFor([&] { return count(layer) == "0 次"; }, programTimeout)) << layer;
    EXPECT_EQ(detail(1), "正在监听真实键盘 Fn · —");
}

// Typing in the page's editor: H, which no rule takes, is shown as received and typed; ⌃L of the
// arrow layer as converted, its arrow moving the cursor instead of typing.
TEST_F(InputTestPage, TypedKeysAndTheirRemappedOutputAreShown) {
    startOnTheInputTestPage();
    ASSERT_TRUE(clickOn("inputTest.editor"));
    const std::string before = controls().value("inputTest.editor");
    pressWith({}, KeyCode::H);
    EXPECT_TRUE(waitFor([&] { return feedback() == "Tavrin：收到 H · 未匹配启用的规则"; }, programTimeout))
        << feedback();
    EXPECT_TRUE(waitFor([&] { return controls().value("inputTest.editor").size() == before.size() + 1; },
                        programTimeout))
        << controls().value("inputTest.editor");

    const std::string typed = controls().value("inputTest.editor");
    pressWith({KeyCode::Control}, KeyCode::L);
    EXPECT_TRUE(waitFor([&] { return feedback() == "Tavrin：⌃L → → · 已转换"; }, programTimeout))
        << feedback();
    EXPECT_EQ(controls().value("inputTest.editor"), typed);
}

// The name a person gave stays through every change of folder, however the folder changes: by
// keys (⌘⇧G and a path; a folder's row reached by ↓ and opened by ⌘↓) and by Accessibility (前往文件夹
// and its line; a folder's row pressed and 存储 pressed to open it). Under the replace question a
// row pressed through Accessibility is refused and rewrites nothing. Before, each change of folder
// wrote the name of a file of the folder left that nobody chose (the row after the selected one,
// or the first), and the export went under that name.
TEST_F(ExportByHand, ChangingFolderKeepsTheNameGiven) {
    const fs::path documents = home() / "Documents";
    fs::create_directories(documents / "Archive 2026");
    Base::Files::writeAtomically(documents / "mine.json", "mine");
    Base::Files::writeAtomically(documents / "other.json", "other");
    // The home folder's first row is a file.
    Base::Files::writeAtomically(home() / "0.json", "first");
    const auto key = [&](int code) { control({"key", "press", std::to_string(code)}); };

    ASSERT_EQ(controls().press("config.export"), 0);
    ASSERT_TRUE(panelShows(""));
    ASSERT_TRUE(focusIs("AXTextField", "存储为"));
    control({"type", "bykeys"});
    ASSERT_TRUE(waitFor([&] { return nameShown() == "bykeys.json"; })) << nameShown();
    ASSERT_TRUE(listed("0.json"));
    pressWith({KeyCode::Command, KeyCode::Shift}, KeyCode::G);
    control({"type", "~/Documents"});
    key(KeyCode::Return);
    ASSERT_TRUE(panelShows("Documents"));
    ASSERT_TRUE(listed("mine.json"));
    EXPECT_EQ(nameShown(), "bykeys.json");
    // The list has the keys once the folder is gone to.
    ASSERT_TRUE(focusIs("AXList"));
    key(KeyCode::DownArrow);
    pressWith({KeyCode::Command}, KeyCode::DownArrow);
    ASSERT_TRUE(panelShows("Documents/Archive 2026"));
    EXPECT_EQ(nameShown(), "bykeys.json");
    key(KeyCode::Return);
    EXPECT_TRUE(exported(documents / "Archive 2026" / "bykeys.json"));
    EXPECT_EQ(Base::Files::readAll(documents / "mine.json"), "mine");

    ASSERT_EQ(controls().press("config.export"), 0);
    ASSERT_TRUE(panelShows(""));
    ASSERT_TRUE(nameAs("byaccessibility.json"));
    ASSERT_TRUE(listed("0.json"));
    ASSERT_TRUE(pressIn("AXButton", "前往文件夹…"));
    const Json line = controls().findAll([](const Json &n) {
        return n.value("role", "") == "AXTextField" && n.value("title", "") == "前往文件夹";
    });
    ASSERT_EQ(line.size(), 1u) << controls().tree();
    ASSERT_EQ(controls().setOnNode(line[0], "AXValue", "~/Documents"), 0);
    ASSERT_TRUE(pressIn("AXButton", "前往"));
    ASSERT_TRUE(panelShows("Documents"));
    ASSERT_TRUE(listed("mine.json"));
    EXPECT_EQ(nameShown(), "byaccessibility.json");
    ASSERT_TRUE(pressIn("AXRow", "Archive 2026"));
    ASSERT_TRUE(pressIn("AXButton", "存储"));
    ASSERT_TRUE(panelShows("Documents/Archive 2026"));
    EXPECT_EQ(nameShown(), "byaccessibility.json");
    ASSERT_TRUE(pressIn("AXButton", "上一级"));
    ASSERT_TRUE(panelShows("Documents"));
    ASSERT_TRUE(listed("other.json"));

    ASSERT_TRUE(nameAs("mine.json"));
    ASSERT_TRUE(pressIn("AXButton", "存储"));
    ASSERT_TRUE(says("“mine.json”已存在。要替换它吗？"));
    const Json other = controls().findAll(
        [](const Json &n) { return n.value("role", "") == "AXRow" && n.value("title", "") == "other.json"; });
    ASSERT_EQ(other.size(), 1u) << controls().tree();
    EXPECT_EQ(controls().pressNode(other[0]), -25204);
    EXPECT_EQ(nameShown(), "mine.json");
    key(KeyCode::Escape);
    ASSERT_TRUE(focusIs("AXTextField", "存储为"));
    EXPECT_EQ(nameShown(), "mine.json");
    ASSERT_TRUE(nameAs("byaccessibility.json"));
    ASSERT_TRUE(pressIn("AXButton", "存储"));
    EXPECT_TRUE(exported(documents / "byaccessibility.json"));
    EXPECT_EQ(Base::Files::readAll(documents / "mine.json"), "mine");
    EXPECT_EQ(Base::Files::readAll(documents / "other.json"), "other");
}

// An export named with the extension in capitals ("backup.JSON") is a JSON document to the import
// panel too: listed, chosen and imported. Before, 打开 refused it.
TEST_F(ExportByHand, AnExportNamedInCapitalsIsImportedBack) {
    ASSERT_EQ(controls().press("config.export"), 0);
    ASSERT_TRUE(panelShows(""));
    ASSERT_TRUE(nameAs("backup.JSON"));
    ASSERT_TRUE(pressIn("AXButton", "存储"));
    ASSERT_TRUE(exported(home() / "backup.JSON"));

    ASSERT_EQ(controls().press("config.import"), 0);
    ASSERT_TRUE(panelShows(""));
    ASSERT_TRUE(pressIn("AXRow", "backup.JSON"));
    ASSERT_TRUE(pressIn("AXButton", "打开"));
    ASSERT_TRUE(pressIn("AXButton", "使用配置"));
    EXPECT_TRUE(waitFor(
        [&] {
            std::error_code none;
            for (const auto &entry : fs::directory_iterator(dataFolder() / "Configuration Backups", none))
                if (entry.path().filename().string().starts_with("before-import-file-"))
                    return true;
            return false;
        },
        programTimeout));
    EXPECT_TRUE(errorReads("")) << errorShown();
}

// A name the export could not be stored under well — one no panel lists again (hidden: led by "."
// once trimmed), one past the file system's 255 bytes with its extension, a folder's — is refused
// inside the panel with its reason and kept as given, by keys and by Accessibility. Before, the panel
// closed and the name was lost: hidden, or refused on the page.
TEST_F(ExportByHand, ANameThatCannotBeStoredIsRefusedInThePanelAndKept) {
    fs::create_directories(home() / "dirx.json");
    const std::string hidden = "以“.”开头的名称由系统保留，请选取其他名称。";
    const std::pair<std::string, std::string> refused[] = {
        {".json", hidden},
        {" .json", hidden},
        {"..json", hidden},
        {std::string(251, 'x'), "文件名过长，请选取较短的名称。"},
        {"dirx", "已有名为“dirx.json”的文件夹，请选取其他名称。"},
    };
    ASSERT_EQ(controls().press("config.export"), 0);
    ASSERT_TRUE(panelShows(""));
    for (const auto &[name, reason] : refused) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(nameAs(name));
        ASSERT_TRUE(pressIn("AXButton", "存储"));
        EXPECT_TRUE(says(reason)) << controls().tree();
        EXPECT_EQ(nameShown(), name);
    }
    const Json field = controls().findAll([](const Json &n) {
        return n.value("role", "") == "AXTextField" && n.value("title", "") == "存储为";
    });
    ASSERT_EQ(field.size(), 1u);
    ASSERT_EQ(controls().setOnNode(field[0], "AXFocused", true), 0);
    ASSERT_TRUE(focusIs("AXTextField", "存储为"));
    pressWith({KeyCode::Command}, KeyCode::A);
    control({"type", ".json"});
    control({"key", "press", std::to_string(KeyCode::Return)});
    EXPECT_TRUE(says(hidden));
    EXPECT_EQ(nameShown(), ".json");
    ASSERT_TRUE(nameAs("dirx 2"));
    ASSERT_TRUE(pressIn("AXButton", "存储"));
    EXPECT_TRUE(exported(home() / "dirx 2.json"));
}

// An open export panel is modal to the whole program, as the platform's panels are: the settings
// window beside it takes no Accessibility press (its 导出… opened a second panel); once the panel is
// answered it does again, and the menu bar's menus act again (what they do under a question:
// ModalQuestionsE2E).
TEST_F(ExportByHand, TheOpenPanelHoldsTheWindowAndTheMenuBar) {
    const auto windows = [&] {
        std::size_t count = 0;
        for (const auto &window : control({"window", "list"}))
            count += window["ownerPid"] == program && window["visible"] == true;
        return count;
    };
    const auto before = windows();
    ASSERT_EQ(controls().press("config.export"), 0);
    ASSERT_TRUE(panelShows(""));
    ASSERT_TRUE(waitFor([&] { return windows() == before + 1; }));
    EXPECT_EQ(controls().press("config.export"), -25204);
    EXPECT_EQ(controls().press("config.import"), -25204);
    ASSERT_TRUE(pressIn("AXButton", "取消"));
    ASSERT_TRUE(waitFor([&] { return windows() == before; }));
    control({"menubar", "click", "0"});
    EXPECT_TRUE(waitFor([&] { return windows() > before; }));
    control({"key", "press", std::to_string(KeyCode::Escape)});
    EXPECT_EQ(controls().press("config.export"), 0);
    ASSERT_TRUE(panelShows(""));
    ASSERT_TRUE(pressIn("AXButton", "取消"));
}

} // namespace
