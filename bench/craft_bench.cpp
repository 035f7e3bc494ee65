// The craft recorder's request hooks over 10,000 game request targets (one in
// fifty a workshop selection or apply), beside a plain find of "get_id=6" in
// the same targets, in the same run. And one logged craft on a full history
// of 2000 entries (append, trim, atomic save, event) beside a plain atomic
// write of the same file's bytes. And one turn of the craft run machine inside a
// sequence of 8, 32 and 128 steps, the record moved in and out as the driver
// does: within one long step, and over a whole run of three crafts a step.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "common/atomic_file.hpp"
#include "rozuz_ovezoz/plugins/craft/driver.hpp"
#include "rozuz_ovezoz/plugins/craft/records/record.hpp"
#include "rozuz_ovezoz/plugins/craft/records/recorder.hpp"
#include "rozuz_ovezoz/records/services.hpp"
#include "rozuz_ovezoz/records/storage_health.hpp"
#include "ruzad_ived/plugins/craft/run.hpp"

namespace
{

namespace craft = rozuz_ovezoz::plugins::craft;

class NullSink : public rozuz_ovezoz::events::event_sink::EventSink
{
protected:
    void deliver(std::string_view, nlohmann::ordered_json) noexcept override {}
};

std::vector<std::string> targets()
{
    std::vector<std::string> out;
    out.reserve(10000);
    for (int i = 0; i < 10000; ++i)
    {
        if (i % 100 == 0)
        {
            // Out of 10,000 targets, 100 are selections (i = 0, 100, 200 and so on) and 100 are
            // applies (i = 50, 150 and so on). The use_12 number cycles through 1 to 7: i = 100
            // gives 3.
            out.push_back(fmt::format("/main.php?get_id=6&act=3&rtype=4&res_12=12&use_12={}&vcode=abc", i % 7 + 1));
        }
        else if (i % 100 == 50)
        {
            out.push_back("/main.php?get_id=6&act=5&recid=77&rtype=4&vcode=abc");
        }
        else
        {
            // get_id=43 doesn't contain "get_id=6", so the plain find hits exactly the 200
            // workshop targets in each pass.
            out.push_back(fmt::format("/main.php?get_id=43&act=1&uid={}&vcode=v{}", 1000 + i, i));
        }
    }
    return out;
}

void recorder_hooks(benchmark::State& state)
{
    // One record serves the whole loop, so whatever the hooks keep in it carries over from pass to
    // pass. Its paths name a folder this benchmark doesn't create, unlike the one log_craft writes
    // in.
    auto record = std::make_shared<rozuz_ovezoz::plugins::craft::CraftRecord>(
        "/nonexistent",
        std::make_shared<rozuz_ovezoz::records::storage_health::StorageHealth>(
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
    // Items are single targets, not passes over the list, which makes the rate comparable with
    // plain_find.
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
        // Filled exactly to the limit, so one more entry is already one too many. With 2000
        // entries the last ts is 1797499999000, below the ts log_craft starts from, so new entries
        // are the latest.
        out.push_back(rc::CraftLogEntry{.ts = 1797498000000 + i * 1000, .name = "Доска", .amount = 2500});
    }
    return out;
}

std::filesystem::path bench_folder()
{
    auto folder = std::filesystem::temp_directory_path() / "keldmark-craft-bench";
    // A folder that already exists is no error, so both write benchmarks can call this in either
    // order.
    std::filesystem::create_directories(folder);
    return folder;
}

void log_craft(benchmark::State& state)
{
    const auto folder = bench_folder();
    auto sink = std::make_shared<NullSink>();
    auto record = std::make_shared<rozuz_ovezoz::plugins::craft::CraftRecord>(
        folder,
        std::make_shared<rozuz_ovezoz::records::storage_health::StorageHealth>(folder, folder, sink));
    {
        // The history is filled directly under its write lock instead of being loaded. The inner
        // block ends the guard before the timed loop; log_craft_entry works on the same record and
        // must not find the lock still held.
        auto history = rozuz_ovezoz::locks::write_named(record->history.state, record->history.label);
        history->entries = full_history();
        history->path = folder / "history.json";
    }
    std::uint64_t ts = 1797600000000;
    for (auto _ : state)
    {
        // The ts rises before each use, so no two entries share one; the first is 1797600000001.
        craft::log_craft_entry(*record, *sink, rc::CraftLogEntry{.ts = ++ts, .name = "Доска", .amount = 2500});
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

void plain_atomic_write(benchmark::State& state)
{
    const auto path = bench_folder() / "plain.json";
    // The text is made before the loop, so only the write is timed. The span views a temporary
    // history that lives to the end of this statement, long enough for the text to be built from
    // it.
    const std::string text = rc::store_file_text(std::span<const rc::CraftLogEntry>(full_history()));
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(common::atomic_file::write_file_atomic(path, text));
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

namespace run = ruzad_ived::plugins::craft::run;
namespace cs = ruzad_ived::plugins::craft::state;

// Must stay in step with the offer in answer and with AT_WORKSHOP: recid 9 is the offer's
// recipe_id, name and sources are the same, and rtype 4 is both the plan's building and the room.
const rc::WorkshopCraft
    BOARD{.recid = 9, .name = "Доска", .source_res_ids = {1, 2}, .source_amounts = {{1, 1000}, {2, 2000}}, .rtype = 4};

// Makes a plan whose steps all craft the same board and differ only in their label. The bound is
// the number of crafts a step asks for; nullopt sets no number.
cs::CraftPlan plan_of(std::size_t steps, std::optional<std::uint32_t> bound)
{
    cs::CraftPlan plan{.id = "s1", .name = "Кузня", .building = rc::WorkshopBuilding{.rtype = 4}};
    for (std::size_t i = 0; i < steps; ++i)
    {
        plan.steps.push_back(cs::CraftPlanStep{
            .label = fmt::format("Доска из бревна {}", i),
            .bound = bound,
            .craft = rc::RecordedCraft(BOARD)});
    }
    return plan;
}

constexpr run::CraftObservation AT_WORKSHOP{
    .workshop = run::CraftPlace::WorkshopWithRoom,
    .room = 4,
    .on_workshop = true,
    .on_craft_page = true};

// The event the game answers the phase's request with.
run::CraftEvent answer(const cs::CraftRunPhase& phase)
{
    if (std::holds_alternative<cs::Processing>(phase) || std::holds_alternative<cs::Finishing>(phase))
    {
        return run::event::Processed{
            .outcome = run::process::Recipes{
                .offers = {run::RecipeOffer{
                    .name = "Доска",
                    .apply = "/craft.php?apply=9",
                    .sources = {1, 2},
                    .recipe_id = 9,
                    .amount = 1000,
                    .craftable = true}}}};
    }
    if (std::holds_alternative<cs::Applying>(phase))
    {
        // A cooldown of 0 leaves no wait after a craft, so the loops need no clock.
        return run::event::Applied{.outcome = run::apply::Made{.result = "", .cooldown = 0}};
    }
    // Phases other than the three above are told that their retry is due, so the run gets an event
    // in every phase.
    return run::event::RetryDue{};
}

void step_in_long_step(benchmark::State& state)
{
    const auto steps = static_cast<std::size_t>(state.range(0));
    // This first turn starts the sequence outside the timed loop. Its steps have no bound, so the
    // turns that follow stay within one step and the loop needs no check for the end of the run.
    run::CraftRunRecord record =
        run::step_run({}, run::event::RunSequence{.plan = plan_of(steps, std::nullopt)}, AT_WORKSHOP).record;
    for (auto _ : state)
    {
        // The event has to be made before the next line moves the record away, as it depends on
        // the phase. From that move until the turn's record is moved back, record must not be
        // read.
        const run::CraftEvent event = answer(record.phase);
        run::Turn turn = run::step_run(std::move(record), event, AT_WORKSHOP);
        benchmark::DoNotOptimize(turn.steps.data());
        record = std::move(turn.record);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

void step_over_whole_run(benchmark::State& state)
{
    const auto steps = static_cast<std::size_t>(state.range(0));
    // The start event is const and reused, so each run begins from the same plan, with three
    // crafts a step.
    const run::event::RunSequence start{.plan = plan_of(steps, 3)};
    std::int64_t turns = 0;
    for (auto _ : state)
    {
        run::CraftRunRecord record = run::step_run({}, start, AT_WORKSHOP).record;
        ++turns;
        // Goes on until the machine itself ends the sequence, so the answers must carry every step
        // to its bound. The starting turn is counted too.
        while (run::sequence_running(record))
        {
            const run::CraftEvent event = answer(record.phase);
            run::Turn turn = run::step_run(std::move(record), event, AT_WORKSHOP);
            benchmark::DoNotOptimize(turn.steps.data());
            record = std::move(turn.record);
            ++turns;
        }
    }
    // Per turn: the run's time over its turns.
    state.counters["turns"] = benchmark::Counter(static_cast<double>(turns), benchmark::Counter::kAvgIterations);
    // kIsRate divides the turns by the time and kInvert flips the result: 1,000 turns in 0.002 s
    // are 500,000 a second, shown as 2 µs a turn.
    state.counters["per_turn"] =
        benchmark::Counter(static_cast<double>(turns), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

} // namespace

BENCHMARK(recorder_hooks);
BENCHMARK(plain_find);
BENCHMARK(log_craft);
BENCHMARK(plain_atomic_write);
// A cost that depends on the plan's length, such as copying the plan each turn, would show as time
// growing from 8 to 128 steps.
BENCHMARK(step_in_long_step)->Arg(8)->Arg(32)->Arg(128);
BENCHMARK(step_over_whole_run)->Arg(8)->Arg(32)->Arg(128);
