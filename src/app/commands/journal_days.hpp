#pragma once

// The answer of a journal's totals split by game day (loot findings, trades):
// the journal is read on the blocking pool with the server clock's
// correction, and each day's totals are written by the journal's own writer.
//
// Thread: on the command's task; the file work on the blocking pool.

#include <string>
#include <string_view>

#include "app/commands/command.hpp"
#include "app/commands/declared.hpp"
#include "app/commands/engine_state.hpp"
#include "rozuz_ovezoz/plugins/loot/day_totals.hpp"

namespace keldmark_lib::commands::journal_days
{

// `collect(chat_lines, records, correction)` reads the days; `task_prefix`
// heads a failed job's error ("loot days task: ").
template <class Collect, class TotalsJson>
[[nodiscard]] command::Answer answer(
    const declared::Call& call,
    std::string_view task_prefix,
    Collect collect,
    TotalsJson totals_json)
{
    const auto& ports = call.engine->ports;
    return command::answer_job(
        command::run_blocking([lines = ports.chat_lines,
                               records = ports.records,
                               clock = ports.server_clock,
                               collect = std::move(collect)] {
            return collect(*lines, records, rozuz_ovezoz::day_totals::clock_correction(*clock));
        }),
        task_prefix,
        [](std::string error) { return error; },
        [&](const auto& days) { return ruzad_ived::rules::game_days::days_json(days, totals_json); });
}

} // namespace keldmark_lib::commands::journal_days
