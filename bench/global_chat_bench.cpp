// Every message of the cross-player chat goes through the frame reader, which
// checks each key against the frame's closed list. Anchor: the same 10,000
// "msg" frames parsed into plain JSON values, checking nothing.

#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "rozuz_ovezoz/plugins/global_chat/frames.hpp"

namespace
{

const std::vector<std::string>& sample()
{
    static const std::vector<std::string> frames = [] {
        std::vector<std::string> out;
        out.reserve(10'000);
        for (int i = 0; i < 10'000; ++i)
        {
            out.push_back(nlohmann::json{
                {"t", "msg"},
                {"seq", i + 1},
                {"from", "Игрок" + std::to_string(i % 50)},
                {"text", "<Друг> привет всем, строка номер " + std::to_string(i)},
                {"at",
                 1'738'368'000'000 +
                     i}}.dump());
        }
        return out;
    }();
    return frames;
}

void frame_reader(benchmark::State& state)
{
    const auto& frames = sample();
    for (auto _ : state)
    {
        for (const auto& text : frames)
        {
            benchmark::DoNotOptimize(rozuz_ovezoz::plugins::global_chat::frames::parse_server_frame(text));
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(frames.size()));
}

BENCHMARK(frame_reader);

void plain_json_parse(benchmark::State& state)
{
    const auto& frames = sample();
    for (auto _ : state)
    {
        for (const auto& text : frames)
        {
            benchmark::DoNotOptimize(nlohmann::json::parse(text));
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(frames.size()));
}

BENCHMARK(plain_json_parse);

} // namespace
