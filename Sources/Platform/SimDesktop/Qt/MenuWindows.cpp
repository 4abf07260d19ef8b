#include "Platform/SimDesktop/Qt/MenuWindows.h"

#include "Platform/AccessibilityRoles.h"
#include "Platform/SimDesktop/Qt/AccessibilityReadings.h"
#include "SimDesktop/Qt/WindowTraits.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

namespace Platform::Simulated {

namespace {

// Called once for each application made.
void installIn() {
    QCoreApplication *app = QCoreApplication::instance();
    app->installEventFilter(new MenuWindows(app));
}

} // namespace

void MenuWindows::follow() {
    static const bool added = [] {
        qAddPreRoutine(&installIn); // runs now when the application exists
        return true;
    }();
    (void)added;
}

// Set as the window shows, before the desktop orders it in, so nobody reads it untitled.
bool MenuWindows::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() != QEvent::Show || !watched->isWidgetType())
        return false;
    auto *window = static_cast<QWidget *>(watched);
    QWidget *menu = AccessibilityReadings::menuOfWindow(window);
    if (!menu)
        return false;
    window->setWindowTitle(AccessibilityReadings::titleOfMenu(*menu));
    SimDesktopQt::WindowTraits::set(window, {{"axPolicy", {{"role", Platform::AccessibilityRoles::menu}}}});
    return false;
}

} // namespace Platform::Simulated
