#pragma once

#include "Trelkit/Touch.h"

#include <nlohmann/json.hpp>

#include <QCoro/QCoroTask>

#include <string>
#include <vector>

namespace Tavrin {

class InputModel;
class Store;

// `--verify --verify-performance`: how much processor time the running program spends while
// trackpad contacts stream in, while it sits idle afterwards, per key event routed through the rule
// engine and per step of wheel smoothing. A measurement, not a test: no figure is compared with a
// limit, and it passes whenever its report was written. Processor time is the whole process's
// (every thread, rendering included), so the counts and the frame rate are fixed for reports of
// different builds to compare.
//
// Main thread only; the frame streams pause between frames so the window keeps rendering, the
// keyboard and scroll loops run without pausing.
class ActiveInputPerformanceVerification {
public:
    static constexpr const char *reportFile = "active-input-performance.json";
    static constexpr int touchFrames = 600;
    static constexpr double idleSeconds = 3;
    static constexpr long keyPairs = 100'000;
    static constexpr long scrollSteps = 1'000'000;
    static constexpr long scrollDeltaEvery = 24;
    static constexpr double scrollSmoothing = 0.75;
    static constexpr double keyDoublePressInterval = 0.3;

    struct Measurement {
        std::string name;
        long frames = 0;
        double wallSeconds = 0;
        double cpuSeconds = 0;
        double cpuPercentOfOneCore = 0;
        double cpuMicrosecondsPerFrame = 0;

        static Measurement of(std::string name, long frames, double wallSeconds, double cpuSeconds);
        nlohmann::json encoded() const;
        static Measurement decoded(const nlohmann::json &json);
    };

    struct Report {
        Measurement touchMapping;
        Measurement touchPreview;
        Measurement idleAfterInput;
        double keyboardMicrosecondsPerEvent = 0;
        double scrollMicrosecondsPerFrame = 0;

        nlohmann::json encoded() const;
        static Report decoded(const nlohmann::json &json);
    };

    // Measures, writes the report into `outputDirectory` (made with its parents) and prints it.
    static QCoro::Task<> run(InputModel &input, std::string outputDirectory);

    static QCoro::Task<Measurement> measureTouches(Store &store, std::string page, std::string name,
                                                   int frames);
    static QCoro::Task<Measurement> measureIdle(std::string name, double seconds);
    // Processor microseconds per routed key event (a key-down and a key-up per pair).
    static double measureKeyboard();
    // Processor microseconds per smoothing step.
    static double measureScroll();

    // Frame `index` of a stream: three contacts swaying sideways by at most 0.02, one full swing
    // every 120 frames.
    static std::vector<Trelkit::Touch> frame(int index);
};

} // namespace Tavrin
