// Every page reader on 4 MB of the marker that is worst for it; each should
// read it in under 100 ms (the figure printed beside each run).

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

const bool registered = [] {
    for (const auto& input : worst::worst_inputs())
    {
        benchmark::RegisterBenchmark(
            ("worst/" + input.reader + "/" + common::debug_text::quoted(input.marker)).c_str(),
            [input](benchmark::State& state) { read_worst_input(state, input); })
            ->Unit(benchmark::kMillisecond);
    }
    return true;
}();

} // namespace

BENCHMARK_MAIN();
