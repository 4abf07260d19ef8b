#pragma once

#include <QObject>

namespace Platform::Simulated {

// Gives the window of every menu the program opens (a menu, a pop-up list, a drawn menu) the
// menu's role and title on the desktop, as the platform's menus read: a screen reader meets the
// menu, not an untitled standard window around it.
class MenuWindows : public QObject {
public:
    // Follows the windows of the application once it exists (at once when it does). Idempotent.
    static void follow();

    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

} // namespace Platform::Simulated
