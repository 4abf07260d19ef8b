#include "Platform/FileWork.h"

#include <atomic>
#include <deque>
#include <mutex>
#include <pthread.h>
#include <system_error>
#include <thread>
#include <unordered_map>

namespace Platform {

namespace {

struct Line {
    std::deque<std::function<void()>> work; // the piece under way first
    std::string threadName;
};

struct Lines {
    std::mutex lock;
    // The lines being served. A line is here exactly while a thread serves it, or while it waits in
    // `homeless` for one.
    std::unordered_map<std::string, Line> lines;
    // Lines whose thread could not be started: the next thread to finish its own takes one.
    std::deque<std::string> homeless;
};

// Never destroyed: a thread still waiting on a file system as the process ends must find it whole.
Lines &lines() {
    static auto *shared = new Lines;
    return *shared;
}

void serve(std::string line) {
    Lines &all = lines();
    for (;;) {
        std::function<void()> work;
        {
            const std::lock_guard held(all.lock);
            auto &served = all.lines[line];
            ::pthread_setname_np(::pthread_self(), served.threadName.substr(0, 15).c_str());
            work = std::move(served.work.front());
        }
        try {
            work();
        } catch (...) {
            // Work that failed shows nothing; the thread goes on with the next.
        }
        work = nullptr;
        const std::lock_guard held(all.lock);
        auto &waiting = all.lines[line].work;
        waiting.pop_front();
        if (!waiting.empty())
            continue;
        all.lines.erase(line);
        if (all.homeless.empty())
            return;
        line = std::move(all.homeless.front());
        all.homeless.pop_front();
    }
}

} // namespace

void FileWork::run(const std::string &line, std::function<void()> work, const char *threadName) {
    Lines &all = lines();
    {
        const std::lock_guard held(all.lock);
        auto &waiting = all.lines[line];
        waiting.work.push_back(std::move(work));
        if (waiting.work.size() > 1)
            return;
        waiting.threadName = threadName;
    }
    try {
        std::thread(serve, line).detach();
    } catch (const std::system_error &) {
        // No thread to be had now: the line waits for one to finish its own.
        const std::lock_guard held(all.lock);
        all.homeless.push_back(line);
    }
}

std::string FileWork::newLine() {
    static std::atomic<unsigned long long> made{0};
    // No folder's path: a line no other caller names.
    return "\n" + std::to_string(++made);
}

} // namespace Platform
