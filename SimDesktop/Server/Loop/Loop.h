#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sys/epoll.h>
#include <sys/types.h>

namespace SimDesktop {

// The server's one thread: epoll over the descriptors registered with it, a queue of timers that
// sets epoll_wait's time-out, the signals that end the session, and one pidfd per watched process.
// It knows nothing of clients or of the session: the owner turns each woken token into work.
class Loop {
public:
    using Clock = std::chrono::steady_clock;
    using TimerId = std::uint64_t;

    Loop() = default;
    ~Loop();
    Loop(const Loop &) = delete;
    Loop &operator=(const Loop &) = delete;

    // Ignores SIGPIPE, takes SIGTERM/SIGINT/SIGHUP as a signalfd, and opens the epoll set.
    void start();
    void stop() { stopping_ = true; }
    bool stopping() const { return stopping_; }

    // `token` comes back from wait(); the tokens of the signals and of processes are the loop's own.
    void watch(int fd, std::uint64_t token);
    void watchOutput(int fd, std::uint64_t token, bool output);
    void unwatch(int fd);
    int wait(epoll_event *events, int count, int timeoutMs);
    // True when `token` was the signals': they are read and the loop stops.
    bool takeSignal(std::uint64_t token);

    TimerId after(std::chrono::milliseconds delay, std::function<void()> action);
    void cancel(TimerId id);
    void runDueTimers();
    std::optional<Clock::time_point> nextTimer() const;

    void watchPid(pid_t pid, bool launchedByUs);
    // Our own child stays watched until it is reaped.
    void unwatchPid(pid_t pid);
    // True when `token` was a process's: a watched one that ended is dropped, reaped when it is
    // our child, and handed to `ended`.
    bool takeProcess(std::uint64_t token, const std::function<void(pid_t)> &ended);
    bool childrenRunning() const;
    // Only the processes this server started: one that registered on its own is left alone.
    void killChildren();

private:
    void forgetPid(pid_t pid);

    int epoll_ = -1;
    int signalFd_ = -1;
    bool stopping_ = false;
    std::map<int, pid_t> pidFds_; // pidfd -> pid
    std::map<pid_t, int> pidFdOf_;
    std::set<pid_t> children_; // started by this server: reaped and, at the end, killed
    std::multimap<Clock::time_point, TimerId> timerQueue_;
    std::map<TimerId, std::pair<Clock::time_point, std::function<void()>>> timers_;
    TimerId nextTimer_ = 1;
};

} // namespace SimDesktop
