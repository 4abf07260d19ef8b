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
#include <functional>
#include <mutex>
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
// event is measured before the processes under test are in place. Each arrival is stamped on the
// monotonic clock as it is read; one that `wanted` refuses (a key the measured path should have
// changed, say) marks the run as measuring something else.
class Destination {
public:
    using Wanted = std::function<bool(const SimDesktop::DeliveredEvent &)>;

    Destination(const std::string &socket, std::size_t taps, const std::string &bundleIdentifier,
                Wanted wanted = nullptr)
        : options_(clientOptions(socket)), wanted_(std::move(wanted)), client_(options_) {
        while (client_.tapList().size() < taps)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        client_.setDeliveryHandler([this](const SimDesktop::DeliveredEvent &delivery) {
            const auto at = Clock::now();
            {
                std::lock_guard lock(mutex_);
                arrivals_.push_back(at);
            }
            if (wanted_ && !wanted_(delivery))
                unwanted_.fetch_add(1, std::memory_order_relaxed);
            delivered_.fetch_add(1, std::memory_order_release);
            delivered_.notify_one();
        });
        client_.registerApp(bundleIdentifier);
        client_.createWindow({0, 25, 800, 600});
    }

    const SimDesktop::Client::Options &options() const { return options_; }
    std::uint64_t delivered() const { return delivered_.load(std::memory_order_acquire); }
    // Blocks until `expected` events in all have arrived; false when any of them was unwanted.
    bool waitFor(std::uint64_t expected) {
        for (auto seen = delivered(); seen < expected; seen = delivered())
            delivered_.wait(seen, std::memory_order_acquire);
        return unwanted_.load(std::memory_order_relaxed) == 0;
    }
    // When the event with this number (from 1) arrived.
    Clock::time_point arrival(std::uint64_t number) {
        std::lock_guard lock(mutex_);
        return arrivals_.at(number - 1);
    }

private:
    static SimDesktop::Client::Options clientOptions(const std::string &socket) {
        SimDesktop::Client::Options options;
        options.socketPath = socket;
        options.autoStart = false;
        return options;
    }

    SimDesktop::Client::Options options_;
    Wanted wanted_;
    std::atomic<std::uint64_t> delivered_{0};
    std::atomic<std::uint64_t> unwanted_{0};
    std::mutex mutex_;
    std::vector<Clock::time_point> arrivals_;
    SimDesktop::Client client_;
};

inline double microsecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

struct Figures {
    double median = 0;
    double p99 = 0;
};

inline Figures report(benchmark::State &state, std::vector<double> &us) {
    if (us.empty())
        return {};
    std::sort(us.begin(), us.end());
    const Figures figures{us[us.size() / 2], us[std::min(us.size() - 1, us.size() * 99 / 100)]};
    state.counters["median_us"] = figures.median;
    state.counters["p99_us"] = figures.p99;
    return figures;
}

inline void killAll(const std::vector<pid_t> &children) {
    for (pid_t pid : children) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
}

} // namespace DeliveryLatency
