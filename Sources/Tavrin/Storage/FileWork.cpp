/*
 * Hands the body to a detached thread, which names itself before running it.
 */
#include "Tavrin/Storage/FileWork.h"

#include <pthread.h>
#include <thread>

namespace Tavrin {

void FileWork::start(std::function<void()> body) {
    std::thread([body = std::move(body)] {
        ::pthread_setname_np(::pthread_self(), "file work");
        body();
    }).detach();
}

} // namespace Tavrin
