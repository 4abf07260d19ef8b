#pragma once

#include <QProxyStyle>

class QMenu;

namespace Ombrisk {

// Gives the standard menus of the process (every `QMenu` Qt shows: the main menu's menus, context
// and pop-up menus) the kit's drawn rows and the drawn menus' hairline edge. The application's
// style is wrapped: a menu item is measured and painted as a `NativeMenuRow`, at one width per
// menu, and a menu's frame is the edge `MenuContentView` draws around the status menu.
// Separators, items with an empty title and items with a widget of their own keep the standard
// look; the menu bar's titles are not menu items and keep theirs. The style draws no focus of its
// own: the kit's focus ring (`NativeFocusRing`) is the one mark of the keyboard focus. Main thread
// only.
class NativeMenuStyle : public QProxyStyle {
    Q_OBJECT
public:
    static constexpr int minimumWidth = 260;
    static constexpr int maximumWidth = 440;
    static constexpr int titleAllowance = 100;

    // Wraps the application's style once per process; later calls, and calls without a widget
    // application, do nothing.
    static void install();
    static bool installed();

    // The common row width of a menu: its longest title (hidden items included) plus the allowance,
    // within the limits.
    static int rowWidth(const QMenu &menu);

    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                            const QWidget *widget) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption *option = nullptr,
                    const QWidget *widget = nullptr) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &size,
                           const QWidget *widget) const override;

private:
    explicit NativeMenuStyle(QStyle *base);
};

} // namespace Ombrisk
