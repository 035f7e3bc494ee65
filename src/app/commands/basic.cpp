/*
 * Answers small commands straight from a constant catalog or from the engine's ports, without
 * keeping state here. It also defines the sequence guard that other command groups call, which
 * forwards to the engine's sequence control.
 */
#include "app/commands/basic.hpp"

#include <utility>

#include "app/commands/engine_state.hpp"
#include "rozuz_ovezoz/proxy/service.hpp"
#include "rozuz_ovezoz/sequences/control.hpp"
#include "ruzad_ived/plugins/inventory/page/consumables.hpp"

namespace keldmark_lib::commands::basic
{

namespace
{

using command::Answer;
namespace consumables = ruzad_ived::plugins::inventory::page::consumables;

Answer get_consumables(const declared::Call&)
{
    // Starting from an explicit array makes an empty catalog answer [] instead of null.
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    for (const auto& row : consumables::CONSUMABLES)
    {
        out.push_back({{"id", row.id}, {"name", row.name}, {"group", consumables::category_label(row.category)}});
    }
    return out;
}

Answer stop_sounds(const declared::Call& call)
{
    // The notifier is optional: without one there is nothing to stop, and the command still
    // succeeds with null.
    if (const auto& notifier = call.engine->ports.notifier)
    {
        notifier->stop_sounds();
    }
    return nlohmann::ordered_json(nullptr);
}

// The origin the running host serves game pages on, as it put it in force
// for the engine's proxy; the front end addresses every game page below it.
Answer get_game_origin(const declared::Call& call)
{
    const auto& proxy = call.engine->ports.proxy;
    // A missing proxy, a missing setup and an empty origin all end in the same error, so the
    // caller gets either a non-empty origin or a refusal.
    const auto setup = proxy ? rozuz_ovezoz::proxy::service::origin_setup(*proxy) : nullptr;
    if (!setup || setup->local_origin.empty())
    {
        return std::unexpected(std::string(NO_GAME_ORIGIN));
    }
    return nlohmann::ordered_json(setup->local_origin);
}

constexpr declared::Command COMMANDS[] = {
    {"get_consumables", declared::Needs::Nothing, {}, get_consumables},
    {"get_game_origin", declared::Needs::Engine, {}, get_game_origin},
    {"stop_sounds", declared::Needs::Engine, {}, stop_sounds},
};

} // namespace

std::span<const declared::Command> basic_commands()
{
    return COMMANDS;
}

std::optional<std::string> refuse_while_sequence_runs(const rozuz_ovezoz::engine::AppPorts& ports)
{
    // Unlike the notifier and the proxy above, ports.sequences is dereferenced without a test, so
    // it must be set before this is called.
    return rozuz_ovezoz::sequences::control::refuse_while_sequence_runs(*ports.sequences);
}

} // namespace keldmark_lib::commands::basic
