/*
 * Answers the loot commands from the loot journal inside the chat lines' record. The running
 * totals and the day split pass through the shared `journal_days` helpers with the same JSON
 * writer, so a day's totals have the shape of the running ones. Clearing goes straight to the
 * totals journal.
 */
#include "app/commands/loot.hpp"

#include <string>
#include <utility>

#include "app/commands/engine_state.hpp"
#include "app/commands/journal_days.hpp"
#include "rozuz_ovezoz/plugins/loot/day_totals.hpp"
#include "rozuz_ovezoz/plugins/loot/records/findings.hpp"
#include "rozuz_ovezoz/records/journal.hpp"
#include "rozuz_ovezoz/records/totals_journal.hpp"
#include "ruzad_ived/plugins/loot/totals.hpp"

namespace keldmark_lib::commands::loot
{

namespace
{

using command::Answer;
namespace lf = rozuz_ovezoz::plugins::loot::findings;
namespace lt = ruzad_ived::plugins::loot::totals;
namespace tj = rozuz_ovezoz::records::totals_journal;

Answer read_loot_totals(const declared::Call& call)
{
    // The member pointer picks the loot journal out of the chat lines' record.
    return journal_days::totals<&rozuz_ovezoz::plugins::chat::ChatLinesRecord::loot>(call, lt::loot_totals_to_json);
}

Answer clear_loot_findings(const declared::Call& call)
{
    const auto& ports = call.engine->ports;
    // A failed clearing is passed on as the command's error; success carries no data, hence the
    // null.
    auto cleared = tj::clear_journal(ports.chat_lines->loot, ports.records);
    if (!cleared)
    {
        return std::unexpected(std::move(cleared.error()));
    }
    return nlohmann::ordered_json(nullptr);
}

// The collecting function runs on the blocking pool, so it captures nothing from `call` and works
// from the parameters it is handed.
Answer read_loot_days(const declared::Call& call)
{
    return journal_days::answer(
        call,
        "loot days task: ",
        [](const rozuz_ovezoz::plugins::chat::ChatLinesRecord& lines,
           const rozuz_ovezoz::records::journal::RecordPorts& records,
           std::int64_t correction) {
            return rozuz_ovezoz::plugins::loot::day_totals::collect_loot_days(lines.loot, records, correction);
        },
        lt::loot_totals_to_json);
}

constexpr declared::Command COMMANDS[] = {
    {"clear_loot_findings", declared::Needs::Engine, {}, clear_loot_findings},
    {"read_loot_totals", declared::Needs::Engine, {}, read_loot_totals},
    {"read_loot_days", declared::Needs::Engine, {}, read_loot_days},
};

} // namespace

std::span<const declared::Command> loot_commands()
{
    return COMMANDS;
}

} // namespace keldmark_lib::commands::loot
