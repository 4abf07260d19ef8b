// The configuration document near its 5 000 000-byte cap: the background re-read decodes and
// validates it, every save validates, compares and encodes it on the main thread. Each figure is
// set against a bare nlohmann parse of the same bytes.

#include "Quenlar/ConfigurationDocument.h"
#include "Quenlar/ConfigurationSchema.h"

#include "PairedTimes.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <sys/resource.h>
#include <vector>

using LunketCore::AppScope;
using LunketCore::MappingRule;
using LunketCore::Shortcut;
using Quenlar::ConfigurationDocument;

namespace {

constexpr std::uint64_t modifierBit = 0x20000;

void reportPeakMemory(benchmark::State &state) {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peakRSS_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

std::string scopeID(std::size_t i) {
    return "com.example.application" + std::to_string(i);
}

// Keyboard rules spread over 200 application scopes plus the global one, each a distinct key in
// its scope, and trackpad mappings over the same applications: about 4.9 MB.
ConfigurationDocument manyKeyboardRules() {
    ConfigurationDocument document;
    constexpr std::size_t scopes = 200;
    for (std::size_t i = 0; i < scopes; ++i) {
        document.keyboard.apps.push_back(
            {scopeID(i), "应用 " + std::to_string(i), "/Applications/App" + std::to_string(i) + ".app"});
        document.trackpad.apps.push_back({scopeID(i), "应用 " + std::to_string(i)});
    }
    std::size_t n = 0;
    while (document.encoded().size() < 4'700'000) {
        for (std::size_t k = 0; k < 200; ++k, ++n) {
            const auto scope = n % (scopes + 1);
            const auto combination = n / (scopes + 1);
            const auto keyCode = static_cast<std::uint16_t>(combination % 100);
            const auto modifiers = (1 + combination / 100 % 15) * modifierBit;
            MappingRule rule(Base::Uuid::random(), "规则 " + std::to_string(n),
                             scope == scopes ? std::nullopt : std::optional(scopeID(scope)),
                             Shortcut(keyCode, modifiers, "K"),
                             Shortcut(static_cast<std::uint16_t>(keyCode + 1), modifiers, "L"), n % 3 != 0,
                             "按下后发送下一个键，用于测量配置文件的读写。");
            document.keyboard.rules.push_back(std::move(rule));
        }
        for (std::size_t k = 0; k < 4; ++k) {
            const auto i = document.trackpad.mappings.size();
            Trelkit::Mapping mapping(scopeID(i % scopes),
                                     {static_cast<std::int64_t>(3 + i / scopes % 3), Trelkit::Motion::left},
                                     Domvel::Action::back);
            mapping.modifiers = (i / scopes / 3 % 16) * modifierBit;
            document.trackpad.mappings.push_back(std::move(mapping));
        }
    }
    return document;
}

std::vector<Sorvik::MousePoint> polyline(std::mt19937 &random) {
    std::uniform_real_distribution<double> coordinate(0, 400);
    std::vector<Sorvik::MousePoint> points;
    Sorvik::MousePoint a{coordinate(random), coordinate(random)};
    points.push_back(a);
    for (int leg = 0; leg < 3; ++leg) {
        const Sorvik::MousePoint b{coordinate(random), coordinate(random)};
        for (int k = 1; k <= 40; ++k)
            points.push_back({a.x + (b.x - a.x) * k / 40, a.y + (b.y - a.y) * k / 40});
        a = b;
    }
    return points;
}

// Recorded mouse gestures, all in one scope with one button and no modifiers, so that every pair
// is compared by shape: the costly case of the mouse-gesture section's check. The program's own
// layout fits about 700 under the cap; a file written without white space about three times as many.
ConfigurationDocument manyRecordedGestures(bool compact) {
    ConfigurationDocument document;
    document.mouseGestures.rules.clear();
    std::mt19937 random(11);
    const auto size = [&] {
        return compact ? Base::Json::write(document.toJson(), {.compact = true}).size()
                       : document.encoded().size();
    };
    while (document.mouseGestures.rules.size() % 10 != 0 || size() < 4'800'000) {
        const auto stroke = Sorvik::MouseStroke::make(polyline(random), 28);
        if (!stroke)
            continue;
        Sorvik::MouseGestureRule rule("轨迹 " + std::to_string(document.mouseGestures.rules.size()),
                                      Sorvik::MousePattern::right, Domvel::Action::back);
        rule.recordedStroke = *stroke;
        const bool distinct =
            std::none_of(document.mouseGestures.rules.begin(), document.mouseGestures.rules.end(),
                         [&](const auto &other) { return other.sameTrigger(rule); });
        if (distinct)
            document.mouseGestures.rules.push_back(std::move(rule));
    }
    return document;
}

const std::string &keyboardBytes() {
    static const std::string bytes = manyKeyboardRules().encoded();
    return bytes;
}

const std::string &gestureBytes() {
    static const std::string bytes = manyRecordedGestures(false).encoded();
    return bytes;
}

const std::string &compactGestureBytes() {
    static const std::string bytes =
        Base::Json::write(manyRecordedGestures(true).toJson(), {.compact = true});
    return bytes;
}

// 0: keyboard rules, 1: recorded gestures as the program writes them, 2: the same without white space.
const std::string &bytesFor(const benchmark::State &state) {
    switch (state.range(0)) {
    case 0:
        return keyboardBytes();
    case 1:
        return gestureBytes();
    default:
        return compactGestureBytes();
    }
}

void describe(benchmark::State &state) {
    const auto &bytes = bytesFor(state);
    const auto document = ConfigurationDocument::decode(bytes);
    state.SetLabel(state.range(0) == 0
                       ? std::to_string(document.keyboard.rules.size()) + " keyboard rules"
                       : std::to_string(document.mouseGestures.rules.size()) + " recorded gestures");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
    reportPeakMemory(state);
}

void BM_BareParse(benchmark::State &state) {
    const auto &bytes = bytesFor(state);
    for (auto _ : state)
        benchmark::DoNotOptimize(nlohmann::json::parse(bytes));
    describe(state);
}

// Timed in turns with a bare parse of the same bytes, the floor of its "ratio" (goal: at most 2).
void BM_DecodeValidateEncode(benchmark::State &state) {
    const auto &bytes = bytesFor(state);
    PairedTimes times;
    for (auto _ : state) {
        times.turn([&] { benchmark::DoNotOptimize(ConfigurationDocument::decode(bytes).encoded()); },
                   [&] { benchmark::DoNotOptimize(nlohmann::json::parse(bytes)); });
        state.SetIterationTime(times.lastMeasured());
    }
    times.report(state);
    describe(state);
}

void BM_Decode(benchmark::State &state) {
    const auto &bytes = bytesFor(state);
    for (auto _ : state)
        benchmark::DoNotOptimize(ConfigurationDocument::decode(bytes));
    describe(state);
}

void BM_Validate(benchmark::State &state) {
    const auto document = ConfigurationDocument::decode(bytesFor(state));
    for (auto _ : state)
        document.validate();
    describe(state);
}

void BM_Encode(benchmark::State &state) {
    const auto document = ConfigurationDocument::decode(bytesFor(state));
    for (auto _ : state)
        benchmark::DoNotOptimize(document.encoded());
    describe(state);
}

// The same bytes through the document's JSON value, as they were written before the sections
// wrote them themselves: what building and freeing that value costs.
void BM_EncodeThroughTheValue(benchmark::State &state) {
    const auto document = ConfigurationDocument::decode(bytesFor(state));
    for (auto _ : state) {
        document.validate();
        benchmark::DoNotOptimize(Base::Json::write(document.toJson()));
    }
    describe(state);
}

// The storage compares the document to be saved with the last good one on every save.
void BM_Equality(benchmark::State &state) {
    const auto document = ConfigurationDocument::decode(bytesFor(state));
    const auto copy = ConfigurationDocument::decode(bytesFor(state));
    for (auto _ : state)
        benchmark::DoNotOptimize(document == copy);
    describe(state);
}

// Every accepted configuration rebuilds the schema and compares it with the installed file.
void BM_SchemaInstallUnchanged(benchmark::State &state) {
    const auto folder = std::filesystem::temp_directory_path() / "tavrin-schema-bench";
    std::filesystem::create_directories(folder);
    Quenlar::ConfigurationSchema::install(folder);
    for (auto _ : state)
        Quenlar::ConfigurationSchema::install(folder);
    std::filesystem::remove_all(folder);
}

// Hostile files at the cap: one huge string under an unknown key, and a run of brackets.
void BM_HugeString(benchmark::State &state) {
    auto bytes = ConfigurationDocument().encoded();
    bytes.insert(1, "\"junk\": \"" + std::string(ConfigurationDocument::sizeCap - bytes.size() - 20, 'x') +
                        "\",");
    for (auto _ : state)
        benchmark::DoNotOptimize(ConfigurationDocument::decode(bytes));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
    reportPeakMemory(state);
}

void BM_NestedBrackets(benchmark::State &state) {
    const std::string bytes(ConfigurationDocument::sizeCap, '[');
    for (auto _ : state) {
        try {
            ConfigurationDocument::decode(bytes);
        } catch (const Base::Error &error) {
            benchmark::DoNotOptimize(error.description());
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
    reportPeakMemory(state);
}

// Other builds share the machine; the fastest repetition is the least disturbed one.
double fastest(const std::vector<double> &values) {
    return *std::min_element(values.begin(), values.end());
}

} // namespace

BENCHMARK(BM_BareParse)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", fastest);
// A compact file near the cap would be over it pretty-printed, so it cannot be written back (2 is left out).
BENCHMARK(BM_DecodeValidateEncode)
    ->DenseRange(0, 1)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->ComputeStatistics("min", fastest);
BENCHMARK(BM_Decode)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", fastest);
BENCHMARK(BM_Validate)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", fastest);
BENCHMARK(BM_Encode)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", fastest);
BENCHMARK(BM_EncodeThroughTheValue)
    ->DenseRange(0, 1)
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", fastest);
BENCHMARK(BM_Equality)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", fastest);
BENCHMARK(BM_SchemaInstallUnchanged)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", fastest);
BENCHMARK(BM_HugeString)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", fastest);
BENCHMARK(BM_NestedBrackets)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", fastest);
