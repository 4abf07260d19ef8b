/*
 * Drives the mouse scrolling pane against a running input model and compares what the pane shows,
 * what the model's mouse side has in force and what reaches the saved document. The fixture starts
 * the model, waits for it and only then builds the pane on it. Changes go in through switches,
 * sliders and key events. Values in force can be read straight after a change, but the file only
 * once storage has settled, which saved() sees to.
 */
#include "ShellFixture.h"

#include "Base/Files.h"
#include "Quenlar/ConfigurationDocument.h"
#include "Support/WaitFor.h"
#include "Tavrin/Settings/Kit/BoundSlider.h"
#include "Tavrin/Settings/Kit/BoundSwitch.h"
#include "Tavrin/Settings/Kit/StatusLine.h"
#include "Tavrin/Settings/Mouse/MouseScrollPane.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPushButton>

#include <string>
#include <vector>

#include <sys/stat.h>

namespace {

using Tavrin::InputModel;
using Tavrin::MouseScrollPane;
using Tavrin::switchNamed;

class MouseScrollPaneTest : public ShellFixture {
protected:
    void SetUp() override {
        model = makeModel();
        model->start();
        // If this wait fails, the test body is skipped but TearDown still runs, with a null pane
        // that reset() accepts.
        ASSERT_TRUE(TestSupport::waitFor([&] { return model->capsActive(); }));
        pane = std::make_unique<MouseScrollPane>(*model);
    }
    void TearDown() override {
        // The pane was built on a reference to the model, so it goes before the model stops.
        pane.reset();
        model->stop();
    }
    std::filesystem::path document() { return dataFolder() / "tavrin.json"; }
    Quenlar::ConfigurationDocument saved() {
        // Writes may still be pending after a change; reading before they settle could decode the
        // previous document.
        settleStorage();
        return Quenlar::ConfigurationDocument::decode(Base::Files::readAll(document()));
    }
    // The document is replaced atomically: each write gives it a new inode.
    ino_t inode() {
        struct stat info {};
        ::stat(document().c_str(), &info);
        return info.st_ino;
    }

    std::unique_ptr<InputModel> model;
    std::unique_ptr<MouseScrollPane> pane;
};

TEST(MouseScrollPaneTexts, SpeedAndSoftnessReadAsTheyShould) {
    struct Case {
        double speed;
        const char *text;
    };
    // 1.26 reads as 1.3×: the text rounds to one decimal rather than cutting.
    for (const Case c : {Case{1.0, "1.0×"}, Case{0.2, "0.2×"}, Case{3.0, "3.0×"}, Case{1.26, "1.3×"}})
        EXPECT_EQ(MouseScrollPane::speedText(c.speed), QString::fromUtf8(c.text)) << c.speed;
    // The boundary belongs to the lower word: 0.6 still reads 利落, 0.61 already 柔和.
    EXPECT_EQ(MouseScrollPane::softnessText(0.6), "利落");
    EXPECT_EQ(MouseScrollPane::softnessText(0.61), "柔和");
    EXPECT_EQ(MouseScrollPane::softnessText(0), "利落");
}

TEST_F(MouseScrollPaneTest, ShowsTheDefaultsAndTheListeningWheel) {
    EXPECT_EQ(pane->speedValue(), "1.0×");
    EXPECT_EQ(pane->softnessValue(), "柔和");
    EXPECT_TRUE(switchNamed(*pane, "启用鼠标").isChecked());
    EXPECT_FALSE(switchNamed(*pane, "反转垂直滚动方向").isChecked());
    EXPECT_EQ(pane->status().text(), "鼠标监听已就绪");
    EXPECT_EQ(pane->status().colour(), Tavrin::StatusLine::ready());
}

// Each switch writes its own field to the saved document and the wheel tap, and nothing else.
TEST_F(MouseScrollPaneTest, EachSwitchWritesItsOwnFieldAndTheWheelTapGetsIt) {
    using P = LunketCore::InputPreferences;
    struct Case {
        const char *title;
        bool P::*field;
    };
    for (const Case c :
         {Case{"反转垂直滚动方向", &P::reverseVertical}, Case{"反转水平滚动方向", &P::reverseHorizontal},
          Case{"平滑滚动", &P::smooth}, Case{"启用鼠标", &P::mouseEnabled}}) {
        // Taken anew each round because earlier switches stay flipped. Comparing the whole struct
        // below catches a switch that also changes another field.
        const auto before = model->preferences();
        switchNamed(*pane, c.title).click();
        auto expected = before;
        expected.*c.field = !(before.*c.field);
        EXPECT_EQ(saved().input, expected) << c.title;
        EXPECT_EQ(model->mouse().preferences().*c.field, expected.*c.field) << c.title;
        EXPECT_EQ(switchNamed(*pane, c.title).isChecked(), expected.*c.field) << c.title;
    }
    EXPECT_EQ(pane->status().text(), "鼠标监听已就绪") << "the mouse switch leaves the wheel tap installed";
}

TEST_F(MouseScrollPaneTest, SmoothingOffDisablesOnlyTheSoftnessSliderKeepingItsValue) {
    auto p = model->preferences();
    // 0.3 reads 利落 while the default reads 柔和, so a fall back to the default would show.
    p.smoothing = 0.3;
    model->setPreferences(p);
    switchNamed(*pane, "平滑滚动").click();
    EXPECT_FALSE(pane->softness().isEnabled());
    EXPECT_TRUE(pane->speed().isEnabled());
    EXPECT_EQ(pane->softnessValue(), "利落");
    switchNamed(*pane, "平滑滚动").click();
    EXPECT_TRUE(pane->softness().isEnabled());
    EXPECT_EQ(pane->softness().value(), pane->softness().positionOf(0.3));
}

// A drag through 100 positions re-applies at every step and puts each in force, the file ending with
// the last; no key mapping is written and no tap rebuilt.
TEST_F(MouseScrollPaneTest, DraggingTheSpeedSliderSavesEveryStepCheaply) {
    // Counts from before the drag; the model's start has already added its own.
    const int sets = hidutil.sets;
    const auto taps = desktop.events().taps().size();
    auto &slider = pane->speed();
    slider.setSliderDown(true);
    const int start = slider.value();
    for (int step = 1; step <= 100; ++step) {
        // Steps of 3 end at start + 300, so the slider needs that many positions above its start:
        // setValue clamps to the range.
        slider.setValue(start + step * 3);
        EXPECT_DOUBLE_EQ(model->mouse().preferences().speed, slider.valueAt(start + step * 3));
    }
    EXPECT_DOUBLE_EQ(saved().input.speed, slider.valueAt(start + 300)) << "the last step is written";
    // saved() has just settled storage, so this inode belongs to the drag's last write.
    const auto last = inode();
    slider.setValue(start + 300);
    slider.setSliderDown(false);
    settleStorage();
    EXPECT_EQ(inode(), last) << "an unchanged value is not written again";
    EXPECT_EQ(hidutil.sets, sets);
    EXPECT_EQ(desktop.events().taps().size(), taps);
    EXPECT_EQ(pane->speedValue(), MouseScrollPane::speedText(slider.valueAt(start + 300)));
}

// From the keyboard the speed moves by what its text shows, a tenth, so every press shows, and the
// softness by a twentieth of its range; each press is saved.
TEST_F(MouseScrollPaneTest, AnArrowKeyMovesTheSpeedATenthAndTheSoftnessATwentieth) {
    const auto arrow = [](Tavrin::BoundSlider &slider, Qt::Key key) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        // Sent straight to the slider, so it needs no focus and has been handled when the call
        // returns.
        QCoreApplication::sendEvent(&slider, &press);
    };
    std::vector<std::string> shown;
    for (const Qt::Key key : {Qt::Key_Right, Qt::Key_Right, Qt::Key_Right, Qt::Key_Left}) {
        arrow(pane->speed(), key);
        shown.push_back(pane->speedValue().toStdString());
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"1.1×", "1.2×", "1.3×", "1.2×"}));
    // Tenths have no exact binary form, hence a tolerance instead of equality.
    EXPECT_NEAR(saved().input.speed, 1.2, 1e-9);
    arrow(pane->softness(), Qt::Key_Left);
    EXPECT_NEAR(saved().input.smoothing, 0.70, 1e-9);
}

TEST_F(MouseScrollPaneTest, TryItOpensTheInputTestPage) {
    pane->tryButton().click();
    EXPECT_EQ(model->module(), InputModel::inputTestModule);
}

} // namespace
