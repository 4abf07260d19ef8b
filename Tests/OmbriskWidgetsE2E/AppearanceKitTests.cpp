/*
 * Runs the kit's entry program as a separate process in a simulated desktop session and judges it
 * from outside, by the lines it prints, by the session's control answers and by pixels of images.
 * Most tests wait for the program's ready line and then send it one JSON command at a time; the
 * audit test passes an option instead, reads the report and waits for the exit. Effects that reach
 * the desktop later than the program's answer, such as a new Dock tile or a popover, are polled
 * with waitFor.
 */
#include "Ombrisk/NativeAccentPalette.h"
#include "Ombrisk/Widgets/NativeDockIconAudit.h"
#include "OmbriskWidgets/PixelProbes.h"

#include "Support/SessionProcess.h"
#include "Support/SimDesktopSession.h"
#include "Support/TemporaryFolder.h"
#include "Support/WaitFor.h"
#include "SystemValues/KeyCodes.h"

#include <QColor>
#include <QImage>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <sys/wait.h>

namespace {

using Ombrisk::NativeAccentPalette;
using Ombrisk::NativeDockIconAudit;
using OmbriskTests::distance;
using OmbriskTests::over;
using Json = nlohmann::json;
namespace fs = std::filesystem;

// The name under which the session's Dock and user defaults know the entry program.
constexpr const char *entryIdentifier = "ombrisk-kit-entry";

class AppearanceKit : public TestSupport::SimDesktopSession {
protected:
    // Without arguments the program serves commands until it is stopped; with the audit option it
    // runs the audit and exits.
    TestSupport::SessionProcess &entry(const std::vector<std::string> &arguments = {}) {
        return start(OMBRISK_KIT_ENTRY, arguments);
    }
    // Gives a null image when the session has no picture for the program or the bytes cannot be
    // decoded, so callers can poll until it is not null.
    QImage dockImage() {
        const Json answer = control({"dock", "image", entryIdentifier});
        if (!answer.contains("image") || !answer["image"].is_binary())
            return {};
        const auto &bytes = answer["image"].get_binary();
        return QImage::fromData(bytes.data(), int(bytes.size()));
    }
    // Hue is a circle from 0 to 1, so the shorter way round counts: 0.98 and 0.02 differ by 0.96
    // directly, but the result is 0.04.
    static double hueDistance(const QColor &a, const QColor &b) {
        const double d = std::abs(a.hsvHueF() - b.hsvHueF());
        return std::min(d, 1 - d);
    }
    static QColor accent(NativeAccentPalette palette) {
        return QColor::fromRgbF(float(palette.color().red), float(palette.color().green),
                                float(palette.color().blue));
    }
};

TEST_F(AppearanceKit, ChoosingEachPaletteStoresItAndRecoloursTheDockTile) {
    auto &program = entry();
    // The ready line is read first; left in the output, it would be taken for the answer to the
    // first command.
    ASSERT_EQ(program.readLine(TestSupport::programTimeout), Json({{"ready", true}}).dump())
        << program.standardError();
    for (const auto palette : NativeAccentPalette::allCases()) {
        const std::string raw(palette.rawValue());
        SCOPED_TRACE(raw);
        EXPECT_EQ(program.ask(Json({{"select", raw}}).dump()), Json({{"selection", raw}}).dump());
        // Choosing the palette already shown writes nothing.
        if (palette != NativeAccentPalette::terracotta) {
            // The program synchronizes its defaults before it answers, so the stored value can be
            // read here without waiting.
            EXPECT_EQ(control({"defaults", "read", entryIdentifier, "appearance.accentPalette"}), Json(raw));
        }
        // Kept outside the lambda so that a failure can name the last colour seen.
        QImage tile;
        ASSERT_TRUE(TestSupport::waitFor([&] {
            tile = dockImage();
            // Only the hue is compared, within 0.03 of the circle or about 11 degrees; the artwork
            // may be lighter or darker than the accent.
            return !tile.isNull() && hueDistance(tile.pixelColor(512, 140), accent(palette)) < 0.03;
        })) << tile.pixelColor(512, 140).name().toStdString();
        EXPECT_EQ(NativeDockIconAudit::opaqueBounds(tile), (NativeDockIconAudit::Bounds{100, 100, 923, 923}));
    }
}

// The widgets on the session's screen follow the desktop's appearance as it changes, and the picker
// the palette chosen: probed in the window's capture.
TEST_F(AppearanceKit, TheWidgetsFollowTheAppearanceAndThePaletteInTheirCaptures) {
    auto &program = entry();
    ASSERT_EQ(program.readLine(TestSupport::programTimeout), Json({{"ready", true}}).dump())
        << program.standardError();
    // The answer gives one point for each palette in the window's coordinates, 5 pixels inside the
    // card's left edge and at half its height.
    const Json cards = Json::parse(program.ask(Json({{"show", true}}).dump()))["cards"];
    TestSupport::TemporaryFolder temporary;
    const auto terracotta = accent(NativeAccentPalette::terracotta);
    // After the first step each one changes a single thing, the appearance or the palette, so a
    // failure points to its cause.
    const struct {
        const char *appearance;
        NativeAccentPalette chosen;
    } steps[] = {{"light", NativeAccentPalette::terracotta},
                 {"dark", NativeAccentPalette::terracotta},
                 {"dark", NativeAccentPalette::ocean},
                 {"light", NativeAccentPalette::ocean}};
    int index = 0;
    for (const auto &step : steps) {
        SCOPED_TRACE(std::string(step.appearance) + ", " + std::string(step.chosen.rawValue()));
        control({"settings", "set", "appearance", step.appearance});
        program.ask(Json({{"select", step.chosen.rawValue()}}).dump());
        // A new name for each step, so a picture left by an earlier step cannot be taken for this
        // one.
        const auto file = temporary.path() / ("kit-" + std::to_string(index++) + ".png");
        QImage image;
        // A few frames may pass before the new palette is painted.
        const bool dark = std::string(step.appearance) == "dark";
        ASSERT_TRUE(TestSupport::waitFor(
            [&] {
                // Captured again on each attempt, since an earlier picture may show the old
                // appearance. The pixel at 5, 5 is bare window: the nearest widget starts at 20,
                // 20.
                program.ask(Json({{"capture", file.string()}}).dump());
                image = QImage(file.c_str());
                return !image.isNull() && (image.pixelColor(5, 5).lightness() < 128) == dark;
            },
            TestSupport::programTimeout));
        const QColor window = image.pixelColor(5, 5);
        // The soft button keeps the accent it was built with.
        EXPECT_LE(distance(image.pixelColor(30, 38), over(window, terracotta, 0.1)), 3);
        for (const auto palette : NativeAccentPalette::allCases()) {
            const auto &at = cards[std::string(palette.rawValue())];
            const QColor seen = image.pixelColor(at[0].get<int>(), at[1].get<int>());
            // The chosen card is tinted with 12 % of its accent and the others with 4.5 %.
            // Blending over the window's own colour lets one rule serve both light and dark.
            const QColor expected = over(window, accent(palette), palette == step.chosen ? 0.12 : 0.045);
            EXPECT_LE(distance(seen, expected), 3) << palette.rawValue() << ": " << seen.name().toStdString()
                                                   << " instead of " << expected.name().toStdString();
        }
    }
}

// Stops at the first line that does not come, so the result can be shorter than asked for and the
// caller has to check its size.
std::vector<std::string> outputLines(TestSupport::SessionProcess &program, std::size_t count) {
    std::vector<std::string> lines;
    while (lines.size() < count) {
        auto line = program.readLine(TestSupport::programTimeout);
        if (!line)
            break;
        lines.push_back(*line);
    }
    return lines;
}

TEST_F(AppearanceKit, TheDockIconAuditPassesForThreePalettesWithAndWithoutAFolder) {
    TestSupport::TemporaryFolder temporary;
    const fs::path given = temporary.path() / "evidence";
    for (const bool withFolder : {true, false}) {
        SCOPED_TRACE(withFolder ? "--evidence-dir" : "a fresh folder");
        std::vector<std::string> arguments{NativeDockIconAudit::option};
        if (withFolder)
            arguments.insert(arguments.end(), {"--evidence-dir", given.string()});
        auto &program = entry(arguments);
        // The audit prints four lines: one for each of the three palettes, then the verdict.
        const auto lines = outputLines(program, 4);
        const auto status = program.wait(TestSupport::programTimeout);
        // Makes sure the process ended by itself and not by a signal or a timeout; only then does
        // the exit status below mean anything.
        ASSERT_TRUE(status && WIFEXITED(*status)) << program.standardError();
        EXPECT_EQ(WEXITSTATUS(*status), 0) << program.standardError();
        ASSERT_EQ(lines.size(), 4u) << (lines.empty() ? "" : lines[0]) << program.standardError();
        // The prefix "SCREENSHOT: " is 12 characters long, and what follows is the file's path.
        // Without a given folder, the parent of the first file tells where the program put its
        // evidence.
        const fs::path folder = withFolder ? given : fs::path(lines[0].substr(12)).parent_path();
        // In the order in which the audit reports them, since each name is matched with the line
        // at the same index.
        const char *names[] = {"terracotta", "ocean", "violet"};
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(lines[i],
                      "SCREENSHOT: " + (folder / ("dock-" + std::string(names[i]) + ".png")).string());
            const QImage runtime((folder / ("runtime-" + std::string(names[i]) + ".png")).c_str());
            // These bounds include their last pixel, 923, while the verdict line names the edge
            // after it, 924.
            EXPECT_EQ(NativeDockIconAudit::opaqueBounds(runtime),
                      (NativeDockIconAudit::Bounds{100, 100, 923, 923}));
            EXPECT_EQ(QImage((folder / ("dock-" + std::string(names[i]) + ".png")).c_str()).width(), 640);
        }
        EXPECT_EQ(lines[3], "VERIFY PASS: live Dock icon bounds 100,100–924,924 for three accent palettes");
        if (!withFolder) {
            // Searching backwards from position 0 can match only at the start, so this is a prefix
            // check.
            EXPECT_NE(folder.filename().string().rfind("tavrin-dock-icon-", 0), std::string::npos);
            // A folder the program makes for itself must be open to its owner alone.
            EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
            // The program made this folder outside the test's temporary one, so nothing else here
            // removes it.
            fs::remove_all(folder);
        }
    }
    // The audit's palettes never reached the user's store.
    EXPECT_ANY_THROW(control({"defaults", "read", entryIdentifier, "appearance.accentPalette"}));
}

// The kit's menus in a real session: the status item's popover replaces its content with a submenu
// and goes back, Return chooses, Escape closes without a choice; the pop-up button opens its menu
// under itself and shows the chosen title.
TEST_F(AppearanceKit, SubmenusReplaceTheirParentAndThePopupButtonReflectsTheChoice) {
    namespace KeyCode = SystemValues::KeyCode;
    auto &program = entry();
    ASSERT_EQ(program.readLine(TestSupport::programTimeout), Json({{"ready", true}}).dump())
        << program.standardError();
    const Json button = Json::parse(program.ask(Json({{"menus", true}}).dump()))["button"];
    // Finds the frame of the program's visible window at level 101, as x, y, width and height, or
    // nothing when no menu is open. The owner's pid keeps other programs' windows out.
    const auto popover = [&]() -> std::optional<Json> {
        for (const auto &window : control({"window", "list"}))
            if (window["ownerPid"] == program.pid() && window["level"] == 101 && window["visible"] == true)
                return window["frame"];
        return std::nullopt;
    };
    // The number of rows is told from the popover's height: 34 for each row and 8 above and below,
    // so 118 for three rows and 50 for one.
    const auto showsRows = [&](int rows) {
        return TestSupport::waitFor([&] {
            const auto frame = popover();
            return frame && (*frame)[3] == 8 + rows * 34 + 8;
        });
    };
    const auto press = [&](std::uint16_t key) { control({"key", "press", std::to_string(key)}); };
    const auto chosen = [&] { return Json::parse(program.ask(Json({{"chosen", true}}).dump())); };

    control({"statusbar", "click", "0", "left"});
    ASSERT_TRUE(showsRows(3));
    // No row has the focus yet, so the first press takes "First" and the second "More".
    press(KeyCode::DownArrow);
    press(KeyCode::DownArrow);
    press(KeyCode::RightArrow); // "More" opens in place
    EXPECT_TRUE(showsRows(1));
    press(KeyCode::LeftArrow);
    EXPECT_TRUE(showsRows(3));
    // Going up passes "Last" and reaches "More" again, so Return opens the submenu this time
    // instead of the right arrow.
    press(KeyCode::UpArrow);
    press(KeyCode::UpArrow);
    press(KeyCode::Return);
    EXPECT_TRUE(showsRows(1));
    press(KeyCode::DownArrow);
    press(KeyCode::Return); // "Deep"
    EXPECT_TRUE(TestSupport::waitFor([&] { return !popover(); }));
    // Opening "More" twice is not a choice; only the item inside it was recorded.
    EXPECT_EQ(chosen()["chosen"], Json::array({"Deep"}));

    control({"statusbar", "click", "0", "right"});
    ASSERT_TRUE(showsRows(3));
    press(KeyCode::Escape);
    EXPECT_TRUE(TestSupport::waitFor([&] { return !popover(); }));
    EXPECT_EQ(chosen()["chosen"], Json::array({"Deep"}));

    const int x = button[0], y = button[1], width = button[2], height = button[3];
    control({"activate", std::to_string(program.pid())});
    // The program has to be in front before the click, and activation may take a moment; an answer
    // without a pid counts as 0 and keeps the wait going.
    ASSERT_TRUE(TestSupport::waitFor([&] { return control({"front"}).value("pid", 0) == program.pid(); }));
    control({"mouse", "move", std::to_string(x + width / 2), std::to_string(y + height / 2)});
    control({"mouse", "click", "left"});
    ASSERT_TRUE(showsRows(3)) << control({"window", "list"}).dump();
    EXPECT_EQ((*popover())[1], y + height) << "under the button";
    press(KeyCode::DownArrow); // from "Small", where the focus starts
    press(KeyCode::DownArrow);
    press(KeyCode::Return);
    EXPECT_TRUE(TestSupport::waitFor([&] { return !popover(); }));
    // Read from the button's own title: the recorded list covers only the status item's menu.
    EXPECT_EQ(chosen()["popup"], "Large");
}

} // namespace
