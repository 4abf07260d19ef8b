#pragma once

// A measured operation and its floor timed in turns within one benchmark loop, so that whatever
// else the machine does at the time falls on both alike, and their ratio is the figure to read.
// Counters: "measured_ms" and "floor_ms" (medians of wall time), "ratio" (median over median),
// "fastest_ratio" (fastest over fastest, the least disturbed pair) and "cpu_ratio" (the process's
// processor time of each side over all turns, which other programs on the machine do not inflate).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <vector>

class PairedTimes {
public:
    // Runs `operation` and returns its wall time in seconds, adding its processor time to `cpu`.
    template <typename Operation> static double time(Operation &&operation, double &cpu) {
        const double cpuStart = processSeconds();
        const auto start = std::chrono::steady_clock::now();
        operation();
        const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
        cpu += processSeconds() - cpuStart;
        return wall.count();
    }

    template <typename Measured, typename Floor> void turn(Measured &&measured, Floor &&floor) {
        measured_.push_back(time(measured, measuredCpu_));
        floor_.push_back(time(floor, floorCpu_));
    }

    // The measured side's time is the benchmark's own (register with UseManualTime).
    double lastMeasured() const { return measured_.back(); }

    void report(benchmark::State &state) {
        if (measured_.empty())
            return;
        const double measured = median(measured_), floor = median(floor_);
        state.counters["measured_ms"] = measured * 1e3;
        state.counters["floor_ms"] = floor * 1e3;
        state.counters["ratio"] = measured / floor;
        state.counters["fastest_ratio"] = *std::min_element(measured_.begin(), measured_.end()) /
                                          *std::min_element(floor_.begin(), floor_.end());
        state.counters["cpu_ratio"] = floorCpu_ > 0 ? measuredCpu_ / floorCpu_ : 0;
    }

private:
    static double processSeconds() {
        timespec now{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
        return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
    }

    static double median(std::vector<double> values) {
        std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
        return values[values.size() / 2];
    }

    std::vector<double> measured_, floor_;
    double measuredCpu_ = 0, floorCpu_ = 0;
};
