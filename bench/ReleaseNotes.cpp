// Release notes come from a manifest anyone on the path could shape. Each hostile shape, at the
// size a manifest may have, must render in well under the 50 ms a prompt may take; the floor is
// plain prose of the length the renderer reads.

#include "Ruskell/NativeReleaseNotes.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

std::string repeated(const std::string &unit, int times, const std::string &end = {}) {
    std::string text;
    for (int i = 0; i < times; ++i)
        text += unit;
    return text + end;
}

void render(benchmark::State &state, const std::string &markdown) {
    for (auto _ : state)
        benchmark::DoNotOptimize(Ruskell::NativeReleaseNotes::render(markdown));
}

} // namespace

BENCHMARK_CAPTURE(render, ProseFloor, repeated("word ", Ruskell::NativeReleaseNotes::markdownLimit / 5))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(render, DeepQuotes, repeated(">", 200'000, " x"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(render, DeepLists, repeated("* ", 100'000, "y"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(render, Emphasis, repeated("*a ", 100'000))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(render, UnclosedEmphasis, repeated("a*", 100'000))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(render, Links, repeated("[a](https://tavrin.orvane.com/) ", 20'000))
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
