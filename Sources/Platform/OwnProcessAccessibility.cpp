/*
 * Holds the process-wide provider behind a mutex; `installed` returns a shared copy, so a caller's
 * provider stays alive even if another replaces it meanwhile.
 */
#include "Platform/OwnProcessAccessibility.h"

#include <mutex>

namespace Platform {

namespace {

std::mutex providerMutex;
std::shared_ptr<OwnProcessAccessibility> provider;

} // namespace

void OwnProcessAccessibility::install(std::shared_ptr<OwnProcessAccessibility> next) {
    std::lock_guard lock(providerMutex);
    provider = std::move(next);
}

std::shared_ptr<OwnProcessAccessibility> OwnProcessAccessibility::installed() {
    std::lock_guard lock(providerMutex);
    return provider;
}

} // namespace Platform
