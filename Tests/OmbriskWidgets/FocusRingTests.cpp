#include "Ombrisk/NativeAccentPalette.h"
#include "Ombrisk/Widgets/ColorContrast.h"
#include "Ombrisk/Widgets/NativeFocusRing.h"
#include "Ombrisk/Widgets/NativeFocusRingView.h"
#include "Ombrisk/Widgets/NativeMenuStyle.h"
#include "Ombrisk/Widgets/QtColor.h"

#include "OmbriskWidgets/PixelProbes.h"
#include "SimDesktop/Qt/Theme.h"
#include "Support/WaitFor.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>

namespace FocusRingTests {

namespace {

using Ombrisk::NativeFocusRingView;

const SimDesktopQt::Theme &theme() {
    static const SimDesktopQt::Theme shared({});
    return shared;
}

// A dialog of a text field and two push buttons, as the editor sheets are made (buttons that never
// take Return for themselves), under one ring.
struct Sheet {
    Sheet() {
        first->setAutoDefault(false);
        second->setAutoDefault(false);
        auto *layout = new QVBoxLayout(&dialog);
        for (QWidget *control :
             {static_cast<QWidget *>(field), static_cast<QWidget *>(first), static_cast<QWidget *>(second)})
            layout->addWidget(control);
        dialog.resize(300, 200);
    }
    void open() {
        dialog.show();
        dialog.activateWindow();
        ASSERT_TRUE(TestSupport::waitFor([&] { return dialog.isActiveWindow() && dialog.focusWidget(); }));
    }
    // Where the ring stands: the control it surrounds, null while none shows.
    QWidget *ringed() {
        QApplication::processEvents();
        // (The view declares no meta-object of its own, so Qt's casts take any widget for it.)
        const NativeFocusRingView *view = nullptr;
        for (const QWidget *child : dialog.findChildren<QWidget *>())
            if (const auto *found = dynamic_cast<const NativeFocusRingView *>(child))
                view = found;
        if (!view || !view->isVisible())
            return nullptr;
        for (QWidget *control :
             {static_cast<QWidget *>(field), static_cast<QWidget *>(first), static_cast<QWidget *>(second)})
            if (view->geometry().center() == control->geometry().center())
                return control;
        return &dialog;
    }
    void tab() {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
        QApplication::sendEvent(QApplication::focusWidget(), &press);
    }

    Ombrisk::NativeFocusRing ring{[] { return QColor(32, 107, 174); }};
    QDialog dialog;
    QLineEdit *field = new QLineEdit;
    QPushButton *first = new QPushButton(QStringLiteral("第一"));
    QPushButton *second = new QPushButton(QStringLiteral("第二"));
};

// A window that opens marks nothing, whichever control it gives the focus to, a text field too:
// a dialog being shown told its first control it had come there by Tab, so every sheet opened with
// the ring on it, by a click or an Accessibility press alike. Once the user places the focus, a
// click shows it on a text field only, and Tab everywhere.
TEST(FocusRing, ShowsNothingUntilTheUserPlacesTheFocus) {
    Sheet sheet;
    sheet.open();
    EXPECT_EQ(sheet.ringed(), nullptr) << "the dialog's own first focus";

    struct Step {
        const char *what;
        std::function<void(Sheet &)> act;
        std::function<QWidget *(Sheet &)> ringed; // null: none
    };
    const std::vector<Step> steps{
        {"Tab", [](Sheet &s) { s.tab(); }, [](Sheet &s) { return s.first; }},
        {"click on a button", [](Sheet &s) { s.second->setFocus(Qt::MouseFocusReason); },
         [](Sheet &) { return nullptr; }},
        {"click on the text field", [](Sheet &s) { s.field->setFocus(Qt::MouseFocusReason); },
         [](Sheet &s) { return s.field; }},
        {"Tab again", [](Sheet &s) { s.tab(); }, [](Sheet &s) { return s.first; }},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.what);
        step.act(sheet);
        EXPECT_EQ(sheet.ringed(), step.ringed(sheet));
    }
}

// The ring keeps the palette's accent and stands out of every ground a control stands on (the
// window, a field, a button face) by at least 3:1, in light and dark, for every palette: where the
// accent alone falls short (most of them on a dark window), its edges are the accent's shade that
// does. The pixels are read off the drawn ring, on a straight side.
TEST(FocusRing, StandsOutOfEveryGroundByThreeToOneInEveryPaletteAndAppearance) {
    for (const bool dark : {false, true}) {
        const QPalette &palette = theme().paletteFor(dark);
        for (const auto accentPalette : Ombrisk::NativeAccentPalette::allCases()) {
            const QColor accent = Ombrisk::toQColor(accentPalette.color());
            for (const auto role : {QPalette::Window, QPalette::Base, QPalette::Button}) {
                const QColor ground = palette.color(role);
                SCOPED_TRACE(std::string(accentPalette.rawValue()) + (dark ? ", dark" : ", light") +
                             ", ground " + ground.name().toStdString());
                QWidget window;
                QPalette filled = palette;
                filled.setColor(QPalette::Window, ground);
                window.setPalette(filled);
                window.setAutoFillBackground(true);
                window.resize(120, 60);
                NativeFocusRingView view([accent] { return accent; }, &window);
                view.setPalette(palette);
                const QRect control(30, 20, 60, 20);
                view.surround(control, 4);
                view.show();
                const QImage shown = window.grab().toImage();
                const int x = control.center().x();
                const QColor outer = shown.pixelColor(x, control.top() - int(NativeFocusRingView::width));
                const QColor inner = shown.pixelColor(x, control.top() - 1);
                const QColor middle = shown.pixelColor(x, control.top() - 2);
                EXPECT_GE(Ombrisk::contrast(outer, ground), NativeFocusRingView::leastContrast)
                    << "outer edge " << outer.name().toStdString();
                EXPECT_GE(Ombrisk::contrast(inner, ground), NativeFocusRingView::leastContrast)
                    << "inner edge " << inner.name().toStdString();
                EXPECT_LE(OmbriskTests::distance(middle, accent), 2)
                    << "the accent " << middle.name().toStdString();
            }
        }
    }
}

// A control whose face is the accent while it is on, as a switch is: it says so to the ring.
class AccentPill : public QAbstractButton {
public:
    explicit AccentPill(QColor accent) : accent_(accent) {
        setCheckable(true);
        setChecked(true);
        setFocusPolicy(Qt::StrongFocus);
        setFixedSize(60, 24);
        Ombrisk::NativeFocusRing::setRadius(*this, 12);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setPen(Qt::NoPen);
        painter.setBrush(isChecked() ? accent_ : palette().color(QPalette::Button));
        painter.drawRoundedRect(rect(), 12, 12);
        Ombrisk::NativeFocusRing::setAccentFace(*this, isChecked());
    }

private:
    QColor accent_;
};

// Around a control filled with the accent the ring's inner edge stands out of the fill by 3:1, in
// every palette and appearance, its outer edge still out of the ground: the ring was the fill's
// own colour, a focused on-switch only looked fatter. Switched off, the ring is as around any
// control again.
TEST(FocusRing, StandsApartFromAnAccentFilledControlByThreeToOne) {
    for (const bool dark : {false, true})
        for (const auto accentPalette : Ombrisk::NativeAccentPalette::allCases()) {
            const QColor accent = Ombrisk::toQColor(accentPalette.color());
            SCOPED_TRACE(std::string(accentPalette.rawValue()) + (dark ? ", dark" : ", light"));
            Ombrisk::NativeFocusRing ring{[accent] { return accent; }};
            QDialog dialog;
            dialog.setPalette(theme().paletteFor(dark));
            auto *field = new QLineEdit;
            auto *pill = new AccentPill(accent);
            auto *layout = new QVBoxLayout(&dialog);
            layout->addWidget(field);
            layout->addWidget(pill);
            dialog.resize(200, 120);
            dialog.show();
            dialog.activateWindow();
            ASSERT_TRUE(TestSupport::waitFor([&] { return dialog.isActiveWindow() && field->hasFocus(); }));
            QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
            QApplication::sendEvent(field, &tab);
            ASSERT_TRUE(pill->hasFocus());
            // The pill tells the ring at its first painting; the ring then paints with it.
            const auto picture = [&] {
                dialog.grab();
                QApplication::processEvents();
                return dialog.grab().toImage();
            };
            const QPoint top = pill->geometry().topLeft() + QPoint(pill->width() / 2, 0);
            const QColor ground = dialog.palette().color(QPalette::Window);
            QImage shown = picture();
            const QColor inner = shown.pixelColor(top - QPoint(0, 1));
            const QColor outer = shown.pixelColor(top - QPoint(0, int(NativeFocusRingView::width)));
            EXPECT_GE(Ombrisk::contrast(inner, accent), NativeFocusRingView::leastContrast)
                << "inner edge " << inner.name().toStdString();
            EXPECT_GE(Ombrisk::contrast(outer, ground), NativeFocusRingView::leastContrast)
                << "outer edge " << outer.name().toStdString();

            pill->setChecked(false);
            shown = picture();
            EXPECT_EQ(shown.pixelColor(top - QPoint(0, 1)),
                      shown.pixelColor(top - QPoint(0, int(NativeFocusRingView::width))))
                << "off, both edges are the ring's edge colour";
        }
}

// The keyboard focus shows as the ring alone: once the window had seen a Tab, the style drew a
// focus border of its own on a focused push button, which stayed there once the button was
// clicked (where no ring shows).
TEST(FocusRing, AFocusedButtonLooksAsAnyOtherButton) {
    Ombrisk::NativeMenuStyle::install();
    Sheet sheet;
    sheet.open();
    sheet.tab();
    sheet.second->setFocus(Qt::MouseFocusReason);
    const QImage unfocused = sheet.first->grab().toImage();
    sheet.first->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(sheet.first->hasFocus());
    EXPECT_EQ(sheet.first->grab().toImage(), unfocused);
}

} // namespace

} // namespace FocusRingTests
