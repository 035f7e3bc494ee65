// Every page reader on 4 MB of the marker that is worst for it; each should
// read it in under 100 ms (the figure printed beside each run). The
// "scaling/" runs read the same marker at 512 KB to 4 MB and fit the time to
// the size: a linear reader's fit is "N", and doubling the size doubles the
// time whatever the machine's speed.

#include <cstdint>

#include <benchmark/benchmark.h>

#include "common/debug_text.hpp"
#include "ruzad_ived/page/worst_inputs.hpp"

namespace
{

namespace worst = keldmark_tests::worst_inputs;

void read_worst_input(benchmark::State& state, const worst::WorstInput& input)
{
    const std::string text = worst::worst_text(input);
    for (auto _ : state)
    {
        input.read(text);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.SetLabel("anchor: under 100 ms");
}

void read_scaled_input(benchmark::State& state, const worst::WorstInput& input)
{
    const std::string text = worst::worst_text(input, static_cast<std::size_t>(state.range(0)));
    for (auto _ : state)
    {
        input.read(text);
    }
    state.SetComplexityN(static_cast<std::int64_t>(text.size()));
}

const bool registered = [] {
    for (const auto& input : worst::worst_inputs())
    {
        const std::string name = input.reader + "/" + common::debug_text::quoted(input.marker);
        benchmark::RegisterBenchmark(("worst/" + name).c_str(), [input](benchmark::State& state) {
            read_worst_input(state, input);
        })->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(
            ("scaling/" + name).c_str(),
            [input](benchmark::State& state) { read_scaled_input(state, input); })
            ->RangeMultiplier(2)
            ->Range(std::int64_t{512} << 10, std::int64_t{4} << 20)
            ->Complexity()
            ->Unit(benchmark::kMillisecond);
    }
    return true;
}();

} // namespace

BENCHMARK_MAIN();
