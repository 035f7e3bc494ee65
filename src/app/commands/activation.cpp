/*
 * Passes each of two argument-free commands to one engine function, together with the port group
 * that function needs. The handlers read call.engine without a test, relying on Needs::Engine in
 * the table.
 */
#include "app/commands/activation.hpp"

#include "app/commands/engine_state.hpp"
#include "rozuz_ovezoz/settings/activation.hpp"
#include "rozuz_ovezoz/watches/deactivation.hpp"

namespace keldmark_lib::commands::activation
{

namespace
{

using command::Answer;
using declared::Call;
using declared::Needs;

Answer activate_player_settings(const Call& call)
{
    // The call yields nothing to inspect here, so null is answered whenever it returns.
    rozuz_ovezoz::settings::activation::activate_player(call.engine->ports.activation);
    return nlohmann::ordered_json(nullptr);
}

Answer deactivate_player_settings(const Call& call)
{
    rozuz_ovezoz::watches::deactivation::deactivate_player(call.engine->ports.deactivation);
    return nlohmann::ordered_json(nullptr);
}

constexpr declared::Command COMMANDS[] = {
    {"activate_player_settings", Needs::Engine, {}, activate_player_settings},
    {"deactivate_player_settings", Needs::Engine, {}, deactivate_player_settings},
};

} // namespace

std::span<const declared::Command> activation_commands()
{
    return COMMANDS;
}

} // namespace keldmark_lib::commands::activation
