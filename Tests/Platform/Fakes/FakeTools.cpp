/*
 * Stands in for launching tools: calls are recorded under one mutex and answered from handlers
 * keyed by the exact executable string. The plain, bounded and blocking runs share one answering
 * path. Bounded runs of a held executable leave that path and wait for cancellation instead, and
 * detached starts are just recorded.
 */
#include "Platform/Fakes/FakeTools.h"

#include <QCoro/QCoroTimer>

#include <chrono>
#include <csignal>

namespace PlatformFakes {

Platform::ToolResult FakeTools::answer(const std::string &executable,
                                       const std::vector<std::string> &arguments,
                                       std::optional<Platform::ToolLimits> limits) {
    Handler handler;
    {
        std::lock_guard lock(mutex_);
        runs_.push_back({executable, arguments, false, limits});
        const auto it = handlers_.find(executable);
        if (it != handlers_.end())
            handler = it->second;
    }
    // Called after the lock is released, because the mutex is not recursive and a handler may want
    // to call back into this object, for example to read runs().
    return handler ? handler(arguments) : Platform::ToolResult{};
}

QCoro::Task<Platform::ToolResult> FakeTools::run(std::string executable, std::vector<std::string> arguments) {
    // Holding an executable has no effect here, since this run carries no cancellation to end it.
    co_return answer(executable, arguments);
}

QCoro::Task<Platform::ToolResult> FakeTools::runLimited(std::string executable,
                                                        std::vector<std::string> arguments,
                                                        Platform::ToolLimits limits) {
    bool held = false;
    {
        std::lock_guard lock(mutex_);
        held = held_.count(executable) > 0;
    }
    // The lock from the check is already released, as answer() takes it again and records the run
    // itself.
    if (!held)
        co_return answer(executable, arguments, limits);
    {
        std::lock_guard lock(mutex_);
        runs_.push_back({executable, arguments, false, limits});
    }
    // Polls every 5 ms without blocking the thread, and needs a running Qt event loop to wake up.
    // If `cancel` is null the loop does not end, so a held run must be given a cancellation.
    while (!limits.cancel || !limits.cancel->isCancelled())
        co_await QCoro::sleepFor(std::chrono::milliseconds(5));
    {
        std::lock_guard lock(mutex_);
        ++cancelled_;
    }
    Platform::ToolResult ended;
    ended.crashed = true;
    // With `crashed` set, the status carries the signal number.
    ended.exitStatus = SIGTERM;
    co_return ended;
}

Platform::ToolResult FakeTools::runBlocking(const std::string &executable,
                                            const std::vector<std::string> &arguments,
                                            Platform::ToolLimits limits) {
    return answer(executable, arguments, limits);
}

bool FakeTools::startDetached(const std::string &executable, const std::vector<std::string> &arguments) {
    std::lock_guard lock(mutex_);
    runs_.push_back({executable, arguments, true, std::nullopt});
    return !detachedStartsFail;
}

void FakeTools::script(const std::string &executable, Handler handler) {
    std::lock_guard lock(mutex_);
    handlers_[executable] = std::move(handler);
}

void FakeTools::script(const std::string &executable, Platform::ToolResult result) {
    script(executable, [result](const std::vector<std::string> &) { return result; });
}

void FakeTools::hold(const std::string &executable) {
    std::lock_guard lock(mutex_);
    held_.insert(executable);
}

int FakeTools::cancelledRuns() const {
    std::lock_guard lock(mutex_);
    return cancelled_;
}

std::vector<FakeTools::Run> FakeTools::runs() const {
    std::lock_guard lock(mutex_);
    return runs_;
}

void FakeTools::clearRuns() {
    std::lock_guard lock(mutex_);
    runs_.clear();
}

} // namespace PlatformFakes
