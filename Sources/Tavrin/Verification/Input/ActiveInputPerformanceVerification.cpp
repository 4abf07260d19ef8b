/*
 * Measures the processor time spent on touch frames, idling, key routing and scroll smoothing. run
 * stops the trackpad dispatch, feeds synthetic frames to the store on two pages, idles, and then
 * times two loops that do not suspend. The touch and idle periods become a Measurement, the loops
 * a plain average per event or step. All of it is gathered in one Report, which is written as JSON
 * and printed.
 */
#include "Tavrin/Verification/Input/ActiveInputPerformanceVerification.h"

#include "Base/Clock.h"
#include "Base/Files.h"
#include "Base/Json.h"
#include "Base/OutputFolder.h"
#include "LunketCore/DirectionLayer.h"
#include "LunketCore/MappingEngine.h"
#include "Tavrin/BuildIdentifiers.h"
#include "Tavrin/Pointer/ScrollSmoother.h"
#include "Tavrin/Shell/InputModel.h"
#include "Tavrin/Trackpad/Store.h"
#include "Tavrin/Verification/SyntheticTrackpad.h"
#include "Tavrin/Verification/VerificationHarness.h"

#include <cmath>
#include <iostream>
#include <numbers>

namespace Tavrin {

namespace {

// One 120th of a second.
constexpr auto frameInterval = std::chrono::nanoseconds(8'333'333);
// Frames in one full sway, about a second at this interval.
constexpr int swing = 120;
constexpr double sway = 0.02;

// A pause of the frame stream or the idle period that is cut short only shortens the period.
QCoro::Task<> pauseIgnoringInterruption(std::chrono::nanoseconds duration) {
    try {
        co_await VerificationHarness::pause(std::chrono::duration<double>(duration).count());
    } catch (const Base::Cancellation &) {
    }
}

} // namespace

// Derives both rates from the raw times. For 240 frames, 2 s of wall time and 0.12 s of processor
// time it gives 6 percent of one core and 500 microseconds per frame. A zero wall time or frame
// count gives 0 instead of a division by zero.
ActiveInputPerformanceVerification::Measurement
ActiveInputPerformanceVerification::Measurement::of(std::string name, long frames, double wallSeconds,
                                                    double cpuSeconds) {
    return {std::move(name),
            frames,
            wallSeconds,
            cpuSeconds,
            wallSeconds > 0 ? cpuSeconds / wallSeconds * 100 : 0,
            frames != 0 ? cpuSeconds / double(frames) * 1e6 : 0};
}

nlohmann::json ActiveInputPerformanceVerification::Measurement::encoded() const {
    return {{"name", name},
            {"frames", frames},
            {"wallSeconds", wallSeconds},
            {"cpuSeconds", cpuSeconds},
            {"cpuPercentOfOneCore", cpuPercentOfOneCore},
            {"cpuMicrosecondsPerFrame", cpuMicrosecondsPerFrame}};
}

// Reads the derived rates as stored and does not recompute them. at and get throw on a missing key
// or a wrong type.
ActiveInputPerformanceVerification::Measurement
ActiveInputPerformanceVerification::Measurement::decoded(const nlohmann::json &json) {
    return {json.at("name").get<std::string>(),           json.at("frames").get<long>(),
            json.at("wallSeconds").get<double>(),         json.at("cpuSeconds").get<double>(),
            json.at("cpuPercentOfOneCore").get<double>(), json.at("cpuMicrosecondsPerFrame").get<double>()};
}

nlohmann::json ActiveInputPerformanceVerification::Report::encoded() const {
    return {{"touchMapping", touchMapping.encoded()},
            {"touchPreview", touchPreview.encoded()},
            {"idleAfterInput", idleAfterInput.encoded()},
            {"keyboardMicrosecondsPerEvent", keyboardMicrosecondsPerEvent},
            {"scrollMicrosecondsPerFrame", scrollMicrosecondsPerFrame}};
}

ActiveInputPerformanceVerification::Report
ActiveInputPerformanceVerification::Report::decoded(const nlohmann::json &json) {
    return {Measurement::decoded(json.at("touchMapping")), Measurement::decoded(json.at("touchPreview")),
            Measurement::decoded(json.at("idleAfterInput")),
            json.at("keyboardMicrosecondsPerEvent").get<double>(),
            json.at("scrollMicrosecondsPerFrame").get<double>()};
}

// Shifts three touches sideways together, so their spacing of 0.15 stays fixed. At index 30 the
// sine is 1 and they lie at 0.37, 0.52 and 0.67; at index 90 they lie at 0.33, 0.48 and 0.63.
// Index 120 starts the sway again.
std::vector<Trelkit::Touch> ActiveInputPerformanceVerification::frame(int index) {
    const double offset = sway * std::sin(2 * std::numbers::pi * double(index % swing) / swing);
    return {{1, 0.35 + offset, 0.5}, {2, 0.5 + offset, 0.5}, {3, 0.65 + offset, 0.5}};
}

// The page and the name are taken by value because the coroutine outlives the caller's temporaries
// when it suspends. The store is a reference and has to last until the end.
QCoro::Task<ActiveInputPerformanceVerification::Measurement>
ActiveInputPerformanceVerification::measureTouches(Store &store, std::string page, std::string name,
                                                   int frames) {
    // Set before the clocks are read, so the call itself is not part of the measured time.
    store.setPage(std::move(page));
    const double cpuStart = Base::Clock::processCpuSeconds();
    const double wallStart = Base::Clock::uptimeSeconds();
    for (int i = 0; i < frames; ++i) {
        store.dispatch().receive(SyntheticTrackpad::device, frame(i), Base::Clock::uptimeSeconds());
        // The pause comes on top of the time spent in receive, so the actual rate is somewhat
        // below 120 frames a second. It suspends, which lets the main loop work between frames.
        co_await pauseIgnoringInterruption(frameInterval);
    }
    // An empty list lifts the fingers, so no touch is left down for the next measurement. Its cost
    // falls within the measured time, though it is not counted as a frame.
    store.dispatch().receive(SyntheticTrackpad::device, {}, Base::Clock::uptimeSeconds());
    // The clocks are read in the reverse of the starting order, so the processor interval encloses
    // the wall interval.
    const double wallEnd = Base::Clock::uptimeSeconds();
    const double cpuEnd = Base::Clock::processCpuSeconds();
    co_return Measurement::of(std::move(name), frames, wallEnd - wallStart, cpuEnd - cpuStart);
}

// Passes zero frames, which makes the cost per frame 0; only the share of a core is meaningful
// here.
QCoro::Task<ActiveInputPerformanceVerification::Measurement>
ActiveInputPerformanceVerification::measureIdle(std::string name, double seconds) {
    const double cpuStart = Base::Clock::processCpuSeconds();
    const double wallStart = Base::Clock::uptimeSeconds();
    co_await pauseIgnoringInterruption(std::chrono::nanoseconds(std::llround(seconds * 1e9)));
    const double wallEnd = Base::Clock::uptimeSeconds();
    const double cpuEnd = Base::Clock::processCpuSeconds();
    co_return Measurement::of(std::move(name), 0, wallEnd - wallStart, cpuEnd - cpuStart);
}

// Each pass routes a press and its release, hence the division by twice the pair count: 0.02 s for
// 10,000 pairs would be 1 microsecond per event. The loop does not suspend, so nothing else on
// this thread is counted.
double ActiveInputPerformanceVerification::measureKeyboard() {
    LunketCore::MappingEngine engine(keyDoublePressInterval);
    engine.setRules(LunketCore::DirectionLayer::rules());
    const LunketCore::Shortcut controlH(4, 0x40000, "H");
    const std::string_view fixture = BuildIdentifiers::actionFixture;
    const double start = Base::Clock::processCpuSeconds();
    for (long i = 0; i < keyPairs; ++i) {
        static_cast<void>(engine.route(controlH, true, false, fixture, false, Base::Clock::uptimeSeconds()));
        static_cast<void>(engine.route(controlH, false, false, fixture, false, Base::Clock::uptimeSeconds()));
    }
    const double end = Base::Clock::processCpuSeconds();
    return (end - start) / double(2 * keyPairs) * 1e6;
}

double ActiveInputPerformanceVerification::measureScroll() {
    ScrollSmoother smoother;
    const double start = Base::Clock::processCpuSeconds();
    for (long i = 0; i < scrollSteps; ++i) {
        // Feeds new movement on step 0 and then at a fixed spacing; the steps between only advance
        // the smoother.
        if (i % scrollDeltaEvery == 0)
            smoother.add(3, 36);
        static_cast<void>(smoother.next(scrollSmoothing));
    }
    const double end = Base::Clock::processCpuSeconds();
    return (end - start) / double(scrollSteps) * 1e6;
}

QCoro::Task<> ActiveInputPerformanceVerification::run(InputModel &input, std::string outputDirectory) {
    auto &store = input.trackpad();
    // Comes before the first measurement, so live trackpad input does not mix with the synthetic
    // frames.
    input.trackpadDispatch().stop();
    Report report;
    report.touchMapping = co_await measureTouches(store, Store::mappingsPage, "touch mapping", touchFrames);
    report.touchPreview =
        co_await measureTouches(store, Store::recognitionPage, "touch preview", touchFrames);
    // Leaves the recognition page, so the idle period is measured on the mappings page.
    store.setPage(Store::mappingsPage);
    report.idleAfterInput = co_await measureIdle("idle after input", idleSeconds);
    report.keyboardMicrosecondsPerEvent = measureKeyboard();
    report.scrollMicrosecondsPerFrame = measureScroll();
    // File work starts only after the last measurement and so adds to none of them.
    Base::Files::createDirectories(outputDirectory);
    const auto path = outputDirectory + "/" + reportFile;
    const auto text = Base::Json::write(report.encoded());
    Base::Files::writeAtomically(path, text);
    std::cout << "PERFORMANCE VERIFY: " << text << '\n'
              << "PERFORMANCE EVIDENCE: " << Base::OutputFolder::shownText(path) << '\n'
              << std::flush;
}

} // namespace Tavrin
