/*
 * Finds the Qt window that has a given native number and stores one trait on it; a number without
 * a match changes nothing.
 */
#include "Platform/SimDesktop/Qt/QtOwnWindows.h"

#include "SimDesktop/Qt/WindowTraits.h"

#include <QGuiApplication>
#include <QWindow>

namespace Platform::Simulated {

namespace {

void setTraits(std::uint32_t number, const nlohmann::json &traits) {
    if (number == 0)
        return;
    // The handle is tested first because winId() would create a native window for one that has
    // none yet.
    for (QWindow *window : QGuiApplication::allWindows())
        if (window->handle() && static_cast<std::uint32_t>(window->winId()) == number) {
            SimDesktopQt::WindowTraits::set(window, traits);
            return;
        }
}

} // namespace

void QtOwnWindows::setLevel(std::uint32_t window, std::int32_t level) {
    setTraits(window, {{"level", level}});
}

void QtOwnWindows::setCollectionBehavior(std::uint32_t window, std::uint64_t behavior) {
    setTraits(window, {{"collectionBehavior", behavior}});
}

} // namespace Platform::Simulated
