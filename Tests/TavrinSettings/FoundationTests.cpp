#include "Ombrisk/Widgets/ColorContrast.h"
#include "Tavrin/Settings/Kit/BoundCombo.h"
#include "Tavrin/Settings/Kit/BoundLineEdit.h"
#include "Tavrin/Settings/Kit/BoundSegmentedControl.h"
#include "Tavrin/Settings/Kit/BoundSlider.h"
#include "Tavrin/Settings/Kit/BoundSwitch.h"
#include "Tavrin/Settings/Kit/BoundTextEdit.h"
#include "Tavrin/Settings/Kit/Card.h"
#include "Tavrin/Settings/Kit/SettingsStyle.h"
#include "Tavrin/Settings/Kit/Theme.h"

#include <QApplication>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QVBoxLayout>

#include <gtest/gtest.h>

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
    EXPECT_EQ(model.value, "typed");
    model.refused = "refused";
    field->setPlainText("refused");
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

} // namespace
