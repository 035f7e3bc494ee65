#include "app/commands/loot.hpp"

#include <string>
#include <utility>

#include "app/commands/engine_state.hpp"
#include "rozuz_ovezoz/plugins/loot/day_totals.hpp"
#include "rozuz_ovezoz/plugins/loot/findings.hpp"
#include "rozuz_ovezoz/records/journal.hpp"
#include "rozuz_ovezoz/records/totals_journal.hpp"
#include "ruzad_ived/plugins/loot/totals.hpp"

namespace keldmark_lib::commands::loot
{

namespace
{

using command::Answer;
using managed::ManagedState;
using rozuz_ovezoz::engine::ports::AppPorts;
namespace lf = rozuz_ovezoz::loot_findings;
namespace lt = ruzad_ived::plugins::loot::totals;
namespace tj = rozuz_ovezoz::totals_journal;

Answer read_loot_totals(ManagedState& state, nlohmann::json)
{
    return managed::with_ports(state, "read_loot_totals", [](AppPorts& ports) -> Answer {
        auto totals = tj::read_totals(ports.chat_lines->loot, ports.records);
        if (!totals)
        {
            return std::unexpected(std::move(totals.error()));
        }
        return lt::loot_totals_to_json(*totals);
    });
}

Answer clear_loot_findings(ManagedState& state, nlohmann::json)
{
    return managed::with_ports(state, "clear_loot_findings", [](AppPorts& ports) -> Answer {
        auto cleared = tj::clear_journal(ports.chat_lines->loot, ports.records);
        if (!cleared)
        {
            return std::unexpected(std::move(cleared.error()));
        }
        return nlohmann::ordered_json(nullptr);
    });
}

Answer read_loot_days(ManagedState& state, nlohmann::json)
{
    auto engine = managed::engine(state, "read_loot_days");
    if (!engine)
    {
        return std::unexpected(std::move(engine.error()));
    }
    return command::answer_job(
        command::run_blocking([lines = (*engine)->ports.chat_lines,
                               records = (*engine)->ports.records,
                               clock = (*engine)->ports.server_clock] {
            return rozuz_ovezoz::day_totals::collect_loot_days(
                lines->loot,
                records,
                rozuz_ovezoz::day_totals::clock_correction(*clock));
        }),
        "loot days task: ",
        [](std::string error) { return error; },
        [](const rozuz_ovezoz::day_totals::LootDays& days) {
            return ruzad_ived::plugins::game_days::days_json(days, lt::loot_totals_to_json);
        });
}

constexpr LootCommand COMMANDS[] = {
    {"clear_loot_findings", clear_loot_findings},
    {"read_loot_days", read_loot_days},
    {"read_loot_totals", read_loot_totals},
};

} // namespace

std::span<const LootCommand> loot_commands()
{
    return COMMANDS;
}

} // namespace keldmark_lib::commands::loot
