/*
 * Checks the state behind the panel. PanelModel stores what it is given and then calls onChange
 * with the property that was set, so a listener can read the new value back from the model.
 * IconImage wraps a value of some type and hands it back only to a caller asking for that type.
 */
#include "VontrelCore/PanelModel.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using VontrelCore::AppEntry;
using VontrelCore::IconImage;
using VontrelCore::PanelModel;
using VontrelCore::SwitchSession;

TEST(PanelModel, StartsEmpty) {
    const PanelModel model;
    EXPECT_TRUE(model.session().apps().empty());
    EXPECT_EQ(model.session().selectedID(), std::nullopt);
    EXPECT_EQ(model.failedID(), std::nullopt);
    EXPECT_FALSE(model.needsSelectionScrolling());
    EXPECT_TRUE(model.icons().empty());
    EXPECT_FALSE(model.onSelect);
    EXPECT_FALSE(model.onChange);
}

TEST(PanelModel, EveryAssignmentIsAnnouncedWithTheNewValueInPlace) {
    PanelModel model;
    std::vector<PanelModel::Property> announced;
    std::optional<std::int32_t> selectedWhenAnnounced;
    // Reads the model back from inside the callback, so a model that announced before storing
    // would show no selection instead of 2.
    model.onChange = [&](PanelModel::Property property) {
        announced.push_back(property);
        selectedWhenAnnounced = model.session().selectedID();
    };
    model.setSession(SwitchSession({AppEntry(1, "A"), AppEntry(2, "B")}, false));
    EXPECT_EQ(selectedWhenAnnounced, 2);
    model.setFailedID(2);
    // Setting the same value again is announced again, hence failedID twice in the list below.
    model.setFailedID(2);
    model.setNeedsSelectionScrolling(true);
    model.setIcons({{1, IconImage::holding(std::string("a.png"))}});
    using P = PanelModel::Property;
    EXPECT_EQ(announced,
              (std::vector<P>{P::session, P::failedID, P::failedID, P::needsSelectionScrolling, P::icons}));
    EXPECT_EQ(model.failedID(), 2);
    EXPECT_TRUE(model.needsSelectionScrolling());
}

TEST(IconImage, UnwrapsOnlyAsTheTypeItWraps) {
    const IconImage icon = IconImage::holding(std::string("pixels"));
    ASSERT_NE(icon.as<std::string>(), nullptr);
    EXPECT_EQ(*icon.as<std::string>(), "pixels");
    EXPECT_EQ(icon.as<int>(), nullptr);
    EXPECT_EQ(IconImage().as<std::string>(), nullptr);
    EXPECT_TRUE(IconImage().isEmpty());

    const IconImage copy = icon;
    EXPECT_EQ(copy, icon);
    EXPECT_NE(IconImage::holding(std::string("pixels")), icon); // a different image, however alike
}

} // namespace
