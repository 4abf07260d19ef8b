#include "Platform/SimDesktop/Qt/FolderReaders.h"

#include <deque>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <system_error>
#include <thread>

namespace Platform::Simulated {

namespace {

struct Readers {
    std::mutex lock;
    std::deque<std::function<void()>> waiting;
    int running = 0;
};

// Never destroyed: a thread still waiting on a file system as the process ends must find it whole.
Readers &readers() {
    static auto *shared = new Readers;
    return *shared;
}

void serve(std::function<void()> work) {
    ::pthread_setname_np(::pthread_self(), "folder reader");
    Readers &all = readers();
    for (;;) {
        try {
            work();
        } catch (...) {
            // A reading that failed shows nothing; the thread goes on with the next.
        }
        work = nullptr;
        const std::lock_guard held(all.lock);
        if (all.waiting.empty()) {
            --all.running;
            return;
        }
        work = std::move(all.waiting.front());
        all.waiting.pop_front();
    }
}

} // namespace

void FolderReaders::run(std::function<void()> work) {
    Readers &all = readers();
    {
        const std::lock_guard held(all.lock);
        if (all.running >= limit) {
            all.waiting.push_back(std::move(work));
            return;
        }
        ++all.running;
    }
    const auto handed = std::make_shared<std::function<void()>>(std::move(work));
    try {
        std::thread([handed] { serve(std::move(*handed)); }).detach();
    } catch (const std::system_error &) {
        // No thread to be had now: the work waits for one to end.
        const std::lock_guard held(all.lock);
        --all.running;
        all.waiting.push_back(std::move(*handed));
    }
}

} // namespace Platform::Simulated
