/*
 * Raises the flag before any descriptor closes, so a reader woken by the closing already finds
 * `underway` true.
 */
#include "SimDesktop/Client/ProcessEnding.h"

#include <atomic>
#include <cstdio>

#include <unistd.h>

namespace SimDesktop::ProcessEnding {

namespace {

std::atomic<bool> ending{false};

} // namespace

void now(int status) {
    ending = true;
    std::fflush(nullptr);
    ::close_range(3, ~0U, 0);
    ::_exit(status);
}

bool underway() {
    return ending;
}

} // namespace SimDesktop::ProcessEnding
