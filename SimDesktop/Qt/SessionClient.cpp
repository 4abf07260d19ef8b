/*
 * Keeps a replaceable connection source behind a mutex. get() copies it under the lock but calls
 * it afterwards, so a slow connect does not block provide().
 */
#include "SimDesktop/Qt/SessionClient.h"

#include <mutex>
#include <stdexcept>

namespace SimDesktopQt {

namespace {

std::mutex mutex;
SessionClient::Source source;

} // namespace

void SessionClient::provide(Source s) {
    std::lock_guard lock(mutex);
    source = std::move(s);
}

SimDesktop::Client &SessionClient::get() {
    Source current;
    {
        std::lock_guard lock(mutex);
        current = source;
    }
    if (!current)
        throw std::runtime_error("no session connection was provided to the simdesktop plugin");
    return current();
}

} // namespace SimDesktopQt
