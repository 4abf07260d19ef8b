/*
 * Waits on one epoll set and hands back tokens, which takeSignal() and takeProcess() recognise
 * when they are their own. start() must come before any watch, since it makes the epoll
 * descriptor. Timers and process watches each live in two tables: timers_ holds what is still to
 * run while timerQueue_ orders it by time, and pidFds_ and pidFdOf_ map a pidfd and its pid both
 * ways.
 */
#include "SimDesktop/Server/Loop/Loop.h"

#include "SimDesktop/Protocol/ChildProcess.h"

#include <csignal>
#include <sys/signalfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace SimDesktop {

namespace {

constexpr std::uint64_t SignalToken = 3;
// A process's token is this base plus its pid, so pid 1234 gives 2^40 + 1234; the owner's own
// tokens must stay below the base.
constexpr std::uint64_t PidTokenBase = std::uint64_t{1} << 40;

} // namespace

Loop::~Loop() {
    for (auto &[fd, pid] : pidFds_)
        ::close(fd);
    for (int fd : {signalFd_, epoll_})
        if (fd >= 0)
            ::close(fd);
}

void Loop::start() {
    ::signal(SIGPIPE, SIG_IGN);
    // The signals must be blocked, or their default action would end the process before the
    // signalfd could report them.
    sigset_t mask;
    sigemptyset(&mask);
    sigaddset(&mask, SIGTERM);
    sigaddset(&mask, SIGINT);
    sigaddset(&mask, SIGHUP);
    ::sigprocmask(SIG_BLOCK, &mask, nullptr);
    signalFd_ = ::signalfd(-1, &mask, SFD_CLOEXEC | SFD_NONBLOCK);
    epoll_ = ::epoll_create1(EPOLL_CLOEXEC);
    watch(signalFd_, SignalToken);
}

void Loop::watch(int fd, std::uint64_t token) {
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.u64 = token;
    ::epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &ev);
}

void Loop::watchOutput(int fd, std::uint64_t token, bool output) {
    epoll_event ev{};
    ev.events = output ? EPOLLIN | EPOLLOUT : EPOLLIN;
    ev.data.u64 = token;
    ::epoll_ctl(epoll_, EPOLL_CTL_MOD, fd, &ev);
}

void Loop::unwatch(int fd) {
    ::epoll_ctl(epoll_, EPOLL_CTL_DEL, fd, nullptr);
}

int Loop::wait(epoll_event *events, int count, int timeoutMs) {
    return ::epoll_wait(epoll_, events, count, timeoutMs);
}

bool Loop::takeSignal(std::uint64_t token) {
    if (token != SignalToken)
        return false;
    signalfd_siginfo info{};
    // The descriptor does not block, so the reading ends once no signal is pending.
    while (::read(signalFd_, &info, sizeof info) == sizeof info)
        stopping_ = true;
    return true;
}

// ---- timers ----

Loop::TimerId Loop::after(std::chrono::milliseconds delay, std::function<void()> action) {
    TimerId id = nextTimer_++;
    auto when = Clock::now() + delay;
    timers_[id] = {when, std::move(action)};
    timerQueue_.emplace(when, id);
    return id;
}

void Loop::cancel(TimerId id) {
    // Only the action goes; the entry left in timerQueue_ is skipped by runDueTimers() and
    // nextTimer().
    timers_.erase(id);
}

void Loop::runDueTimers() {
    auto now = Clock::now();
    while (!timerQueue_.empty() && timerQueue_.begin()->first <= now) {
        TimerId id = timerQueue_.begin()->second;
        timerQueue_.erase(timerQueue_.begin());
        auto it = timers_.find(id);
        if (it == timers_.end())
            continue;
        // Taken out of the table before it runs, so the action may itself add or cancel timers.
        auto action = std::move(it->second.second);
        timers_.erase(it);
        action();
    }
}

std::optional<Loop::Clock::time_point> Loop::nextTimer() const {
    for (const auto &[when, id] : timerQueue_)
        if (timers_.count(id))
            return when;
    return std::nullopt;
}

// ---- processes ----

void Loop::watchPid(pid_t pid, bool launchedByUs) {
    // Noted before the early return, because a child may have registered, and so be watched,
    // before its launch is recorded.
    if (launchedByUs)
        children_.insert(pid);
    if (pidFdOf_.count(pid))
        return;
    int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (fd < 0)
        return;
    pidFds_[fd] = pid;
    pidFdOf_[pid] = fd;
    watch(fd, PidTokenBase + static_cast<std::uint64_t>(pid));
}

void Loop::unwatchPid(pid_t pid) {
    if (children_.count(pid))
        return;
    forgetPid(pid);
}

void Loop::forgetPid(pid_t pid) {
    auto it = pidFdOf_.find(pid);
    if (it == pidFdOf_.end())
        return;
    unwatch(it->second);
    ::close(it->second);
    pidFds_.erase(it->second);
    pidFdOf_.erase(it);
}

bool Loop::takeProcess(std::uint64_t token, const std::function<void(pid_t)> &ended) {
    if (token < PidTokenBase)
        return false;
    pid_t pid = static_cast<pid_t>(token - PidTokenBase);
    // Already forgotten, perhaps earlier in the same batch of events: the token is still ours, but
    // nothing is reported.
    if (!pidFdOf_.count(pid))
        return true;
    forgetPid(pid);
    // Only our own children are reaped; never waitpid(-1).
    if (children_.erase(pid))
        ::waitpid(pid, nullptr, WNOHANG);
    if (ended)
        ended(pid);
    return true;
}

bool Loop::childrenRunning() const {
    for (pid_t pid : children_)
        if (pidFdOf_.count(pid))
            return true;
    return false;
}

void Loop::killChildren() {
    for (pid_t pid : children_) {
        if (childRuns(pid))
            ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
}

} // namespace SimDesktop
