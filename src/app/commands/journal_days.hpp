#pragma once

// The answers of a chat lines journal's totals (loot findings, trades): its
// running totals, and its totals split by game day, the journal read on the
// blocking pool with the server clock's correction. Each is written by the
// journal's own writer.
//
// Thread: on the command's thread; the split's file work on the blocking pool.

#include <string>
#include <string_view>
#include <utility>

#include "app/commands/command.hpp"
#include "app/commands/declared.hpp"
#include "app/commands/engine_state.hpp"
#include "rozuz_ovezoz/plugins/chat/records/lines_record.hpp"
#include "rozuz_ovezoz/plugins/loot/day_totals.hpp"
#include "rozuz_ovezoz/records/totals_journal.hpp"

namespace keldmark_lib::commands::journal_days
{

// `Journal` is the journal's member of the chat lines' record.
template <auto Journal, class TotalsJson>
[[nodiscard]] command::Answer totals(const declared::Call& call, TotalsJson totals_json)
{
    const auto& ports = call.engine->ports;
    auto read = rozuz_ovezoz::records::totals_journal::read_totals((*ports.chat_lines).*Journal, ports.records);
    if (!read)
    {
        return std::unexpected(std::move(read.error()));
    }
    return totals_json(*read);
}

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
            return collect(*lines, records, rozuz_ovezoz::plugins::loot::day_totals::clock_correction(*clock));
        }),
        task_prefix,
        [](std::string error) { return error; },
        [&](const auto& days) { return ruzad_ived::rules::game_days::days_json(days, totals_json); });
}

} // namespace keldmark_lib::commands::journal_days
