#include "app/commands/basic.hpp"

#include <utility>

#include "ruzad_ived/plugins/consumables.hpp"

namespace keldmark_lib::commands::basic
{

namespace
{

using command::Answer;
using managed::ManagedState;
namespace consumables = ruzad_ived::plugins::consumables;

Answer get_consumables(ManagedState&, nlohmann::json)
{
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    for (const auto& row : consumables::CONSUMABLES)
    {
        out.push_back({{"id", row.id}, {"name", row.name}, {"group", consumables::category_label(row.category)}});
    }
    return out;
}

Answer stop_sounds(ManagedState& state, nlohmann::json)
{
    auto engine = managed::engine(state, "stop_sounds");
    if (!engine)
    {
        return std::unexpected(std::move(engine.error()));
    }
    if (const auto& notifier = (*engine)->context.notifier)
    {
        notifier->stop_sounds();
    }
    return nlohmann::ordered_json(nullptr);
}

constexpr BasicCommand COMMANDS[] = {
    {"get_consumables", get_consumables},
    {"stop_sounds", stop_sounds},
};

} // namespace

std::span<const BasicCommand> basic_commands()
{
    return COMMANDS;
}

std::optional<std::string> refuse_while_sequence_runs(const rozuz_ovezoz::engine::context::EngineContext& context)
{
    // The sequence runner publishes {"run": {..., "phase"}}; only a running
    // run holds the manual commands back (a paused one does not).
    auto state =
        rozuz_ovezoz::util::lock_named(context.sequences->state, rozuz_ovezoz::engine::records::SEQUENCES_STATE_SLOT);
    const auto run = state->is_object() ? state->find("run") : state->end();
    if (run != state->end() && run->is_object())
    {
        const auto phase = run->find("phase");
        if (phase != run->end() && (*phase == "running" || *phase == "waitingManual"))
        {
            return std::string(SEQUENCE_REFUSAL);
        }
    }
    return std::nullopt;
}

} // namespace keldmark_lib::commands::basic
