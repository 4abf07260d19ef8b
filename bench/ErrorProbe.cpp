// A benchmark that stops with an error when BENCH_PROBE_ERROR is set, for the test of bench/run-all.
#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

void BM_Probe(benchmark::State &state) {
    for (auto _ : state)
        if (std::getenv("BENCH_PROBE_ERROR")) {
            state.SkipWithError("the probe was asked to fail");
            break;
        }
}
BENCHMARK(BM_Probe)->Iterations(1);

} // namespace
