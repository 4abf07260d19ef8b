/*
 * Answers with the window system's pointer rounded to whole points, or the origin without one.
 */
#include "SimDesktop/Qt/Cursor.h"

#include "SimDesktop/Qt/WindowSystem.h"

namespace SimDesktopQt {

QPoint Cursor::pos() const {
    auto *system = WindowSystem::instance();
    return system ? system->pointer().toPoint() : QPoint();
}

} // namespace SimDesktopQt
