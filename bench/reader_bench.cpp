// Every page reader on 4 MB of the marker that is worst for it; each should
// read it in under 100 ms (the figure printed beside each run). The
// "scaling/" runs read the same marker at 512 KB to 4 MB and fit the time to
// the size: a linear reader's fit is "N", and doubling the size doubles the
// time whatever the machine's speed.
//
// The "settings_parts/" runs split the battle settings rows into their steps:
// nlohmann's bare lexer, which builds nothing (the floor of any SAX reader);
// nlohmann's own parse, which builds the value and releases it (the anchor
// the whole reader should stay within 1.2x of); parse_lenient, which does the
// same with the depth limit; the release alone; the section's reader on a
// value already built; and the whole reader, as the "worst/" row runs it.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "common/debug_text.hpp"
#include "common/record_reader.hpp"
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

// The battle settings rows' documents, by their marker.
std::vector<worst::WorstInput> battle_settings_inputs()
{
    std::vector<worst::WorstInput> out;
    for (const auto& input : worst::worst_inputs())
    {
        if (input.reader == "read_battle_settings")
        {
            out.push_back(input);
        }
    }
    return out;
}

void settings_part(benchmark::State& state, const std::string& text, const std::function<void()>& step)
{
    for (auto _ : state)
    {
        step();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// The value's release alone: each copy is made outside the timed part.
void release_value(benchmark::State& state, const std::string& text, const nlohmann::json& value)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        auto copy = std::make_unique<nlohmann::json>(value);
        state.ResumeTiming();
        copy.reset();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// The whole reader and nlohmann's parse take turns, so that a busy machine
// slows both alike; the row's time is the reader's, "vs_parse" its ratio to
// the parse (the goal is 1.2 or less).
void reader_beside_parse(benchmark::State& state, const worst::WorstInput& input, const std::string& text)
{
    using Clock = std::chrono::steady_clock;
    Clock::duration reader{};
    Clock::duration parse{};
    for (auto _ : state)
    {
        const auto before = Clock::now();
        benchmark::DoNotOptimize(nlohmann::json::parse(text));
        const auto between = Clock::now();
        input.read(text);
        const auto after = Clock::now();
        parse += between - before;
        reader += after - between;
        state.SetIterationTime(std::chrono::duration<double>(after - between).count());
    }
    const auto ms = [&](Clock::duration d) {
        return std::chrono::duration<double, std::milli>(d).count() / static_cast<double>(state.iterations());
    };
    state.counters["parse_ms"] = ms(parse);
    state.counters["vs_parse"] = ms(reader) / ms(parse);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void register_settings_parts()
{
    namespace config = ruzad_ived::plugins::battle::scenario::config;
    for (const auto& input : battle_settings_inputs())
    {
        const auto text = std::make_shared<const std::string>(worst::worst_text(input));
        const auto value = std::make_shared<const nlohmann::json>(*common::record_reader::parse_lenient(*text));
        const std::string marker = common::debug_text::quoted(input.marker);
        const auto add = [&](const std::string& part, std::function<void()> step) {
            benchmark::RegisterBenchmark(
                ("settings_parts/" + part + "/" + marker).c_str(),
                [text, step](benchmark::State& state) { settings_part(state, *text, step); })
                ->Unit(benchmark::kMillisecond);
        };
        add("anchor_nlohmann_lexer_alone", [text] { benchmark::DoNotOptimize(nlohmann::json::accept(*text)); });
        add("anchor_nlohmann_parse", [text] { benchmark::DoNotOptimize(nlohmann::json::parse(*text)); });
        benchmark::RegisterBenchmark(
            ("settings_parts/whole_reader_beside_nlohmann_parse/" + marker).c_str(),
            [input, text](benchmark::State& state) { reader_beside_parse(state, input, *text); })
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
        add("parse_lenient", [text] { benchmark::DoNotOptimize(common::record_reader::parse_lenient(*text)); });
        benchmark::RegisterBenchmark(
            ("settings_parts/release_value/" + marker).c_str(),
            [text, value](benchmark::State& state) { release_value(state, *text, *value); })
            ->Unit(benchmark::kMillisecond);
        add("read_battle_settings_on_the_value",
            [value] { benchmark::DoNotOptimize(config::read_battle_settings(&*value)); });
    }
}

const bool registered = [] {
    register_settings_parts();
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
