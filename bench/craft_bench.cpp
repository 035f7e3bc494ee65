// The craft recorder's request hooks over 10,000 game request targets (one in
// fifty a workshop selection or apply), beside a plain find of "get_id=6" in
// the same targets, in the same run. And one logged craft on a full history
// of 2000 entries (append, trim, atomic save, event) beside a plain atomic
// write of the same file's bytes.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "common/atomic_file.hpp"
#include "rozuz_ovezoz/engine/records.hpp"
#include "rozuz_ovezoz/plugins/craft/driver.hpp"
#include "rozuz_ovezoz/plugins/craft/recorder.hpp"
#include "rozuz_ovezoz/records/storage_health.hpp"

namespace
{

namespace craft = rozuz_ovezoz::plugins::craft;

class NullSink : public rozuz_ovezoz::event_sink::EventSink
{
public:
    void emit(std::string_view, nlohmann::ordered_json) noexcept override {}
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

namespace rc = ruzad_ived::plugins::craft;

std::vector<rc::CraftLogEntry> full_history()
{
    std::vector<rc::CraftLogEntry> out;
    out.reserve(rc::HISTORY_LIMIT);
    for (std::size_t i = 0; i < rc::HISTORY_LIMIT; ++i)
    {
        out.push_back(rc::CraftLogEntry{.ts = 1797498000000 + i * 1000, .name = "Доска", .amount = 2500});
    }
    return out;
}

std::filesystem::path bench_folder()
{
    auto folder = std::filesystem::temp_directory_path() / "keldmark-craft-bench";
    std::filesystem::create_directories(folder);
    return folder;
}

void log_craft(benchmark::State& state)
{
    const auto folder = bench_folder();
    auto sink = std::make_shared<NullSink>();
    auto record = std::make_shared<rozuz_ovezoz::engine::records::CraftRecord>(
        folder,
        std::make_shared<rozuz_ovezoz::storage_health::StorageHealth>(folder, folder, sink));
    {
        auto history = rozuz_ovezoz::util::write_named(record->history.state, record->history.label);
        history->entries = full_history();
        history->path = folder / "history.json";
    }
    std::uint64_t ts = 1797600000000;
    for (auto _ : state)
    {
        craft::log_craft_entry(*record, *sink, rc::CraftLogEntry{.ts = ++ts, .name = "Доска", .amount = 2500});
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

void plain_atomic_write(benchmark::State& state)
{
    const auto path = bench_folder() / "plain.json";
    const std::string text = rc::store_file_text(std::span<const rc::CraftLogEntry>(full_history()));
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(common::atomic_file::write_file_atomic(path, text));
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

} // namespace

BENCHMARK(recorder_hooks);
BENCHMARK(plain_find);
BENCHMARK(log_craft);
BENCHMARK(plain_atomic_write);
