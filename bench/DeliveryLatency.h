#pragma once

// What the delivery-latency benchmarks share: a session server without the Finder, a destination
// window in a client of its own counting what reaches it, and the median and 99th percentile.
#include "SimDesktop/Client/Client.h"
#include "SimDesktop/Client/ServerProcess.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

namespace DeliveryLatency {

using Clock = std::chrono::steady_clock;

inline SimDesktop::ServerProcess::Options serverOptions() {
    SimDesktop::ServerProcess::Options options;
    options.config = {{"trust", {{"default", true}}}, {"standIns", {{"finder", {{"enabled", false}}}}}};
    return options;
}

// The front window every posted event is aimed at. It exists once `taps` taps are installed, so no
// event is measured before the processes under test are in place.
class Destination {
public:
    Destination(const std::string &socket, std::size_t taps, const std::string &bundleIdentifier)
        : options_(clientOptions(socket)), client_(options_) {
        while (client_.tapList().size() < taps)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        client_.setDeliveryHandler([this](const SimDesktop::DeliveredEvent &) {
            delivered_.fetch_add(1, std::memory_order_release);
            delivered_.notify_one();
        });
        client_.registerApp(bundleIdentifier);
        client_.createWindow({0, 25, 800, 600});
    }

    const SimDesktop::Client::Options &options() const { return options_; }
    std::uint64_t delivered() const { return delivered_.load(std::memory_order_acquire); }
    // Blocks until `expected` events in all have arrived.
    void waitFor(std::uint64_t expected) {
        for (auto seen = delivered(); seen < expected; seen = delivered())
            delivered_.wait(seen, std::memory_order_acquire);
    }

private:
    static SimDesktop::Client::Options clientOptions(const std::string &socket) {
        SimDesktop::Client::Options options;
        options.socketPath = socket;
        options.autoStart = false;
        return options;
    }

    SimDesktop::Client::Options options_;
    std::atomic<std::uint64_t> delivered_{0};
    SimDesktop::Client client_;
};

inline double microsecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

inline void report(benchmark::State &state, std::vector<double> &us) {
    if (us.empty())
        return;
    std::sort(us.begin(), us.end());
    state.counters["median_us"] = us[us.size() / 2];
    state.counters["p99_us"] = us[std::min(us.size() - 1, us.size() * 99 / 100)];
}

inline void killAll(const std::vector<pid_t> &children) {
    for (pid_t pid : children) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
}

} // namespace DeliveryLatency
