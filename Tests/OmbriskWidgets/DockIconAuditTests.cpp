/*
 * Checks the dock icon audit from its measuring of pixels up to a whole run, and the output folder
 * it writes its evidence to. Drawn canvases go through opaqueBounds and checkBounds; real folders,
 * links and file modes exercise NativeAuditOutput. The run tests then join both: a model over fake
 * preferences and a fake dock tile applies its icon, the audit switches palettes, and the files,
 * the two text streams, the store and the icon left showing are compared with what is expected.
 */
#include "Ombrisk/Widgets/AppearanceModel.h"
#include "Ombrisk/Widgets/NativeAppIcon.h"
#include "Ombrisk/Widgets/NativeAppIconArtwork.h"
#include "Ombrisk/Widgets/NativeAuditOutput.h"
#include "Ombrisk/Widgets/NativeDockIconAudit.h"

#include "Base/Error.h"
#include "Platform/Fakes/FakeDesktop.h"
#include "Platform/Fakes/FakePreferences.h"
#include "Support/FinishTask.h"
#include "Support/TemporaryFolder.h"

#include <QGuiApplication>
#include <QPainter>

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <sys/stat.h>

namespace {

using Ombrisk::AppearanceModel;
using Ombrisk::NativeAccentPalette;
using Ombrisk::NativeAuditOutput;
using Ombrisk::NativeDockIconAudit;
namespace fs = std::filesystem;

// Turns the outcome into one string, so a table row can hold either "pass" or the exact domain,
// code and message of the error.
std::string boundsFailure(const QImage &image) {
    try {
        NativeDockIconAudit::checkBounds(NativeDockIconAudit::opaqueBounds(image));
    } catch (const Base::Error &error) {
        return error.domain() + " " + std::to_string(error.code()) + " " + error.description();
    }
    return "pass";
}

// The area is painted over a fully transparent image, so its pixels end up with the given alpha
// and the margin stays at 0.
QImage canvas(int alpha, QRect area = QRect(0, 0, 1024, 1024)) {
    QImage image(1024, 1024, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    // The painter is a temporary: it ends with this statement, before the image is returned.
    QPainter(&image).fillRect(area, QColor(200, 80, 40, alpha));
    return image;
}

// The bounds name the first and last opaque pixel, both included. A square of 824 starting at 100
// ends at 923 and passes; one of 823 ends at 922 and fails. With no opaque pixel the result is
// [1024, 1024, -1, -1], the least coordinates above the greatest. The threshold lies between the
// last two cases: 128 of 255 is about 0.502 and counts, 125 is about 0.490 and does not.
TEST(DockIconAudit, FindsTheOpaquePartAtHalfAlpha) {
    const struct {
        const char *name;
        QImage image;
        std::string expected;
    } cases[] = {
        {"the grid's margin", canvas(255, QRect(100, 100, 824, 824)), "pass"},
        {"artwork to the edge", canvas(255), "DockIconBounds 1 Unexpected bounds: [0, 0, 1023, 1023]"},
        {"one pixel short", canvas(255, QRect(100, 100, 823, 823)),
         "DockIconBounds 1 Unexpected bounds: [100, 100, 922, 922]"},
        {"fully transparent", canvas(0), "DockIconBounds 1 Unexpected bounds: [1024, 1024, -1, -1]"},
        {"alpha 0.5 counts", canvas(128), "DockIconBounds 1 Unexpected bounds: [0, 0, 1023, 1023]"},
        {"alpha 0.49 does not", canvas(125), "DockIconBounds 1 Unexpected bounds: [1024, 1024, -1, -1]"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(boundsFailure(c.image), c.expected);
    }
}

// The evidence folder: a predictable name in a shared temporary folder is a place another user can
// prepare, so it is made fresh and private, or checked.
TEST(AuditOutput, MakesAFreshPrivateFolderOrRefusesOneOthersCanWrite) {
    // An empty path asks for a new folder on each call, so the same name given twice must yield
    // two folders.
    const auto first = NativeAuditOutput::prepare("", "ombrisk-test");
    const auto second = NativeAuditOutput::prepare("", "ombrisk-test");
    EXPECT_NE(first.folder(), second.folder());
    struct stat info {};
    ASSERT_EQ(::stat(first.folder().c_str(), &info), 0);
    // The mask drops the file type bits that st_mode also carries, leaving the permissions.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // These two were not made under a TemporaryFolder, so the test removes them itself.
    fs::remove_all(first.folder());
    fs::remove_all(second.folder());

    TestSupport::TemporaryFolder temporary;
    const auto nested = temporary.path() / "a" / "b";
    // Neither "a" nor "b" exists yet: the missing parent is made too, and the folder asked for is
    // private to its owner.
    EXPECT_EQ(NativeAuditOutput::prepare(nested.string(), "x").folder(), nested);
    ASSERT_EQ(::stat(nested.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    const auto shared = temporary.path() / "shared";
    fs::create_directory(shared);
    // Set explicitly, because the mode given at creation is narrowed by the process's umask.
    fs::permissions(shared, fs::perms::all);
    EXPECT_THROW(NativeAuditOutput::prepare(shared.string(), "x"), Base::Error);
    const auto link = temporary.path() / "link";
    // The link leads to the private folder accepted above, so the refusal can only be due to the
    // link itself.
    fs::create_directory_symlink(nested, link);
    EXPECT_THROW(NativeAuditOutput::prepare(link.string(), "x"), Base::Error);
    // A trailing separator would have the link followed.
    EXPECT_THROW(NativeAuditOutput::prepare(link.string() + "/", "x"), Base::Error);
}

// The link stands at the very name the audit will write. Afterwards its target still holds "keep"
// and the name is no longer a link, so the picture took the link's place.
TEST(AuditOutput, ReplacesALinkAtAFileNameInsteadOfWritingThroughIt) {
    TestSupport::TemporaryFolder temporary;
    const auto output = NativeAuditOutput::prepare((temporary.path() / "out").string(), "x");
    const auto victim = temporary.path() / "victim";
    TestSupport::writeFile(victim, "keep");
    fs::create_symlink(victim, output.path("dock-ocean.png"));
    output.writePng("dock-ocean.png", QImage(2, 2, QImage::Format_ARGB32));
    EXPECT_EQ(TestSupport::readFile(victim), "keep");
    EXPECT_FALSE(fs::is_symlink(output.path("dock-ocean.png")));
}

class AuditRun : public ::testing::Test {
protected:
    // Applying the icon first puts the user's palette on the dock before the audit changes it. The
    // model is local, so the audit's task has to be finished before this returns, and finish hands
    // back its status.
    int run(AppearanceModel::IconBuilder builder) {
        AppearanceModel appearance(NativeAccentPalette::terracotta, "appearance.accentPalette", defaults,
                                   std::move(builder), desktop.dockTile());
        appearance.applyApplicationIcon();
        return TestSupport::finish(NativeDockIconAudit::run(appearance, folder().string(), out, err));
    }
    fs::path folder() const { return temporary.path() / "evidence"; }
    std::vector<std::string> files() const {
        std::vector<std::string> names;
        for (const auto &entry : fs::directory_iterator(folder()))
            names.push_back(entry.path().filename().string());
        // A directory is listed in no particular order, so the names are sorted to be comparable.
        std::sort(names.begin(), names.end());
        return names;
    }

    TestSupport::TemporaryFolder temporary;
    std::shared_ptr<PlatformFakes::FakeUserDefaults> defaults =
        std::make_shared<PlatformFakes::FakeUserDefaults>();
    PlatformFakes::FakeDesktop desktop;
    std::ostringstream out, err;
};

// Each palette leaves a dock and a runtime picture, hence six files. The printed lines follow the
// audit's order, terracotta, ocean, violet, while the file list is alphabetical.
TEST_F(AuditRun, PassesForThreePalettesWithSixFilesAndLeavesTheChoiceAlone) {
    defaults->set("appearance.accentPalette", "forest");
    ASSERT_EQ(run(&Ombrisk::NativeAppIconArtwork::icon), 0) << err.str();
    EXPECT_EQ(files(), (std::vector<std::string>{"dock-ocean.png", "dock-terracotta.png", "dock-violet.png",
                                                 "runtime-ocean.png", "runtime-terracotta.png",
                                                 "runtime-violet.png"}));
    const std::string f = folder().string();
    EXPECT_EQ(out.str(),
              "SCREENSHOT: " + f + "/dock-terracotta.png\nSCREENSHOT: " + f + "/dock-ocean.png\n" +
                  "SCREENSHOT: " + f + "/dock-violet.png\n" +
                  "VERIFY PASS: live Dock icon bounds 100,100–924,924 for three accent palettes\n");
    // Forest is not among the audited palettes, so a selection written to the store during the run
    // would show here.
    EXPECT_EQ(defaults->string("appearance.accentPalette"), "forest");
    // The Dock shows the user's palette again at the end: the last image is forest's.
    ASSERT_FALSE(desktop.dockTile()->images().empty());
    const QImage last = QImage::fromData(QByteArray::fromStdString(desktop.dockTile()->images().back()));
    const QImage forest = Ombrisk::NativeAppIconArtwork::icon(NativeAccentPalette::forest)
                              .pixmap(QSize(1024, 1024), 1.0)
                              .toImage();
    // The point is 40 pixels below the artwork's top margin of 100, thus inside the icon; name()
    // compares the colour without its alpha.
    EXPECT_EQ(last.pixelColor(512, 140).name(), forest.pixelColor(512, 140).name());
}

// Ocean's icon fills the whole canvas, so its bounds are 0 to 1023 and the check fails. Terracotta
// came before it and keeps both files; ocean leaves none and violet is not reached.
TEST_F(AuditRun, AFailureOnOceanKeepsTheFirstFilesRestoresTheChoiceAndAnswersOne) {
    const auto builder = [](NativeAccentPalette palette) {
        if (palette != NativeAccentPalette::ocean)
            return Ombrisk::NativeAppIconArtwork::icon(palette);
        QPixmap edge(1024, 1024);
        edge.fill(Qt::blue);
        return QIcon(edge);
    };
    EXPECT_EQ(run(builder), 1);
    EXPECT_EQ(files(), (std::vector<std::string>{"dock-terracotta.png", "runtime-terracotta.png"}));
    EXPECT_EQ(err.str(),
              "Dock icon verification failed: Error Domain=DockIconBounds Code=1 \"Unexpected bounds: "
              "[0, 0, 1023, 1023]\"\n");
    // Nothing was stored before the run, and the failed run must not leave a palette behind.
    EXPECT_FALSE(defaults->string("appearance.accentPalette"));
    // With an empty store the choice to restore is the fallback, terracotta; the centre pixel
    // tells it from the blue square.
    EXPECT_EQ(QGuiApplication::windowIcon().pixmap(QSize(64, 64), 1.0).toImage().pixelColor(32, 32),
              Ombrisk::NativeAppIconArtwork::icon(NativeAccentPalette::terracotta)
                  .pixmap(QSize(64, 64), 1.0)
                  .toImage()
                  .pixelColor(32, 32));
}

} // namespace
