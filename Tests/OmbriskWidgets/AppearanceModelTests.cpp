/*
 * Checks how AppearanceModel starts, stores, announces and shows an accent palette. The fixture
 * hands its models the same fake preferences and dock tile and an icon builder that records its
 * calls, so one selection can be followed through the store, the selectionChanged signal, the
 * built icons and the images sent to the dock. GoogleTest makes a new fixture for each test, so
 * the recorded lists start empty there.
 */
#include "Ombrisk/Widgets/AppearanceModel.h"

#include "Platform/Fakes/FakeDesktop.h"
#include "Platform/Fakes/FakePreferences.h"

#include <QPainter>
#include <QPixmap>

#include <gtest/gtest.h>

namespace {

using Ombrisk::AppearanceModel;
using Ombrisk::NativeAccentPalette;

constexpr const char *key = "appearance.accentPalette";

class Appearance : public ::testing::Test {
protected:
    std::unique_ptr<AppearanceModel> model(NativeAccentPalette fallback = NativeAccentPalette::terracotta) {
        return std::make_unique<AppearanceModel>(fallback, key, defaults, builder(), &dockTile);
    }
    // The builder writes to the fixture's list through the captured pointer, so a model made with
    // it must not ask for icons after the fixture is gone.
    AppearanceModel::IconBuilder builder() {
        return [this](NativeAccentPalette palette) {
            built.push_back(std::string(palette.rawValue()));
            QPixmap pixmap(16, 16);
            pixmap.fill(Qt::red);
            return QIcon(pixmap);
        };
    }
    std::optional<std::string> stored() { return defaults->string(key); }

    std::shared_ptr<PlatformFakes::FakeUserDefaults> defaults =
        std::make_shared<PlatformFakes::FakeUserDefaults>();
    PlatformFakes::FakeDesktop desktop;
    // Bound to a part of desktop, so it has to be declared after it.
    PlatformFakes::FakeDockTile &dockTile = *desktop.dockTile();
    std::vector<std::string> built;
};

// A stored name counts only if it matches exactly: "Ocean" with a capital gives the fallback,
// forest, and stays in the store as it was.
TEST_F(Appearance, StartsAtTheStoredPaletteElseTheFallbackAndNeverRewritesTheStore) {
    defaults->set(key, "violet");
    EXPECT_EQ(model(NativeAccentPalette::ocean)->selection(), NativeAccentPalette::violet);
    defaults->set(key, "Ocean");
    EXPECT_EQ(model(NativeAccentPalette::forest)->selection(), NativeAccentPalette::forest);
    EXPECT_EQ(stored(), "Ocean");
    // A value of another type under the key is treated like an unknown name.
    defaults->set(key, 3);
    EXPECT_EQ(model()->selection(), NativeAccentPalette::terracotta);
    EXPECT_TRUE(dockTile.images().empty());
    EXPECT_TRUE(built.empty());
}

TEST_F(Appearance, SelectingStoresPublishesAndShowsTheIconBuildingEachOnce) {
    auto appearance = model();
    std::vector<NativeAccentPalette> published;
    QObject::connect(appearance.get(), &AppearanceModel::selectionChanged,
                     [&](NativeAccentPalette palette) { published.push_back(palette); });

    // Terracotta is already the selection, so choosing it again stores, publishes and shows
    // nothing.
    appearance->select(NativeAccentPalette::terracotta);
    EXPECT_FALSE(stored());
    EXPECT_TRUE(published.empty());
    EXPECT_TRUE(dockTile.images().empty());

    for (const auto palette :
         {NativeAccentPalette::coral, NativeAccentPalette::ocean, NativeAccentPalette::coral})
        appearance->select(palette);
    EXPECT_EQ(stored(), "coral");
    EXPECT_EQ(appearance->selection(), NativeAccentPalette::coral);
    EXPECT_EQ(published, (std::vector{NativeAccentPalette::coral, NativeAccentPalette::ocean,
                                      NativeAccentPalette::coral}));
    // The second coral reuses the first one's icon: three selections, three dock images, two
    // builds.
    EXPECT_EQ(built, (std::vector<std::string>{"coral", "ocean"}));
    ASSERT_EQ(dockTile.images().size(), 3u);
    // The first byte of a PNG is not a letter, so the name is read from offset 1.
    EXPECT_EQ(dockTile.images()[0].substr(1, 3), "PNG");
    const QImage shown = QImage::fromData(QByteArray::fromStdString(dockTile.images()[2]));
    // The builder's pixmap is 16 pixels wide, so the size sent to the dock does not follow the
    // icon's own.
    EXPECT_EQ(shown.size(), QSize(1024, 1024));
    EXPECT_EQ(appearance->accent(), QColor::fromRgbF(float(NativeAccentPalette::coral.color().red),
                                                     float(NativeAccentPalette::coral.color().green),
                                                     float(NativeAccentPalette::coral.color().blue)));
}

TEST_F(Appearance, AVolatileCopyChoosesWithoutTouchingTheStore) {
    defaults->set(key, "amber");
    auto appearance = model();
    auto copy = appearance->volatileCopy();
    EXPECT_EQ(copy->selection(), NativeAccentPalette::amber);
    copy->select(NativeAccentPalette::violet);
    EXPECT_EQ(copy->selection(), NativeAccentPalette::violet);
    EXPECT_EQ(stored(), "amber");
    EXPECT_EQ(appearance->selection(), NativeAccentPalette::amber);
    // The icons are shared, so the copy builds nothing the model has built.
    appearance->icon(NativeAccentPalette::violet);
    EXPECT_EQ(built, (std::vector<std::string>{"violet"}));
    // The copy's one selection reaches the dock although it is not stored; looking up an icon adds
    // no image.
    EXPECT_EQ(dockTile.images().size(), 1u);
}

} // namespace
