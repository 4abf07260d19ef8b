/*
 * Holds the local monitors, own windows and pasteboard in process-wide slots, shared by every
 * DesktopClient. One mutex guards the slots, not the objects in them. Getters return a plain
 * pointer, null until something is set, that is valid only while some owner keeps the object
 * alive.
 */
#include "Platform/SimDesktop/DesktopClient.h"

#include <mutex>

namespace Platform::Simulated {

namespace {

std::mutex installedMutex;
std::shared_ptr<LocalMonitors> installed;
std::shared_ptr<OwnWindows> installedWindows;
std::shared_ptr<Pasteboard> installedPasteboard;

} // namespace

LocalMonitors *DesktopClient::localMonitors() {
    std::lock_guard lock(installedMutex);
    return installed.get();
}

void DesktopClient::setLocalMonitors(std::shared_ptr<LocalMonitors> monitors) {
    std::lock_guard lock(installedMutex);
    installed = std::move(monitors);
}

OwnWindows *DesktopClient::ownWindows() {
    std::lock_guard lock(installedMutex);
    return installedWindows.get();
}

void DesktopClient::setOwnWindows(std::shared_ptr<OwnWindows> windows) {
    std::lock_guard lock(installedMutex);
    installedWindows = std::move(windows);
}

Pasteboard *DesktopClient::pasteboard() {
    std::lock_guard lock(installedMutex);
    return installedPasteboard.get();
}

void DesktopClient::setPasteboard(std::shared_ptr<Pasteboard> pasteboard) {
    std::lock_guard lock(installedMutex);
    // Replacing the pasteboard drops the slot's hold on the old one; passing null empties the
    // slot.
    installedPasteboard = std::move(pasteboard);
}

} // namespace Platform::Simulated
