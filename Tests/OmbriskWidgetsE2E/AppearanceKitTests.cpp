#include "Ombrisk/NativeAccentPalette.h"
#include "Ombrisk/Widgets/NativeDockIconAudit.h"

#include "Support/SessionProcess.h"
#include "Support/SimDesktopSession.h"
#include "Support/TemporaryFolder.h"
#include "Support/WaitFor.h"

#include <QColor>
#include <QImage>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <sys/wait.h>

namespace {

using Ombrisk::NativeAccentPalette;
using Ombrisk::NativeDockIconAudit;
using Json = nlohmann::json;
namespace fs = std::filesystem;

constexpr const char *entryIdentifier = "ombrisk-kit-entry";

class AppearanceKit : public TestSupport::SimDesktopSession {
protected:
    TestSupport::SessionProcess &entry(const std::vector<std::string> &arguments = {}) {
        return start(OMBRISK_KIT_ENTRY, arguments);
    }
    QImage dockImage() {
        const Json answer = control({"dock", "image", entryIdentifier});
        if (!answer.contains("image") || !answer["image"].is_binary())
            return {};
        const auto &bytes = answer["image"].get_binary();
        return QImage::fromData(bytes.data(), int(bytes.size()));
    }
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
    ASSERT_EQ(program.readLine(TestSupport::programTimeout), Json({{"ready", true}}).dump())
        << program.standardError();
    for (const auto palette : NativeAccentPalette::allCases()) {
        const std::string raw(palette.rawValue());
        SCOPED_TRACE(raw);
        EXPECT_EQ(program.ask(Json({{"select", raw}}).dump()), Json({{"selection", raw}}).dump());
        // Choosing the palette already shown writes nothing.
        if (palette != NativeAccentPalette::terracotta)
            EXPECT_EQ(control({"defaults", "read", entryIdentifier, "appearance.accentPalette"}), Json(raw));
        QImage tile;
        ASSERT_TRUE(TestSupport::waitFor([&] {
            tile = dockImage();
            return !tile.isNull() && hueDistance(tile.pixelColor(512, 140), accent(palette)) < 0.03;
        })) << tile.pixelColor(512, 140).name().toStdString();
        EXPECT_EQ(NativeDockIconAudit::opaqueBounds(tile), (NativeDockIconAudit::Bounds{100, 100, 923, 923}));
    }
}

std::vector<std::string> outputLines(TestSupport::SessionProcess &program, std::size_t count) {
    std::vector<std::string> lines;
    while (lines.size() < count)
        if (auto line = program.readLine(TestSupport::programTimeout))
            lines.push_back(*line);
        else
            break;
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
        const auto lines = outputLines(program, 4);
        const auto status = program.wait(TestSupport::programTimeout);
        ASSERT_TRUE(status && WIFEXITED(*status)) << program.standardError();
        EXPECT_EQ(WEXITSTATUS(*status), 0) << program.standardError();
        ASSERT_EQ(lines.size(), 4u) << (lines.empty() ? "" : lines[0]) << program.standardError();
        const fs::path folder = withFolder ? given : fs::path(lines[0].substr(12)).parent_path();
        const char *names[] = {"terracotta", "ocean", "violet"};
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(lines[i],
                      "SCREENSHOT: " + (folder / ("dock-" + std::string(names[i]) + ".png")).string());
            const QImage runtime((folder / ("runtime-" + std::string(names[i]) + ".png")).c_str());
            EXPECT_EQ(NativeDockIconAudit::opaqueBounds(runtime),
                      (NativeDockIconAudit::Bounds{100, 100, 923, 923}));
            EXPECT_EQ(QImage((folder / ("dock-" + std::string(names[i]) + ".png")).c_str()).width(), 640);
        }
        EXPECT_EQ(lines[3], "VERIFY PASS: live Dock icon bounds 100,100–924,924 for three accent palettes");
        if (!withFolder) {
            EXPECT_NE(folder.filename().string().rfind("tavrin-dock-icon-", 0), std::string::npos);
            EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
            fs::remove_all(folder);
        }
    }
    // The audit's palettes never reached the user's store.
    EXPECT_ANY_THROW(control({"defaults", "read", entryIdentifier, "appearance.accentPalette"}));
}

} // namespace
