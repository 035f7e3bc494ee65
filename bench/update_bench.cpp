// An update manifest of 100,000 members (under its 1 MiB size limit) read
// and handed on as the front end gets it: under 100 ms. Its members once went
// one by one into an order-keeping value that looked each name up among all
// before it, 19 s of CPU. Beside it, a plain JSON parse of the same text.

#include <cstdint>
#include <string>

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "app/update/updater.hpp"

namespace
{

namespace up = keldmark_lib::update::updater;

std::string wide_manifest(int members)
{
    std::string text = R"({"version":"9.0.0","notes":"n")";
    for (int i = 0; i < members; ++i)
    {
        text += fmt::format(R"(,"{:x}":0)", i);
    }
    return text + "}";
}

void read_and_hand_on_a_wide_manifest(benchmark::State& state)
{
    const std::string text = wide_manifest(static_cast<int>(state.range(0)));
    for (auto _ : state)
    {
        auto manifest = up::read_manifest(text);
        if (!manifest)
        {
            state.SkipWithError(manifest.error().c_str());
            return;
        }
        benchmark::DoNotOptimize(up::raw_json(*manifest));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.SetLabel(fmt::format("{} bytes; goal: under 100 ms", text.size()));
}

void anchor_plain_json_parse(benchmark::State& state)
{
    const std::string text = wide_manifest(static_cast<int>(state.range(0)));
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(nlohmann::json::parse(text));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

BENCHMARK(read_and_hand_on_a_wide_manifest)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(anchor_plain_json_parse)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace
