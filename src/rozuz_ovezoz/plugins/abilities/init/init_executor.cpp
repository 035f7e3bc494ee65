/*
 * Gathers the ability ports from an engine context; the nick callback holds a reference to that
 * context and reads the nick anew at each call, so the context must outlive the ports.
 */
#include "rozuz_ovezoz/engine/ports_executors.hpp"
#include "rozuz_ovezoz/engine/ports_notices.hpp"
#include "rozuz_ovezoz/notices/notifications.hpp"

namespace rozuz_ovezoz::engine
{

plugins::abilities::executor::AbilityPorts ability_ports(engine::context::EngineContext& context)
{
    return plugins::abilities::executor::AbilityPorts{
        .session = session_ports(context),
        .own_nick = [&context] { return rozuz_ovezoz::notices::notifications::current_character_nick(context); },
        .player_settings = context.player_settings,
    };
}

} // namespace rozuz_ovezoz::engine
