/*
 * Checks a set of custom widgets by drawing them, pressing them and reading back their state. The
 * drawing test crosses palette, appearance and widget case: each combination builds a fresh
 * window, captures it to an image and compares single pixels with colours computed by blending.
 * The other tests send mouse events straight to a widget, then check its look, selection,
 * accessibility texts or angle, waiting where an animation has to run. The reduced-motion source
 * is shared by the buttons of the whole program, so the test that sets it also has to clear it.
 */
#include "Ombrisk/Widgets/AppearanceModel.h"
#include "Ombrisk/Widgets/NativeAppearanceChoice.h"
#include "Ombrisk/Widgets/NativeAppearancePicker.h"
#include "Ombrisk/Widgets/NativeCircularProgress.h"
#include "Ombrisk/Widgets/NativeSoftButton.h"
#include "Ombrisk/Widgets/QtColor.h"
#include "Platform/AccessibilityProperties.h"

#include "OmbriskWidgets/PixelProbes.h"
#include "Platform/Fakes/FakePreferences.h"
#include "Support/WaitFor.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPixmap>

#include <gtest/gtest.h>

#include <functional>

// Test programs are compiled a folder at a time: this file's helpers keep to its own namespace.
namespace KitDrawingTests {

namespace {

using Ombrisk::NativeAccentPalette;
using Ombrisk::NativeSoftButtonStyle;
using OmbriskTests::distance;
using OmbriskTests::over;

struct Appearance {
    const char *name;
    QColor window, text;
};
const Appearance light{"light", QColor(236, 236, 236), QColor(0, 0, 0)};
const Appearance dark{"dark", QColor(40, 40, 40), QColor(255, 255, 255)};

// A widget on a window of one appearance, captured as the window draws it.
struct Scene {
    // The palette goes on the window so that a child without colours of its own inherits it, and
    // the auto-filled background gives probes outside a widget a known colour. The size leaves
    // room for the largest case: the picker at (10, 10), 400 × 170, ends exactly at the bottom
    // edge of 180.
    explicit Scene(const Appearance &appearance) {
        QPalette palette;
        palette.setColor(QPalette::Window, appearance.window);
        palette.setColor(QPalette::WindowText, appearance.text);
        window.setPalette(palette);
        window.setAutoFillBackground(true);
        window.resize(420, 180);
    }
    // Grabbing renders the window and its children without showing it on a screen. Probe points
    // are then used directly as image pixels, which holds at a device pixel ratio of 1.
    QImage capture() { return window.grab().toImage(); }
    QWidget window;
};

struct Probe {
    QPoint at;
    // A function rather than a fixed colour, so that one probe serves both appearances and every
    // palette.
    std::function<QColor(const Appearance &, const QColor &accent)> expected;
    // The largest difference allowed in any one channel, from 0 to 255. Probes on curved or
    // smoothed edges pass a larger value.
    int tolerance = 3;
};

struct WidgetCase {
    const char *name;
    // The widget is created as a child of the window, which deletes it when the scene ends. The
    // returned pointer is only borrowed.
    std::function<QWidget *(QWidget &window, Ombrisk::AppearanceModel &model, NativeAccentPalette palette)>
        make;
    std::vector<Probe> probes;
};

QColor background(const Appearance &a, const QColor &) {
    return a.window;
}

// Qt reports the buttons still down after the event, so a press carries the left button and a
// release carries none. The event is delivered before this returns, so a caller can check the
// result on its next line.
void mouse(QWidget *widget, QEvent::Type type, QPoint at) {
    const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
    QMouseEvent event(type, at, widget->mapToGlobal(at), Qt::LeftButton, held, {});
    QCoreApplication::sendEvent(widget, &event);
}

void click(QWidget *widget, QPoint at) {
    mouse(widget, QEvent::MouseButtonPress, at);
    mouse(widget, QEvent::MouseButtonRelease, at);
}

const std::vector<WidgetCase> &widgets() {
    static const std::vector<WidgetCase> cases{
        {"soft button at rest",
         [](QWidget &window, Ombrisk::AppearanceModel &, NativeAccentPalette palette) {
             auto *button =
                 new Ombrisk::NativeSoftButton(QString(), Ombrisk::toQColor(palette.color()), &window);
             // The button covers x 20 to 139 and y 20 to 55: the probe at (30, 38) lies inside it
             // at mid-height, and the one at (10, 10) on the bare window.
             button->setGeometry(20, 20, 120, 36);
             return button;
         },
         {{{30, 38}, [](const Appearance &a, const QColor &accent) { return over(a.window, accent, 0.1); }},
          {{10, 10}, background}}},
        {"appearance picker, selected and not",
         [](QWidget &window, Ombrisk::AppearanceModel &model, NativeAccentPalette palette) {
             // The model is shared by all combinations and keeps the last selection, so the case
             // sets its own. Its probe list stays empty because the card positions are known only
             // once the picker exists; the test adds them.
             model.select(palette);
             auto *picker = new Ombrisk::NativeAppearancePicker(model, "en", &window);
             picker->setGeometry(10, 10, 400, 170);
             picker->show();
             return picker;
         },
         {}},
        {"circular progress",
         [](QWidget &window, Ombrisk::AppearanceModel &, NativeAccentPalette) {
             auto *ring = new Ombrisk::NativeCircularProgress(&window);
             // At 12 points square the ring covers 50 to 61 both ways, which puts its left edge at
             // mid-height near (51, 56). It does not turn until its window is shown, so the
             // capture finds it at its starting angle.
             ring->move(50, 50);
             return ring;
         },
         // The ring at nine o'clock, the gap above three o'clock.
         {{{51, 56}, [](const Appearance &a, const QColor &) { return over(a.window, a.text, 0.75); }, 8},
          {{60, 53}, background}}},
    };
    return cases;
}

TEST(KitDrawing, PalettesTimesAppearancesTimesWidgetsByPixelProbes) {
    auto defaults = std::make_shared<PlatformFakes::FakeUserDefaults>();
    Ombrisk::AppearanceModel model(
        NativeAccentPalette::terracotta, "appearance.accentPalette", defaults,
        [](NativeAccentPalette) { return QIcon(); }, nullptr);
    for (const auto palette : NativeAccentPalette::allCases())
        for (const Appearance *appearance : {&light, &dark})
            for (const auto &widget : widgets()) {
                SCOPED_TRACE(std::string(palette.rawValue()) + ", " + appearance->name + ", " + widget.name);
                Scene scene(*appearance);
                QWidget *made = widget.make(scene.window, model, palette);
                // Qt settles pending layouts when it grabs a window that was not shown, so the
                // card positions read below belong to this image.
                const QImage image = scene.capture();
                const QColor accent = Ombrisk::toQColor(palette.color());
                // A copy, because the cases are built once and shared: probes added to the
                // original would pile up from one combination to the next.
                auto probes = widget.probes;
                if (auto *picker = qobject_cast<Ombrisk::NativeAppearancePicker *>(made)) {
                    // Inside each card left of its icon: the tint of its own palette, stronger when chosen.
                    for (const auto other : NativeAccentPalette::allCases()) {
                        const auto *choice = picker->choice(other);
                        const QPoint at = choice->mapTo(&scene.window, QPoint(5, choice->height() / 2));
                        const QColor color = Ombrisk::toQColor(other.color());
                        // Over the light window's 236, a colour channel of 0 gives 208 at 0.12 and
                        // 225 at 0.045. That gap is far wider than the tolerance of 3, so a card
                        // with the wrong tint fails.
                        const double tint = other == palette ? 0.12 : 0.045;
                        // Captured by value, since the probes run after this loop's variables are
                        // gone.
                        probes.push_back({at, [color, tint](const Appearance &a, const QColor &) {
                                              return over(a.window, color, tint);
                                          }});
                    }
                    const auto *chosen = picker->choice(palette);
                    EXPECT_TRUE(chosen->isSelected());
                    EXPECT_EQ(chosen->property(Platform::AccessibilityProperties::value).toString(),
                              "Selected");
                    // The check mark's disc, clear of its tick.
                    probes.push_back({chosen->mapTo(&scene.window, QPoint(chosen->width() - 11 - 8, 28 - 5)),
                                      [](const Appearance &, const QColor &accent) { return accent; }, 6});
                }
                for (const auto &probe : probes) {
                    const QColor expected = probe.expected(*appearance, accent);
                    const QColor seen = image.pixelColor(probe.at);
                    EXPECT_LE(distance(seen, expected), probe.tolerance)
                        << "at " << probe.at.x() << "," << probe.at.y() << ": " << seen.name().toStdString()
                        << " instead of " << expected.name().toStdString();
                }
            }
}

// The look is computed from the press progress and the environment alone, with no widget or timer.
// Being disabled outweighs being held: at progress 1 the fill stays at 0.1 and the opacity halves.
// Reduced motion removes only the offset of a pressed button, not its stronger fill.
TEST(SoftButtonStyle, RestingPressedAndDisabledLooks) {
    const NativeSoftButtonStyle style(Qt::red);
    using Look = NativeSoftButtonStyle::Look;
    const struct {
        const char *name;
        double pressed;
        NativeSoftButtonStyle::Environment environment;
        Look expected;
    } cases[] = {
        {"at rest, light", 0, {}, {0.1, 0.22, 0.24, 0.08, 0, 1}},
        {"at rest, dark", 0, {.dark = true}, {0.1, 0.22, 0.08, 0.08, 0, 1}},
        {"pressed", 1, {}, {0.16, 0.3, 0, 0, 1, 1}},
        {"pressed with reduced motion", 1, {.reduceMotion = true}, {0.16, 0.3, 0, 0, 0, 1}},
        {"disabled, held", 1, {.enabled = false}, {0.1, 0.22, 0.24, 0, 0, 0.5}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Look look = style.look(c.pressed, c.environment);
        EXPECT_DOUBLE_EQ(look.fill, c.expected.fill);
        EXPECT_DOUBLE_EQ(look.border, c.expected.border);
        EXPECT_DOUBLE_EQ(look.highlight, c.expected.highlight);
        EXPECT_DOUBLE_EQ(look.shadow, c.expected.shadow);
        EXPECT_DOUBLE_EQ(look.offset, c.expected.offset);
        EXPECT_DOUBLE_EQ(look.opacity, c.expected.opacity);
    }
}

TEST(SoftButton, PressingSinksOverTheAnimationUnlessMotionIsReduced) {
    for (const bool reduced : {false, true}) {
        SCOPED_TRACE(reduced ? "reduced motion" : "motion");
        Ombrisk::NativeSoftButton button("OK", Qt::blue);
        button.setReduceMotion(reduced);
        button.resize(80, 30);
        button.show();
        mouse(&button, QEvent::MouseButtonPress, QPoint(40, 15));
        // Checked before anything waits, so the animation has had no time to finish.
        if (!reduced) {
            EXPECT_LT(button.currentLook().fill, 0.16) << "not at once";
        }
        // The comparison is exact: the animation has to land on 0.16 itself, not just come close.
        // The offset is read only after that, when the look is final.
        EXPECT_TRUE(TestSupport::waitFor([&] { return button.currentLook().fill == 0.16; }));
        EXPECT_DOUBLE_EQ(button.currentLook().offset, reduced ? 0 : 1);
        mouse(&button, QEvent::MouseButtonRelease, QPoint(40, 15));
    }
}

// The desktop's setting, read at each press: turning reduced motion on or off shows at the next
// press of a button that was built before the change.
TEST(SoftButton, FollowsTheDesktopsReduceMotionSettingFromPressToPress) {
    bool reduced = true;
    Ombrisk::NativeSoftButton::setReduceMotionSource([&reduced] { return reduced; });
    Ombrisk::NativeSoftButton button("OK", Qt::blue);
    button.resize(80, 30);
    button.show();
    // On, off and on again covers a change in both directions on the same button.
    for (const bool setting : {true, false, true}) {
        SCOPED_TRACE(setting ? "reduced motion" : "motion");
        reduced = setting;
        mouse(&button, QEvent::MouseButtonPress, QPoint(40, 15));
        if (setting)
            EXPECT_DOUBLE_EQ(button.currentLook().fill, 0.16) << "at once";
        else
            EXPECT_LT(button.currentLook().fill, 0.16) << "animated";
        EXPECT_TRUE(TestSupport::waitFor([&] { return button.currentLook().fill == 0.16; }));
        EXPECT_DOUBLE_EQ(button.currentLook().offset, setting ? 0 : 1);
        mouse(&button, QEvent::MouseButtonRelease, QPoint(40, 15));
        // Each round has to start from rest. With the fill still at 0.16 from the last press, the
        // next check for an animated start would fail and the one for an immediate change would
        // prove nothing.
        EXPECT_TRUE(TestSupport::waitFor([&] { return button.currentLook().fill == 0.1; }));
    }
    // The source refers to a local variable of this test and would outlive it, leaving later
    // buttons to read a dead reference. The checks above do not end the test when they fail, so
    // this line is still reached.
    Ombrisk::NativeSoftButton::setReduceMotionSource({});
}

TEST(AppearancePicker, AClickAnywhereOnACardChoosesItAndTextsFollowTheLanguage) {
    auto defaults = std::make_shared<PlatformFakes::FakeUserDefaults>();
    Ombrisk::AppearanceModel model(
        NativeAccentPalette::terracotta, "appearance.accentPalette", defaults,
        [](NativeAccentPalette) { return QIcon(); }, nullptr);
    Ombrisk::NativeAppearancePicker picker(model, "zh-Hant-HK");
    picker.resize(420, 170);
    picker.show();
    auto *ocean = picker.choice(NativeAccentPalette::ocean);
    // The empty space between title and check mark.
    click(ocean, QPoint(ocean->width() - 40, ocean->height() / 2));
    EXPECT_EQ(model.selection(), NativeAccentPalette::ocean);
    EXPECT_EQ(defaults->string("appearance.accentPalette"), "ocean");
    // Counting over every palette shows that the selection moved to the clicked card instead of
    // being added to another.
    int selected = 0;
    for (const auto palette : NativeAccentPalette::allCases())
        selected += picker.choice(palette)->isSelected();
    EXPECT_EQ(selected, 1);
    EXPECT_TRUE(ocean->isSelected());
    EXPECT_EQ(ocean->property(Platform::AccessibilityProperties::value).toString(),
              QString::fromUtf8("已選取"));
    EXPECT_TRUE(ocean->accessibleName().endsWith(QString::fromUtf8("圖示顏色")));
    EXPECT_EQ(picker.choice(NativeAccentPalette::coral)
                  ->property(Platform::AccessibilityProperties::value)
                  .toString(),
              QString::fromUtf8("未選取"));

    // With "fr" the palette's title is looked up in that language, while the words after it are
    // expected in English.
    Ombrisk::NativeAppearancePicker french(model, "fr");
    EXPECT_EQ(french.choice(NativeAccentPalette::ocean)->accessibleName(),
              QString::fromUtf8(NativeAccentPalette::ocean.title("fr")) + " icon color");
}

TEST(CircularProgress, TurnsOnceShownAndStaysTwelvePointsSquare) {
    QWidget window;
    auto *ring = new Ombrisk::NativeCircularProgress(&window);
    window.resize(200, 200);
    // The request for 100 × 100 must have no effect: the ring keeps its own size.
    ring->resize(100, 100);
    EXPECT_EQ(ring->size(), QSize(12, 12));
    EXPECT_FALSE(ring->isRotating());
    window.show();
    // Checked right after showing, without a wait: the ring has to start turning as part of being
    // shown.
    EXPECT_TRUE(ring->isRotating());
    EXPECT_TRUE(TestSupport::waitFor([&] { return ring->angle() > 30; }));
    // The angle stays below a full turn instead of growing without end.
    EXPECT_LT(ring->angle(), 360);
}

TEST(CircularProgress, AHiddenRingStopsTurningAndGoesOnWhereItWasWhenShownAgain) {
    QWidget window;
    auto *ring = new Ombrisk::NativeCircularProgress(&window);
    window.show();
    // Ends the test on failure, because a ring that never turned would also pass the check below
    // that it stands still.
    ASSERT_TRUE(TestSupport::waitFor([&] { return ring->angle() > 30; }));
    window.hide();
    EXPECT_FALSE(ring->isRotating());
    const double stoppedAt = ring->angle();
    // Success here means that the wait runs out: the angle must not change during the whole 200
    // ms.
    EXPECT_FALSE(
        TestSupport::waitFor([&] { return ring->angle() != stoppedAt; }, std::chrono::milliseconds(200)));
    window.show();
    EXPECT_TRUE(ring->isRotating());
    EXPECT_TRUE(TestSupport::waitFor([&] { return ring->angle() != stoppedAt; }));
}

} // namespace

} // namespace KitDrawingTests
