#include "VontrelCore/Panel/SwitcherNames.h"

#include "Support/WaitFor.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

// A name is drawn by the worker only, once for each scale however often it is asked for; until
// then a tile gets no image, and once a batch is done the view hears it on its own thread.
TEST(SwitcherNames, ANameIsDrawnOnceAScaleByTheWorkerAndTheViewHearsOfIt) {
    std::vector<std::function<void()>> held;
    VontrelCore::SwitcherNames names(QApplication::font(), 102,
                                     [&](std::function<void()> work) { held.push_back(std::move(work)); });
    int drawn = 0;
    names.onDrawn([&] { ++drawn; });

    names.prepare({"微信", "Safari"}, 1);
    EXPECT_TRUE(names.image("微信", 1).isNull());
    names.prepare({"微信"}, 1);
    EXPECT_TRUE(names.image("微信", 2).isNull()); // another display's scale is drawn apart
    ASSERT_EQ(held.size(), 2u);

    for (auto &work : held)
        work();
    ASSERT_TRUE(TestSupport::waitFor([&] { return drawn == 2; }));
    for (const double scale : {1.0, 2.0}) {
        const QImage image = names.image("微信", scale);
        ASSERT_FALSE(image.isNull()) << scale;
        EXPECT_EQ(image.width(), static_cast<int>(102 * scale));
        EXPECT_EQ(image.devicePixelRatio(), scale);
    }
    EXPECT_TRUE(names.knows("Safari", 1));
    EXPECT_FALSE(names.knows("Safari", 2));
    EXPECT_EQ(held.size(), 2u) << "nothing drawn is asked for again";
}

} // namespace
