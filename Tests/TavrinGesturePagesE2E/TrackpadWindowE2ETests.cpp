// The trackpad settings in a window of their own, in the program itself: opened from the main
// menu, read through the program's Accessibility tree, driven with the session's mouse and
// keyboard, and read off the session's screen in both appearances.
#include "SettingsWindow.h"

#include "Support/UpdateMenu.h"
#include "Support/WaitFor.h"
#include "SystemValues/KeyCodes.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using Json = nlohmann::json;
using TestSupport::programTimeout;
using TestSupport::waitFor;
namespace KeyCode = SystemValues::KeyCode;

constexpr const char *tavrinBundle = "com.orvane.tavrin";
constexpr const char *trackpadWindowTitle = "Tavrin · 触控板";

class TrackpadWindowE2E : public SettingsWindow {
protected:
    // The program started without Accessibility (so it never listens: its taps are not waited
    // for) and its main menu up.
    void startUntrusted() {
        control({"trust", "revoke", tavrinBundle});
        program = startAndWait().pid();
        ASSERT_TRUE(TestSupport::waitForTheMainMenu(session()));
    }
    Json trackpadWindow() {
        for (const auto &window : control({"window", "list"}))
            if (window["ownerPid"] == program && window["title"] == trackpadWindowTitle &&
                window["visible"] == true)
                return window;
        return nullptr;
    }
    // Chosen in the application menu as a person does.
    void openFromTheMenu() {
        control({"menubar", "click", "0"});
        pressTitled("触控板设置…");
        ASSERT_TRUE(waitFor([&] { return !trackpadWindow().is_null(); }, programTimeout));
        ASSERT_TRUE(controls().waitFor("trackpad.sidebar.slogan", programTimeout));
    }
    bool shows(const std::string &identifier, const std::string &value) {
        return waitFor([&] { return controls().value(identifier) == value; }, programTimeout);
    }
    // Whether the sidebar row reads as the chosen one.
    bool chosen(const std::string &identifier, bool chosen) {
        return controls().waitUntil(
            identifier, [&](const Json &node) { return node.value("selected", false) == chosen; });
    }
    bool titled(const std::string &identifier, const std::string &title) {
        return waitFor([&] { return controls().title(identifier) == title; }, programTimeout);
    }
    bool gone(const std::string &identifier) {
        return waitFor([&] { return !controls().find(identifier).has_value(); }, programTimeout);
    }
};

// Opened from the main menu, the window shows its sidebar (the brand, the pages and the scopes,
// the active ones checked), asks for Accessibility while the program lacks it and stops asking
// once it is granted, moves between pages from the sidebar, and closes with Command-W; opened
// again, it comes back on the page last shown.
TEST_F(TrackpadWindowE2E, OpensFromTheMenuShowsItsSidebarAsksForTrustNavigatesAndCloses) {
    ASSERT_NO_FATAL_FAILURE(startUntrusted());
    ASSERT_NO_FATAL_FAILURE(openFromTheMenu());
    EXPECT_TRUE(controls().findTitled("轻触一下，自有捷径").has_value());
    const struct {
        const char *identifier, *title;
        bool chosen;
    } rows[]{
        {"trackpad.sidebar.mappings", "手势映射", true},
        {"trackpad.sidebar.recognition", "手势识别", false},
        {"trackpad.sidebar.settings", "通用设置", false},
        {"trackpad.sidebar.scope.all", "所有应用", true},
    };
    for (const auto &row : rows) {
        EXPECT_TRUE(titled(row.identifier, row.title)) << row.identifier;
        EXPECT_TRUE(chosen(row.identifier, row.chosen)) << row.identifier;
    }
    EXPECT_TRUE(controls().find("trackpad.sidebar.addScope").has_value());
    EXPECT_TRUE(controls().find("trackpad.sidebar.footer").has_value());
    ASSERT_TRUE(controls().waitFor("trackpad.permissionBanner", programTimeout));
    EXPECT_TRUE(controls().findTitled("还差一步，开启辅助功能").has_value());
    EXPECT_TRUE(controls().find("trackpad.grant").has_value());

    click("trackpad.sidebar.settings");
    EXPECT_TRUE(shows("trackpad.title", "通用设置"));
    EXPECT_TRUE(chosen("trackpad.sidebar.settings", true));
    EXPECT_TRUE(chosen("trackpad.sidebar.mappings", false));
    EXPECT_TRUE(chosen("trackpad.sidebar.scope.all", false)) << "a scope is active only beside its list";
    EXPECT_TRUE(shows("trackpad.trust", "辅助功能未授权"));
    EXPECT_TRUE(controls().find("trackpad.permission").has_value());
    control({"trust", "grant", tavrinBundle});
    EXPECT_TRUE(shows("trackpad.trust", "辅助功能已授权"));

    click("trackpad.sidebar.scope.all");
    EXPECT_TRUE(shows("trackpad.title", "手势映射"));
    EXPECT_TRUE(gone("trackpad.permissionBanner")) << "trusted, it asks no more";
    click("trackpad.sidebar.recognition");
    EXPECT_TRUE(shows("trackpad.title", "手势识别"));

    pressWith({KeyCode::Command}, KeyCode::W);
    EXPECT_TRUE(waitFor([&] { return trackpadWindow().is_null(); }, programTimeout));
    EXPECT_TRUE(mainWindow(program).has_value()) << "only the trackpad window closed";
    ASSERT_NO_FATAL_FAILURE(openFromTheMenu());
    EXPECT_TRUE(shows("trackpad.title", "手势识别"));
    EXPECT_TRUE(chosen("trackpad.sidebar.recognition", true));
}

// The window's texts read in light, in dark after a switch made while it is open, and in light
// again, on its mappings (with the banner) and its options (with the Accessibility row): the brand,
// the sidebar's rows and notes, the header and what each page asks of the user.
TEST_F(TrackpadWindowE2E, ReadsInBothAppearances) {
    ASSERT_NO_FATAL_FAILURE(startUntrusted());
    ASSERT_NO_FATAL_FAILURE(openFromTheMenu());
    const struct {
        const char *row, *name;
        std::vector<std::string> texts;
    } pages[]{
        {"trackpad.sidebar.mappings",
         "mappings",
         {"轻触一下，自有捷径", "通用设置", "应用范围", "让习惯，变成动作", "轻轻一划，把常用操作交给指尖。",
          "还差一步，开启辅助功能"}},
        {"trackpad.sidebar.settings",
         "settings",
         {"手势映射", "按你的习惯，调整每一次触控。", "辅助功能未授权",
          "较短的距离更灵敏，较长的距离更不容易误触。"}},
    };
    for (const auto &page : pages) {
        click(page.row);
        ASSERT_TRUE(chosen(page.row, true)) << page.name;
        std::string failing;
        for (const bool dark : {false, true, false}) {
            setDark(dark);
            EXPECT_TRUE(readsIn(dark, page.texts, failing))
                << page.name << (dark ? " dark: " : " light: ") << failing;
            if (const char *folder = std::getenv("TAVRIN_SETTINGS_CAPTURES"))
                screen().save(QStringLiteral("%1/trackpad-window-%2-%3.png")
                                  .arg(QString::fromUtf8(folder), QString::fromUtf8(page.name),
                                       dark ? QStringLiteral("dark") : QStringLiteral("light")));
        }
    }
}

// The window stays open while the palette is chosen in the main window: the banner with its hand
// and "去授权", "+ 添加映射", a row's symbol and switch, the sidebar's footer card and the empty
// state (shown only after the change) take the new accent, none keeps the old one. Each is read
// off the screen inside its own frame.
TEST_F(TrackpadWindowE2E, TakesAPaletteChosenInTheMainWindowWhileItIsOpen) {
    ASSERT_NO_FATAL_FAILURE(startUntrusted());
    ASSERT_TRUE(openPage("settings", "appearance.ocean"));
    ASSERT_NO_FATAL_FAILURE(openFromTheMenu());
    ASSERT_TRUE(controls().waitFor("trackpad.mapping.0", programTimeout)) << "the default mappings";
    // Pixels leaning to blue (ocean) or to red (the default terracotta); the pages' greys lean to
    // neither, and a soft button's faint fill leans by a little more than the margin.
    const auto leans = [&](const std::string &identifier, bool blue) {
        const auto node = controls().find(identifier);
        if (!node)
            return false;
        const QImage shot = screen();
        const QRect area = rectOf(*node) & shot.rect();
        int toBlue = 0, toRed = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) {
                const QColor c(shot.pixel(x, y));
                toBlue += c.blue() > c.red() + 8;
                toRed += c.red() > c.blue() + 8;
            }
        return blue ? toBlue > 0 && toRed == 0 : toRed > 0 && toBlue == 0;
    };
    const std::vector<std::string> accented{"trackpad.permissionBanner", "trackpad.grant",
                                            "trackpad.addMapping", "trackpad.mapping.0",
                                            "trackpad.sidebar.footer"};
    for (const auto &identifier : accented)
        EXPECT_TRUE(waitFor([&] { return leans(identifier, false); }, programTimeout)) << identifier;
    ASSERT_EQ(controls().press("appearance.ocean"), 0);
    for (const auto &identifier : accented)
        EXPECT_TRUE(waitFor([&] { return leans(identifier, true); }, programTimeout)) << identifier;
    click("trackpad.search");
    control({"type", "zz"});
    EXPECT_TRUE(waitFor([&] { return leans("trackpad.empty", true); }, programTimeout));
}

} // namespace
