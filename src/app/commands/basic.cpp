#include "app/commands/basic.hpp"

#include <utility>

#include "ruzad_ived/plugins/consumables.hpp"
#include "ruzad_ived/plugins/movement/driver/state.hpp"

namespace keldmark_lib::commands::basic
{

namespace
{

using command::Answer;
using managed::ManagedState;
namespace consumables = ruzad_ived::plugins::consumables;
namespace movement_state = ruzad_ived::plugins::movement::driver::state;

// A movement request, refused first while a sequence runs when `guarded`.
Answer send_movement(const managed::EngineState& engine, bool guarded, movement_state::MovementEvent message)
{
    if (guarded)
    {
        if (auto refusal = refuse_while_sequence_runs(engine.context))
        {
            return std::unexpected(std::move(*refusal));
        }
    }
    auto sent = rozuz_ovezoz::event_sender::try_send_event(engine.context.movement->events.sender, std::move(message));
    if (!sent)
    {
        return std::unexpected(std::move(sent.error()));
    }
    return nlohmann::ordered_json(nullptr);
}

Answer walk_to(ManagedState& state, nlohmann::json args)
{
    auto tile = command::text_arg(args, "walk_to", "tileId");
    if (!tile)
    {
        return std::unexpected(std::move(tile.error()));
    }
    auto engine = managed::engine(state, "walk_to");
    if (!engine)
    {
        return std::unexpected(std::move(engine.error()));
    }
    return send_movement(
        **engine,
        true,
        movement_state::event::WalkTo{.tile = **tile, .origin = movement_state::WalkOrigin::Player});
}

Answer exit_town(ManagedState& state, nlohmann::json)
{
    auto engine = managed::engine(state, "exit_town");
    if (!engine)
    {
        return std::unexpected(std::move(engine.error()));
    }
    return send_movement(**engine, true, movement_state::event::ExitTown{.origin = movement_state::WalkOrigin::Player});
}

Answer start_walk(ManagedState& state, nlohmann::json)
{
    auto engine = managed::engine(state, "start_walk");
    if (!engine)
    {
        return std::unexpected(std::move(engine.error()));
    }
    return send_movement(**engine, true, movement_state::event::StartWalk{});
}

Answer set_arrival_bliss(ManagedState& state, nlohmann::json args)
{
    auto engine = managed::engine(state, "set_arrival_bliss");
    if (!engine)
    {
        return std::unexpected(std::move(engine.error()));
    }
    auto on = command::bool_arg(args, "set_arrival_bliss", "on");
    if (!on)
    {
        return std::unexpected(std::move(on.error()));
    }
    return send_movement(**engine, false, movement_state::event::SetArrivalBliss{.enabled = *on});
}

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
    {"walk_to", walk_to},
    {"exit_town", exit_town},
    {"start_walk", start_walk},
    {"set_arrival_bliss", set_arrival_bliss},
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
    auto state = rozuz_ovezoz::util::lock_named(context.sequences->state, "rozuz_ovezoz::sequences::SequencesState");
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
