#include "Ombrisk/Widgets/ColorContrast.h"
#include "Platform/AccessibilityProperties.h"
#include "Tavrin/Settings/Kit/BoundCombo.h"
#include "Tavrin/Settings/Kit/BoundLineEdit.h"
#include "Tavrin/Settings/Kit/BoundSegmentedControl.h"
#include "Tavrin/Settings/Kit/BoundSlider.h"
#include "Tavrin/Settings/Kit/BoundSwitch.h"
#include "Tavrin/Settings/Kit/BoundTextEdit.h"
#include "Tavrin/Settings/Kit/Card.h"
#include "Tavrin/Settings/Kit/DisclosureButton.h"
#include "Tavrin/Settings/Kit/SettingsStyle.h"
#include "Tavrin/Settings/Kit/Theme.h"
#include "Tavrin/Settings/Kit/ToggleButton.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

using namespace Tavrin;

namespace {

// A model value that can refuse writes and announces its changes (through the name-changed signal
// every QObject has), as the pages' models do.
template <typename T> struct Model {
    explicit Model(T initial) : value(std::move(initial)) {}

    T value;
    std::optional<T> refused;
    QObject notifier;
    int writes = 0;

    Binding<T> binding() {
        return {[this] { return value; },
                [this](const T &next) {
                    ++writes;
                    if (next != refused)
                        value = next;
                }};
    }
    void changeOutside(T next) {
        value = next;
        notifier.setObjectName(notifier.objectName() + "!");
    }
};

QImage render(QWidget &widget, QColor window) {
    QPalette palette = widget.palette();
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, window.lightnessF() < 0.5 ? Qt::white : Qt::black);
    widget.setPalette(palette);
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget.render(&image, {}, {}, QWidget::DrawChildren);
    return image;
}

TEST(SectionCard, FillsWhiteByAppearanceWithTheBorderInsideTheContentBounds) {
    struct Case {
        QColor window;
        double fill;
    };
    for (const Case c :
         {Case{QColor(236, 236, 236), Card::lightFill}, Case{QColor(30, 30, 30), Card::darkFill}}) {
        auto *content = new QWidget;
        content->setFixedSize(120, 60);
        Card card(content);
        card.adjustSize();
        EXPECT_EQ(card.size(), QSize(120, 60)) << "the card adds no padding";
        const QImage image = render(card, c.window);
        EXPECT_NEAR(qAlpha(image.pixel(60, 30)) / 255.0, c.fill, 0.01) << "middle of the card";
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << "the rounded corner stays empty";
        // The stroke sits on the outermost row of pixels, inside the bounds.
        EXPECT_NE(image.pixel(60, 0), image.pixel(60, 30));
    }
}

// A removing button's red title reads on the button's own face (the usual bar of 4.5:1) in light
// and in dark, where the system red on the style's grey face did not.
TEST(DestructiveButton, ItsRedTitleReadsOnItsFaceInLightAndDark) {
    const QPalette before = QApplication::palette();
    for (const QColor window : {QColor(0xEC, 0xEC, 0xEC), QColor(0x32, 0x32, 0x32)}) {
        const bool dark = window.lightnessF() < 0.5;
        QPalette palette = before;
        palette.setColor(QPalette::Window, window);
        palette.setColor(QPalette::Button, dark ? QColor(0x50, 0x50, 0x50) : QColor(0xFF, 0xFF, 0xFF));
        QApplication::setPalette(palette);
        QPushButton button(QStringLiteral("删除"));
        SettingsStyle::destructive(button);
        button.resize(90, 30);
        const QImage shown = button.grab().toImage();
        const QColor face = shown.pixelColor(8, shown.height() / 2);
        const auto match = QRegularExpression(QStringLiteral(R"(color: rgba?\((\d+), (\d+), (\d+))"))
                               .match(button.styleSheet());
        ASSERT_TRUE(match.hasMatch()) << button.styleSheet().toStdString();
        const QColor ink(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
        EXPECT_GE(Ombrisk::contrast(ink, face), 4.5)
            << (dark ? "dark" : "light") << " face " << face.name().toStdString() << " ink "
            << ink.name().toStdString();
        EXPECT_GT(ink.red(), ink.green() + 60) << "still a red " << ink.name().toStdString();
    }
    QApplication::setPalette(before);
}

// Pictures of the kit's two-state controls in light and dark: a toggle that is on is filled unlike
// one that is off (not a few grey levels apart), and a disabled slider is faded: nothing of it
// stands out of the ground as much as the enabled one does, and its filled track is a grey, not
// the accent. It was drawn with a black groove and knob in light (white in dark), louder than the
// enabled slider.
TEST(KitDrawing, AnOnToggleIsPlainlyUnlikeAnOffOneAndADisabledSliderIsFaded) {
    // How far apart two colours stand (the distance of their red, green and blue levels), and how
    // far "plainly unlike" is: the toggles' faces were 23 levels apart in light and 8 in dark.
    const auto apart = [](QColor a, QColor b) {
        return std::hypot(a.red() - b.red(), a.green() - b.green(), a.blue() - b.blue());
    };
    constexpr double plainly = 80;
    struct Appearance {
        const char *name;
        QPalette palette;
    };
    for (const Appearance &appearance :
         {Appearance{"light", QPalette(QColor(240, 240, 240), QColor(246, 246, 246))},
          Appearance{"dark", QPalette(QColor(70, 70, 70), QColor(40, 40, 40))}}) {
        SCOPED_TRACE(appearance.name);
        const auto shot = [&](QWidget &widget) {
            widget.setPalette(appearance.palette);
            QImage image(widget.size(), QImage::Format_ARGB32);
            image.fill(appearance.palette.color(QPalette::Window));
            widget.render(&image, {}, {}, QWidget::DrawChildren);
            return image;
        };
        ToggleButton toggle("⌘");
        toggle.resize(44, 28);
        const QPoint face(6, toggle.height() / 2);
        const QColor off = shot(toggle).pixelColor(face);
        toggle.setChecked(true);
        const QColor on = shot(toggle).pixelColor(face);
        EXPECT_GE(apart(on, off), plainly) << on.name().toStdString() << " " << off.name().toStdString();

        Model<double> model(0.75);
        BoundSlider slider("平滑程度", 0, 1, model.binding());
        slider.resize(200, 24);
        QStyleOptionSlider option;
        option.initFrom(&slider);
        option.orientation = Qt::Horizontal;
        option.minimum = slider.minimum();
        option.maximum = slider.maximum();
        option.sliderPosition = option.sliderValue = slider.value();
        const QRect groove =
            slider.style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, &slider);
        const QPoint track(groove.left() + 20, groove.center().y());
        const QColor ground = appearance.palette.color(QPalette::Window);
        // The farthest any point of the slider stands from the ground.
        const auto loudest = [&](const QImage &image) {
            double most = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    most = std::max(most, apart(image.pixelColor(x, y), ground));
            return most;
        };
        const QImage enabled = shot(slider);
        slider.setEnabled(false);
        const QImage disabled = shot(slider);
        EXPECT_GT(loudest(disabled), 0) << "still drawn";
        EXPECT_LT(loudest(disabled), loudest(enabled) * 2 / 3)
            << "enabled " << loudest(enabled) << ", disabled " << loudest(disabled);
        EXPECT_LT(disabled.pixelColor(track).toHsv().hsvSaturationF(), 0.1)
            << "the track " << disabled.pixelColor(track).name().toStdString();
    }
}

TEST(SectionCard, AroundNothingHasNoSize) {
    auto *content = new QWidget;
    content->setFixedSize(0, 0);
    Card card(content);
    card.adjustSize();
    EXPECT_EQ(card.sizeHint(), QSize(0, 0));
}

// Each bound control: a user change is written, a refused write snaps back to the model's value,
// and a change made elsewhere shows at once.
TEST(BoundControls, SwitchWritesSnapsBackAndFollows) {
    Model<bool> model(false);
    auto *control =
        follow(new BoundSwitch("启用鼠标", model.binding()), &model.notifier, &QObject::objectNameChanged);
    std::unique_ptr<BoundSwitch> owner(control);
    EXPECT_EQ(control->accessibleName(), "启用鼠标");
    control->click();
    EXPECT_TRUE(model.value);
    EXPECT_TRUE(control->isChecked());
    model.refused = false;
    control->click();
    EXPECT_TRUE(control->isChecked()) << "refused: shows the model's value again";
    model.changeOutside(false);
    EXPECT_FALSE(control->isChecked());
    EXPECT_EQ(model.writes, 2) << "a refresh writes nothing";
}

TEST(BoundControls, SliderWritesEveryStepSnapsBackAndFollows) {
    Model<double> model(1.0);
    BoundSlider slider("滚动速度", 0.2, 3.0, model.binding());
    follow(&slider, &model.notifier, &QObject::objectNameChanged);
    EXPECT_EQ(slider.value(), slider.positionOf(1.0));
    for (int step = 1; step <= 10; ++step)
        slider.setValue(slider.positionOf(1.0) + step);
    EXPECT_EQ(model.writes, 10);
    EXPECT_DOUBLE_EQ(model.value, slider.valueAt(slider.positionOf(1.0) + 10));
    model.refused = slider.valueAt(0);
    slider.setValue(0);
    EXPECT_EQ(slider.value(), slider.positionOf(model.value));
    model.changeOutside(3.0);
    EXPECT_EQ(slider.value(), BoundSlider::resolution);
    EXPECT_DOUBLE_EQ(slider.valueAt(slider.minimum()), 0.2);
}

// Keys and Accessibility store what a person reads: ten arrows from 1.0 store 2.0, not the sum of
// ten binary tenths; a value between two steps moves to the next step on the grid; Page Up and Page
// Down move a tenth of the range in whole steps; a written value is stored as given by a continuous
// slider and lands on the nearest step of a stepped one.
TEST(BoundControls, SliderKeysLandOnTheGridAndAWrittenValueOnTheSlidersStep) {
    Model<double> speed(1.0);
    BoundSlider speedSlider("滚动速度", 0.2, 3.0, speed.binding());
    speedSlider.setKeyStep(0.1);
    Model<double> distance(28);
    BoundSlider distanceSlider("启动距离", 16, 100, 1, distance.binding());
    struct Step {
        BoundSlider &slider;
        Model<double> &model;
        double from;
        std::vector<int> keys;
        double stored;
    };
    const std::vector<Step> steps = {
        {speedSlider, speed, 1.0, std::vector<int>(10, Qt::Key_Right), 2.0},
        {speedSlider, speed, 2.0, std::vector<int>(10, Qt::Key_Left), 1.0},
        {speedSlider, speed, 1.05, {Qt::Key_Right}, 1.1},
        {speedSlider, speed, 1.05, {Qt::Key_Left}, 1.0},
        {speedSlider, speed, 1.9999999999999998, {Qt::Key_Up}, 2.1},
        {speedSlider, speed, 1.0, {Qt::Key_PageUp}, 1.3},
        {speedSlider, speed, 1.0, {Qt::Key_PageDown, Qt::Key_PageDown}, 0.4},
        {speedSlider, speed, 2.9, {Qt::Key_PageUp}, 3.0},
        {speedSlider, speed, 1.0, {Qt::Key_End}, 3.0},
        {speedSlider, speed, 1.0, {Qt::Key_Home}, 0.2},
        {distanceSlider, distance, 28, {Qt::Key_Right, Qt::Key_Right}, 30},
        {distanceSlider, distance, 28, {Qt::Key_PageUp}, 36},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(::testing::Message()
                     << step.slider.accessibleName().toStdString() << " from " << step.from);
        step.model.changeOutside(step.from);
        step.slider.refresh();
        for (const int key : step.keys) {
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
            QApplication::sendEvent(&step.slider, &press);
        }
        EXPECT_EQ(step.model.value, step.stored);
        EXPECT_EQ(step.slider.value(), step.slider.positionOf(step.stored));
        EXPECT_EQ(step.slider.property(Platform::AccessibilityProperties::value).toDouble(), step.stored);
    }

    speed.writes = 0;
    speed.changeOutside(3.0);
    speedSlider.refresh();
    speedSlider.triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(speed.writes, 0) << "at the end a key writes nothing";
    speed.refused = 2.9;
    speedSlider.triggerAction(QAbstractSlider::SliderSingleStepSub);
    EXPECT_EQ(speedSlider.value(), speedSlider.positionOf(3.0)) << "refused: the handle stays";

    Model<double> softness(0.75);
    BoundSlider softnessSlider("平滑程度", 0, 1, softness.binding());
    for (const double written : {0.13, 0.5, 0.0}) {
        EXPECT_TRUE(softnessSlider.setShownValue(written));
        EXPECT_EQ(softness.value, written);
    }
    EXPECT_TRUE(speedSlider.setShownValue(1.5));
    EXPECT_EQ(speed.value, 1.5);
    EXPECT_FALSE(speedSlider.setShownValue(3.5));
    EXPECT_EQ(speed.value, 1.5);
    // Written as the desktop's bridge writes it, through the interface it finds the slider by.
    Platform::ShownValueSlider &written = distanceSlider;
    for (const auto &[given, stored] :
         std::vector<std::pair<double, double>>{{17.5, 18}, {17.4, 17}, {100, 100}}) {
        EXPECT_TRUE(written.setShownValue(given));
        EXPECT_EQ(distance.value, stored) << given;
        EXPECT_EQ(distanceSlider.value(), distanceSlider.positionOf(stored));
    }
    EXPECT_FALSE(written.setShownValue(15.9));
    EXPECT_EQ(distance.value, 100);
}

TEST(BoundControls, LineEditWritesEachEditSnapsBackAndFollowsWithoutLosingTheCursor) {
    Model<std::string> model("");
    BoundLineEdit field("搜索", model.binding());
    follow(&field, &model.notifier, &QObject::objectNameChanged);
    field.insert("ab");
    emit field.textEdited(field.text());
    EXPECT_EQ(model.value, "ab");
    field.setCursorPosition(1);
    model.changeOutside("ab");
    EXPECT_EQ(field.cursorPosition(), 1) << "the same text is not set again";
    model.refused = "abc";
    field.end(false);
    field.insert("c");
    emit field.textEdited(field.text());
    EXPECT_EQ(field.text(), "ab");
    model.changeOutside("x");
    EXPECT_EQ(field.text(), "x");
}

TEST(BoundControls, TextEditGrowsBetweenItsLinesAndScrollsBeyond) {
    Model<std::string> model("");
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *field = new BoundTextEdit("备注", 2, 4, model.binding());
    layout->addWidget(field);
    layout->addStretch();
    follow(field, &model.notifier, &QObject::objectNameChanged);
    window.resize(300, 400);
    window.show();
    const auto heightWith = [&](const char *text) {
        model.changeOutside(text);
        QCoreApplication::processEvents();
        return field->height();
    };
    const int empty = heightWith("");
    EXPECT_EQ(field->shownLines(), 2);
    EXPECT_EQ(heightWith("一\n二"), empty) << "two lines fit the smallest field";
    const int three = heightWith("一\n二\n三");
    EXPECT_GT(three, empty);
    const int four = heightWith("一\n二\n三\n四");
    EXPECT_GT(four, three);
    EXPECT_EQ(heightWith("1\n2\n3\n4\n5\n6\n7\n8"), four) << "beyond four lines the field scrolls";
    EXPECT_GT(field->verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(heightWith("一"), empty);
    field->setPlainText("typed");
    EXPECT_EQ(model.value, "一") << "written when its owner asks";
    field->commit();
    EXPECT_EQ(model.value, "typed");
    model.refused = "refused";
    field->setPlainText("refused");
    field->commit();
    EXPECT_EQ(field->toPlainText(), "typed");
}

TEST(BoundControls, SegmentsAndComboPickTheHeldChoice) {
    const Choices choices{{"a", "甲"}, {"b", "乙"}, {"c", "丙"}};
    Model<std::string> model("b");
    BoundSegmentedControl segments("分段", choices, model.binding());
    BoundCombo combo("弹出", choices, model.binding());
    follow(&segments, &model.notifier, &QObject::objectNameChanged);
    follow(&combo, &model.notifier, &QObject::objectNameChanged);
    EXPECT_TRUE(segments.segment("b")->isChecked());
    EXPECT_FALSE(segments.segment("a")->isChecked());
    EXPECT_EQ(combo.currentText(), "乙");

    segments.segment("c")->click();
    EXPECT_EQ(model.value, "c");
    EXPECT_TRUE(segments.segment("c")->isChecked());
    EXPECT_FALSE(segments.segment("b")->isChecked());

    model.refused = "a";
    segments.segment("a")->click();
    EXPECT_FALSE(segments.segment("a")->isChecked()) << "refused: the segment snaps back";
    emit combo.activated(0);
    EXPECT_EQ(combo.currentText(), "丙") << "refused: the combo shows the held value";

    model.changeOutside("b");
    EXPECT_TRUE(segments.segment("b")->isChecked());
    EXPECT_EQ(combo.currentText(), "乙");
}

// A radio group by the keyboard: Tab stops once, on the held segment (the first while none is
// held); the arrows choose the segment beside the focused one and take the focus there; Return
// chooses the focused segment, unless the window has a default button, which keeps Return.
TEST(BoundControls, SegmentsAreOneTabStopAndTheKeysChoose) {
    const Choices choices{{"a", "甲"}, {"b", "乙"}, {"c", "丙"}};
    Model<std::string> model("z");
    QDialog window;
    auto *layout = new QVBoxLayout(&window);
    auto *segments = new BoundSegmentedControl("分段", choices, model.binding());
    layout->addWidget(segments);
    const auto stops = [&] {
        std::string held;
        for (const auto &choice : choices)
            if (segments->segment(choice.value)->focusPolicy() & Qt::TabFocus)
                held += choice.value;
        return held;
    };
    const auto press = [&](const std::string &segment, int key) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(segments->segment(segment), &event);
    };
    const auto focused = [&] {
        for (const auto &choice : choices)
            if (window.focusWidget() == segments->segment(choice.value))
                return choice.value;
        return std::string("none");
    };
    EXPECT_EQ(stops(), "a") << "none held: the first";
    press("a", Qt::Key_Return);
    EXPECT_EQ(model.value, "a");
    struct Step {
        std::string from;
        int key;
        std::string held;
    };
    for (const Step &step :
         {Step{"a", Qt::Key_Right, "b"}, Step{"b", Qt::Key_Down, "c"}, Step{"c", Qt::Key_Right, "c"},
          Step{"c", Qt::Key_Left, "b"}, Step{"b", Qt::Key_Up, "a"}, Step{"a", Qt::Key_Left, "a"}}) {
        SCOPED_TRACE(step.from + " " + std::to_string(step.key));
        press(step.from, step.key);
        EXPECT_EQ(model.value, step.held);
        EXPECT_EQ(stops(), step.held);
        EXPECT_EQ(focused(), step.held);
    }

    auto *save = new QPushButton("保存");
    save->setDefault(true);
    layout->addWidget(save);
    window.show();
    int saves = 0;
    QObject::connect(save, &QPushButton::clicked, [&saves] { ++saves; });
    model.changeOutside("z");
    press("a", Qt::Key_Return);
    EXPECT_EQ(model.value, "z") << "the default button keeps Return";
    EXPECT_EQ(saves, 1);
}

// Read as the platform's own: a toggle button is a check box of the toggle subrole whose value is
// its state, a disclosure a disclosure triangle; Space and Return open and close the disclosure.
TEST(KitControls, TogglesAndDisclosuresReadAsThePlatformsAndTakeTheirKeys) {
    ToggleButton toggle("⌘");
    EXPECT_EQ(toggle.property(Platform::AccessibilityProperties::role), "AXCheckBox");
    EXPECT_EQ(toggle.property(Platform::AccessibilityProperties::subrole), "AXToggle");
    EXPECT_EQ(toggle.accessibleName(), "⌘");
    toggle.click();
    EXPECT_TRUE(toggle.isChecked());

    QWidget group;
    auto *layout = new QVBoxLayout(&group);
    auto *section = new QWidget;
    auto *disclosure = new DisclosureButton("连接诊断", *section);
    layout->addWidget(disclosure);
    layout->addWidget(section);
    group.show();
    EXPECT_EQ(disclosure->property(Platform::AccessibilityProperties::role), "AXDisclosureTriangle");
    EXPECT_TRUE(disclosure->focusPolicy() & Qt::TabFocus);
    EXPECT_FALSE(section->isVisible());
    for (const int key : {Qt::Key_Return, Qt::Key_Space, Qt::Key_Enter}) {
        const bool wasOpen = disclosure->isChecked();
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier),
            release(QEvent::KeyRelease, key, Qt::NoModifier);
        QApplication::sendEvent(disclosure, &press);
        QApplication::sendEvent(disclosure, &release);
        EXPECT_NE(disclosure->isChecked(), wasOpen) << key;
        EXPECT_EQ(section->isVisible(), disclosure->isChecked()) << key;
        EXPECT_EQ(disclosure->arrowType(), disclosure->isChecked() ? Qt::DownArrow : Qt::RightArrow);
    }
}

} // namespace
