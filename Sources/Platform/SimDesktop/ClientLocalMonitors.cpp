#include "Platform/SimDesktop/DesktopClient.h"

#include <mutex>

namespace Platform::Simulated {

namespace {

std::mutex installedMutex;
std::shared_ptr<LocalMonitors> installed;

} // namespace

LocalMonitors *DesktopClient::localMonitors() {
    std::lock_guard lock(installedMutex);
    return installed.get();
}

void DesktopClient::setLocalMonitors(std::shared_ptr<LocalMonitors> monitors) {
    std::lock_guard lock(installedMutex);
    installed = std::move(monitors);
}

} // namespace Platform::Simulated
