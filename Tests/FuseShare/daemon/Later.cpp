#include "Later.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fstream>
#include <string>

namespace {

// Whether the thread that asked has SIGKILL pending: its process is being killed.
bool dying(pid_t thread) {
    std::ifstream status("/proc/" + std::to_string(thread) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("SigPnd:") || line.starts_with("ShdPnd:"))
            if (std::stoull(line.substr(7), nullptr, 16) & (1ull << (SIGKILL - 1)))
                return true;
    return false;
}

// A request held, answered once: by its time coming, or by being let go.
struct Held {
    fuse_req_t req;
    pid_t thread; // the thread that asked
    std::atomic<bool> answered{false};
};

// Called by libfuse when the kernel interrupts a held request: watched until its thread is killed.
// Nothing tells another process that a signal is pending on a thread held in the kernel (it has not
// ended, so a process descriptor never becomes readable): the share looks at its status, as a
// network share's client does, and lets the request go within one look.
void interrupted(fuse_req_t, void *data) {
    std::thread([held = static_cast<Held *>(data)] {
        while (!held->answered && !dying(held->thread))
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (!held->answered.exchange(true))
            fuse_reply_err(held->req, EINTR);
    }).detach();
}

} // namespace

Later::Later() : thread_([this] { run(); }) {
    thread_.detach();
}

void Later::after(fuse_req_t req, Delay delay, std::function<void()> answer) {
    if (delay != never && delay <= Delay::zero()) {
        answer();
        return;
    }
    // Never freed: libfuse may hand it to `interrupted` until the request is answered, and the share
    // lives only as long as its test.
    auto *held = new Held{req, fuse_req_ctx(req)->pid};
    fuse_req_interrupt_func(req, interrupted, held);
    if (delay == never)
        return;
    {
        std::lock_guard lock(mutex_);
        due_.emplace(std::chrono::steady_clock::now() + delay, [held, answer = std::move(answer)] {
            if (!held->answered.exchange(true))
                answer();
        });
    }
    wake_.notify_one();
}

void Later::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (due_.empty()) {
            wake_.wait(lock);
            continue;
        }
        const auto first = due_.begin();
        if (first->first > std::chrono::steady_clock::now()) {
            wake_.wait_until(lock, first->first);
            continue;
        }
        auto answer = std::move(first->second);
        due_.erase(first);
        lock.unlock();
        answer();
        lock.lock();
    }
}
