// The craft recorder's request hooks over 10,000 game request targets (one in
// fifty a workshop selection or apply), beside a plain find of "get_id=6" in
// the same targets, in the same run.
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "rozuz_ovezoz/engine/records.hpp"
#include "rozuz_ovezoz/plugins/craft/recorder.hpp"
#include "rozuz_ovezoz/storage_health.hpp"

namespace
{

namespace craft = rozuz_ovezoz::plugins::craft;

class NullSink : public rozuz_ovezoz::event_sink::EventSink
{
public:
    void emit(std::string_view, nlohmann::json) noexcept override {}
};

std::vector<std::string> targets()
{
    std::vector<std::string> out;
    out.reserve(10000);
    for (int i = 0; i < 10000; ++i)
    {
        if (i % 100 == 0)
        {
            out.push_back(fmt::format("/main.php?get_id=6&act=3&rtype=4&res_12=12&use_12={}&vcode=abc", i % 7 + 1));
        }
        else if (i % 100 == 50)
        {
            out.push_back("/main.php?get_id=6&act=5&recid=77&rtype=4&vcode=abc");
        }
        else
        {
            out.push_back(fmt::format("/main.php?get_id=43&act=1&uid={}&vcode=v{}", 1000 + i, i));
        }
    }
    return out;
}

void recorder_hooks(benchmark::State& state)
{
    auto record = std::make_shared<rozuz_ovezoz::engine::records::CraftRecord>(
        "/nonexistent",
        std::make_shared<rozuz_ovezoz::storage_health::StorageHealth>(
            "/nonexistent",
            "/nonexistent",
            std::make_shared<NullSink>()));
    const craft::CraftPorts ports{
        .craft = record,
        .sink = std::make_shared<NullSink>(),
        .switches = [] { return craft::CraftSwitches{}; },
    };
    const auto all = targets();
    for (auto _ : state)
    {
        for (const auto& target : all)
        {
            craft::record_workshop_request(ports, target);
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(all.size()));
}

void plain_find(benchmark::State& state)
{
    const auto all = targets();
    for (auto _ : state)
    {
        std::size_t found = 0;
        for (const auto& target : all)
        {
            found += target.find("get_id=6") != std::string::npos ? 1 : 0;
        }
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(all.size()));
}

} // namespace

BENCHMARK(recorder_hooks);
BENCHMARK(plain_find);
BENCHMARK_MAIN();
