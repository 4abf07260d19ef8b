/*
 * Resolves light or dark at three levels: a widget's property, the application's choice and the
 * system's state, the last two held by the platform theme. Application and system changes go
 * through the theme, which reports whether anything changed, and only then is Qt told. Window
 * overrides take another path: a dynamic property on the top-level widget records the choice and a
 * palette set there shows it.
 */
#include "SimDesktop/Qt/Appearance.h"

#include "SimDesktop/Qt/Theme.h"

#include <QtGui/private/qguiapplication_p.h>
#include <qpa/qwindowsysteminterface.h>

#include <QVariant>
#include <QWidget>

namespace SimDesktopQt {

namespace {

constexpr const char *Property = "_simdesk_appearance";

// Null when the process runs on another platform theme: overrides are still recorded and
// answered, only no palette follows them.
Theme *theme() {
    return dynamic_cast<Theme *>(QGuiApplicationPrivate::platformTheme());
}

// Synchronous delivery handles the theme change before this returns, so a caller of the setters
// finds it already processed.
void announce(bool changed) {
    if (!changed)
        return;
    QWindowSystemInterface::handleThemeChange<QWindowSystemInterface::SynchronousDelivery>();
}

std::optional<Appearance> fromDark(std::optional<bool> dark) {
    if (!dark)
        return std::nullopt;
    return *dark ? Appearance::dark : Appearance::light;
}

std::optional<bool> toDark(std::optional<Appearance> appearance) {
    if (!appearance)
        return std::nullopt;
    return *appearance == Appearance::dark;
}

} // namespace

Appearance systemAppearance() {
    const Theme *t = theme();
    // Without this theme the system counts as light.
    return t && t->isSystemDark() ? Appearance::dark : Appearance::light;
}

void setAppAppearance(std::optional<Appearance> appearance) {
    if (Theme *t = theme())
        announce(t->setAppDark(toDark(appearance)));
}

std::optional<Appearance> appAppearance() {
    const Theme *t = theme();
    return t ? fromDark(t->appDark()) : std::nullopt;
}

void setWindowAppearance(QWidget *widget, std::optional<Appearance> appearance) {
    if (!widget)
        return;
    QWidget *top = widget->window();
    // An invalid QVariant removes the dynamic property, so the lookups below find no override
    // rather than a stored value.
    top->setProperty(Property, appearance ? QVariant(int(*appearance)) : QVariant());
    if (!appearance) {
        top->setPalette(QPalette()); // inherits the application's again
        return;
    }
    // The palette is chosen by the override alone, so the application's current appearance plays
    // no part in it.
    if (const Theme *t = theme())
        top->setPalette(t->paletteFor(*appearance == Appearance::dark));
}

std::optional<Appearance> windowAppearance(const QWidget *widget) {
    if (!widget)
        return std::nullopt;
    // Reads the top-level widget only, where the setter stores it; a property on a child widget is
    // not seen here.
    const QVariant v = widget->window()->property(Property);
    if (!v.isValid())
        return std::nullopt;
    return v.toInt() == int(Appearance::dark) ? Appearance::dark : Appearance::light;
}

Appearance effectiveAppearance(const QWidget *widget) {
    // Starts at the widget itself and goes on past window borders: a dialog without an override
    // takes that of its parent's window. A null widget skips straight to the application's choice.
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        const QVariant v = w->property(Property);
        if (v.isValid())
            return v.toInt() == int(Appearance::dark) ? Appearance::dark : Appearance::light;
    }
    if (auto app = appAppearance())
        return *app;
    return systemAppearance();
}

void systemAppearanceChanged(Appearance appearance) {
    if (Theme *t = theme())
        announce(t->setSystemDark(appearance == Appearance::dark));
}

} // namespace SimDesktopQt
