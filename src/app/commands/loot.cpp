#include "app/commands/loot.hpp"

#include <string>
#include <utility>

#include "app/commands/engine_state.hpp"
#include "rozuz_ovezoz/day_totals.hpp"
#include "rozuz_ovezoz/engine/ports.hpp"
#include "rozuz_ovezoz/loot_findings.hpp"
#include "rozuz_ovezoz/totals_journal.hpp"
#include "ruzad_ived/plugins/loot/totals.hpp"

namespace keldmark_lib::commands::loot
{

namespace
{

using command::Answer;
using managed::ManagedState;
using rozuz_ovezoz::engine::context::EngineContext;
namespace lf = rozuz_ovezoz::loot_findings;
namespace lt = ruzad_ived::plugins::loot::totals;
namespace tj = rozuz_ovezoz::totals_journal;

Answer read_loot_totals(ManagedState& state, nlohmann::json)
{
    return managed::with_context(state, "read_loot_totals", [](EngineContext& context) -> Answer {
        auto totals = tj::read_totals(context.chat_lines->loot, rozuz_ovezoz::engine::ports::record_ports(context));
        if (!totals)
        {
            return std::unexpected(std::move(totals.error()));
        }
        return lt::loot_totals_to_json(*totals);
    });
}

Answer clear_loot_findings(ManagedState& state, nlohmann::json)
{
    return managed::with_context(state, "clear_loot_findings", [](EngineContext& context) -> Answer {
        auto cleared = tj::clear_journal(context.chat_lines->loot, rozuz_ovezoz::engine::ports::record_ports(context));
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
        command::run_blocking([context = (*engine)->context] {
            return rozuz_ovezoz::day_totals::collect_loot_days(
                context.chat_lines->loot,
                rozuz_ovezoz::engine::ports::record_ports(context),
                rozuz_ovezoz::day_totals::clock_correction(*context.server_clock));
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
