// Mouse-gesture resolution runs inside the event callback on the main thread, at every button
// release (resolve) and every qualifying press (hasRules); validation runs on every save.

#include "Sorvik/MouseGestureConfiguration.h"
#include "Sorvik/MousePathRecognizer.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

using namespace Sorvik;

namespace {

std::vector<MousePoint> polyline(const std::vector<MousePoint> &corners, double spacing) {
    std::vector<MousePoint> points{corners.front()};
    for (std::size_t i = 1; i < corners.size(); ++i) {
        const MousePoint a = corners[i - 1], b = corners[i];
        const int steps = std::max(1, static_cast<int>(std::ceil(a.distanceTo(b) / spacing)));
        for (int k = 1; k <= steps; ++k)
            points.push_back({a.x + (b.x - a.x) * k / steps, a.y + (b.y - a.y) * k / steps});
    }
    return points;
}

// Distinct recorded shapes: random three-leg strokes, each kept only when it is not the same shape
// as one already kept, so that the configuration stays valid.
std::vector<MouseStroke> distinctShapes(std::size_t count) {
    std::mt19937 random(7);
    std::uniform_real_distribution<double> coordinate(0, 400);
    std::vector<MouseStroke> shapes;
    while (shapes.size() < count) {
        std::vector<MousePoint> corners;
        for (int i = 0; i < 4; ++i)
            corners.push_back({coordinate(random), coordinate(random)});
        const auto stroke = MouseStroke::make(polyline(corners, 4), 28);
        if (!stroke)
            continue;
        bool known = false;
        for (const auto &shape : shapes)
            if (shape.distanceIfWithin(*stroke, MouseGestureRule::sameShapeDistance)) {
                known = true;
                break;
            }
        if (!known)
            shapes.push_back(*stroke);
    }
    return shapes;
}

MouseGestureRule recordedRule(std::size_t index, MouseStroke stroke, std::string scope = "*") {
    MouseGestureRule rule("录制 " + std::to_string(index), MousePattern::down, Domvel::Action::back);
    rule.recordedStroke = std::move(stroke);
    rule.bundleID = std::move(scope);
    rule.enabled = true;
    return rule;
}

// A hand-drawn rightward stroke of the tap's 1024-point cap: a long line with a slight wobble.
std::vector<MousePoint> drawnStroke() {
    std::vector<MousePoint> points;
    for (int i = 0; i < 1024; ++i)
        points.push_back({100 + i * 0.5, 300 + 3 * std::sin(i * 0.05)});
    return points;
}

// 200 recorded rules plus one rule for each of the sixteen patterns, all in one scope.
MouseGestureConfiguration configurationWith(std::vector<MouseStroke> recordings) {
    MouseGestureConfiguration configuration;
    configuration.enabled = true;
    for (std::size_t i = 0; i < recordings.size(); ++i)
        configuration.rules.push_back(recordedRule(i, recordings[i]));
    for (const auto pattern : MousePattern::allCases()) {
        MouseGestureRule rule(std::string(pattern.title()), pattern, Domvel::Action::back);
        rule.enabled = true;
        configuration.rules.push_back(rule);
    }
    return configuration;
}

void ResolveAgainst200Recordings(benchmark::State &state) {
    const auto configuration = configurationWith(distinctShapes(200));
    const auto points = drawnStroke();
    for (auto _ : state)
        benchmark::DoNotOptimize(configuration.resolve("*", MouseGestureButton::right, points, 0));
}
BENCHMARK(ResolveAgainst200Recordings)->Unit(benchmark::kMicrosecond);

// The worst case for the distance loop: every recording is near the drawn stroke, so no
// comparison can stop early.
void ResolveAgainst200NearRecordings(benchmark::State &state) {
    const auto points = drawnStroke();
    const auto drawn = *MouseStroke::make(points, 28);
    std::vector<MouseStroke> near;
    for (std::size_t i = 0; i < 200; ++i) {
        auto copy = drawn.points();
        for (auto &p : copy)
            p.y = std::min(1.0, p.y + 0.0005 * static_cast<double>(i));
        near.emplace_back(copy);
    }
    const auto configuration = configurationWith(near);
    for (auto _ : state)
        benchmark::DoNotOptimize(configuration.resolve("*", MouseGestureButton::right, points, 0));
}
BENCHMARK(ResolveAgainst200NearRecordings)->Unit(benchmark::kMicrosecond);

// A press in an application whose 100 disabled recordings hide all 100 global ones: every global
// rule is compared with the application rules before the answer is known.
void HasRulesWithEveryGlobalRuleHidden(benchmark::State &state) {
    const auto shapes = distinctShapes(100);
    MouseGestureConfiguration configuration;
    for (std::size_t i = 0; i < shapes.size(); ++i) {
        auto own = recordedRule(i, shapes[i], "com.example.app");
        own.enabled = false;
        configuration.rules.push_back(own);
    }
    for (std::size_t i = 0; i < shapes.size(); ++i)
        configuration.rules.push_back(recordedRule(i, shapes[shapes.size() - 1 - i]));
    for (auto _ : state)
        benchmark::DoNotOptimize(configuration.hasRules("com.example.app", MouseGestureButton::right, 0));
}
BENCHMARK(HasRulesWithEveryGlobalRuleHidden)->Unit(benchmark::kMicrosecond);

// The simplifier's worst case: a tightening spiral of the most points, which splits off one point
// per step.
void RecognizeSpiralOf2048Points(benchmark::State &state) {
    std::vector<MousePoint> spiral;
    for (int i = 0; i < 2048; ++i) {
        const double angle = i * 0.05;
        const double radius = 400.0 * (2048 - i) / 2048;
        spiral.push_back({radius * std::cos(angle), radius * std::sin(angle)});
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(MousePathRecognizer::recognize(spiral, 28));
}
BENCHMARK(RecognizeSpiralOf2048Points)->Unit(benchmark::kMicrosecond);

// Saving checks every pair of rules in a scope for the same trigger.
void ValidateRecordingsInOneScope(benchmark::State &state) {
    MouseGestureConfiguration configuration;
    const auto shapes = distinctShapes(static_cast<std::size_t>(state.range(0)));
    for (std::size_t i = 0; i < shapes.size(); ++i)
        configuration.rules.push_back(recordedRule(i, shapes[i]));
    configuration.validate(); // the benchmark measures a passing check
    for (auto _ : state)
        configuration.validate();
}
BENCHMARK(ValidateRecordingsInOneScope)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);

} // namespace
