#pragma once

#ifndef FUSE_USE_VERSION
#define FUSE_USE_VERSION FUSE_MAKE_VERSION(3, 12)
#endif
#include <fuse_lowlevel.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

// Answers that wait: each runs on one thread once its time has come. One that never answers is
// dropped here, and its request stays pending in the kernel until the connection is aborted or its
// process is killed.
//
// A request held for a process being killed is let go (EINTR), as the client of a network share lets
// a killed process go (NFS and SMB wait killably): without this the process stays until the share
// answers, since the kernel waits for the answer to a request its server has read whatever signals
// come. The kernel interrupts the request at the thread's first signal, which may come before it is
// killed (a signal the program handles); so an interrupted request is watched until its thread is
// killed or the request answered. Any other signal leaves it held.
class Later {
public:
    using Delay = std::chrono::milliseconds;
    static constexpr Delay never{-1};

    Later();
    // `answer` replies to `req` after `delay` (at once for none, never for `never`).
    void after(fuse_req_t req, Delay delay, std::function<void()> answer);

private:
    void run();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::multimap<std::chrono::steady_clock::time_point, std::function<void()>> due_;
    std::thread thread_;
};
