// Cost of the keyboard rule engine per key event, and of checking and loading rule lists.
//
// "per_event" counters are seconds per routed event (a press and its release are two events).

#include "LunketCore/MappingEngine.h"
#include "Base/Json.h"
#include "LunketCore/Configuration.h"
#include "LunketCore/DirectionLayer.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

using namespace LunketCore;

namespace {

constexpr int scopeCount = 50;
const std::string fixtureApp = "com.example.fixture";

std::string scopeID(int scope) {
    return "com.example.app" + std::to_string(scope);
}

// `count` valid rules: every 51st is global, the others spread over 50 application scopes, one in
// ten a double press. Within a scope each rule has its own source.
Configuration generated(int count) {
    static const std::uint64_t modifierSets[] = {0x40000,  0x80000,  0x100000, 0x60000,  0xA0000,
                                                 0x120000, 0xC0000,  0x140000, 0x180000, 0xE0000,
                                                 0x160000, 0x1A0000, 0x1C0000, 0x1E0000, 0x20000};
    Configuration configuration;
    for (int scope = 1; scope <= scopeCount; ++scope)
        configuration.apps.push_back({scopeID(scope), "App " + std::to_string(scope), "/Applications/A.app"});
    for (int i = 0; i < count; ++i) {
        const int scope = i % (scopeCount + 1);
        const int k = i / (scopeCount + 1);
        const auto keyCode = static_cast<std::uint16_t>(k % 100);
        const auto modifiers = modifierSets[(k / 100) % 15];
        MappingRule rule(Base::Uuid::random(), "规则 " + std::to_string(i),
                         scope == 0 ? std::nullopt : std::optional(scopeID(scope)),
                         Shortcut(keyCode, modifiers, "K"),
                         Shortcut(static_cast<std::uint16_t>((k + 1) % 100), 0, "T"), true,
                         std::string("一条说明，长到不能放进短字符串里。"));
        if (i % 10 == 5)
            rule.trigger = KeyboardTrigger::doublePress;
        configuration.rules.push_back(std::move(rule));
    }
    return configuration;
}

const MappingRule &first(const std::vector<MappingRule> &rules, bool global, bool doublePress) {
    for (const auto &rule : rules) {
        if (rule.bundleID.has_value() != global &&
            (rule.effectiveTrigger() == KeyboardTrigger::doublePress) == doublePress)
            return rule;
    }
    throw std::logic_error("no such rule");
}

void perEvent(benchmark::State &state, double eventsPerIteration) {
    state.counters["per_event"] = benchmark::Counter(
        eventsPerIteration, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The in-app measurement: the arrow layer alone, Control+H pressed and released.
void ArrowLayerPressRelease(benchmark::State &state) {
    MappingEngine engine(0.3);
    engine.setRules(DirectionLayer::rules());
    const Shortcut controlH(4, 0x40000, "H");
    double time = 1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(engine.route(controlH, true, false, fixtureApp, false, time));
        benchmark::DoNotOptimize(engine.route(controlH, false, false, fixtureApp, false, time + 0.01));
        time += 0.02;
    }
    perEvent(state, 2);
}
BENCHMARK(ArrowLayerPressRelease);

// A press and release of a key bound by a global rule (range(1) 0) or by a rule of the front
// application (1), among range(0) rules.
void PressRelease(benchmark::State &state) {
    const auto configuration = generated(static_cast<int>(state.range(0)));
    MappingEngine engine(0.3);
    engine.setRules(configuration.rules);
    const bool global = state.range(1) == 0;
    const auto &rule = first(engine.rules(), global, false);
    const std::string front = global ? fixtureApp : *rule.bundleID;
    double time = 1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(engine.route(rule.source, true, false, front, false, time));
        benchmark::DoNotOptimize(engine.route(rule.source, false, false, front, false, time + 0.01));
        time += 1;
    }
    perEvent(state, 2);
}
BENCHMARK(PressRelease)->ArgsProduct({{30, 1000, 10000}, {0, 1}});

// A key no rule binds: the price every other key of the machine pays.
void UnmappedKey(benchmark::State &state) {
    MappingEngine engine(0.3);
    engine.setRules(generated(static_cast<int>(state.range(0))).rules);
    const Shortcut plainA(0, 0, "");
    double time = 1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(engine.route(plainA, true, false, fixtureApp, false, time));
        benchmark::DoNotOptimize(engine.route(plainA, false, false, fixtureApp, false, time + 0.01));
        time += 1;
    }
    perEvent(state, 2);
}
BENCHMARK(UnmappedKey)->Arg(1000)->Arg(10000);

// A double press completed inside the window: press, release, second press, release.
void DoublePress(benchmark::State &state) {
    MappingEngine engine(0.3);
    engine.setRules(generated(static_cast<int>(state.range(0))).rules);
    const auto &rule = first(engine.rules(), false, true);
    const std::string front = *rule.bundleID;
    double time = 1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(engine.route(rule.source, true, false, front, false, time));
        benchmark::DoNotOptimize(engine.route(rule.source, false, false, front, false, time + 0.05));
        benchmark::DoNotOptimize(engine.route(rule.source, true, false, front, false, time + 0.1));
        benchmark::DoNotOptimize(engine.route(rule.source, false, false, front, false, time + 0.15));
        time += 1;
    }
    perEvent(state, 4);
}
BENCHMARK(DoublePress)->Arg(1000)->Arg(10000);

// A held volume key repeating. range(1) 1: the rule list was replaced by an equal copy since the
// press, so the engine must look the rule up instead of recognising its own list.
void VolumeRepeat(benchmark::State &state) {
    auto configuration = generated(static_cast<int>(state.range(0)));
    MappingRule volume(Base::Uuid::random(), "音量", std::nullopt, Shortcut(126, 0x40000, "↑"),
                       Shortcut(0, 0, "A"), true, std::nullopt);
    volume.action = Domvel::Action::volumeUp;
    configuration.rules.push_back(volume);
    MappingEngine engine(0.3);
    engine.setRules(configuration.rules);
    engine.route(volume.source, true, false, fixtureApp, false, 1);
    if (state.range(1) == 1) {
        auto reordered = configuration.rules;
        std::swap(reordered.front(), reordered[1]);
        engine.setRules(reordered);
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(engine.route(volume.source, true, true, fixtureApp, false, 1.5));
    perEvent(state, 1);
}
BENCHMARK(VolumeRepeat)->ArgsProduct({{1000, 10000}, {0, 1}});

// Assigning 1 000 rules: an equal list (compared in full, kept) or a different one (indexed).
void AssignRules(benchmark::State &state) {
    const auto rules = generated(1000).rules;
    auto other = rules;
    other.back().enabled = false;
    MappingEngine engine(0.3);
    engine.setRules(rules);
    const bool different = state.range(0) == 1;
    for (auto _ : state) {
        engine.setRules(different ? other : rules);
        if (different)
            engine.setRules(rules);
    }
}
BENCHMARK(AssignRules)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void Validate(benchmark::State &state) {
    const auto configuration = generated(static_cast<int>(state.range(0)));
    for (auto _ : state)
        configuration.validate();
}
BENCHMARK(Validate)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// Decoding and validating keyboard.json, as a start with `--config` does.
void DecodeAndValidate(benchmark::State &state) {
    const auto bytes =
        Base::Json::write(generated(static_cast<int>(state.range(0))).toJson(), {.escapeSlash = true});
    for (auto _ : state) {
        const auto json = Base::Json::parse(bytes);
        const auto configuration = Configuration::fromJson(Base::Json::Reader(json));
        configuration.validate();
        benchmark::DoNotOptimize(configuration.rules.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(DecodeAndValidate)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace
