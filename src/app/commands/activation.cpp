#include "app/commands/activation.hpp"

#include <utility>

#include "app/commands/engine_state.hpp"
#include "rozuz_ovezoz/settings/activation.hpp"
#include "rozuz_ovezoz/watches/deactivation.hpp"

namespace keldmark_lib::commands::activation
{

namespace
{

using command::Answer;
using managed::ManagedState;

Answer activate_player_settings(ManagedState& state, nlohmann::json)
{
    auto engine = managed::engine(state, "activate_player_settings");
    if (!engine)
    {
        return std::unexpected(std::move(engine.error()));
    }
    rozuz_ovezoz::settings::activation::activate_player((*engine)->ports.activation);
    return nlohmann::ordered_json(nullptr);
}

Answer deactivate_player_settings(ManagedState& state, nlohmann::json)
{
    auto engine = managed::engine(state, "deactivate_player_settings");
    if (!engine)
    {
        return std::unexpected(std::move(engine.error()));
    }
    rozuz_ovezoz::deactivation::deactivate_player((*engine)->ports.deactivation);
    return nlohmann::ordered_json(nullptr);
}

constexpr ActivationCommand COMMANDS[] = {
    {"activate_player_settings", activate_player_settings},
    {"deactivate_player_settings", deactivate_player_settings},
};

} // namespace

std::span<const ActivationCommand> activation_commands()
{
    return COMMANDS;
}

} // namespace keldmark_lib::commands::activation
