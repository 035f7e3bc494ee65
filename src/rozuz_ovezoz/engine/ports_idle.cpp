#include "rozuz_ovezoz/engine/ports_idle.hpp"

#include "rozuz_ovezoz/plugins/movement/record.hpp"
#include "rozuz_ovezoz/proxy_state/request_window.hpp"

namespace rozuz_ovezoz::engine::ports
{

idle::IdlePorts idle_ports(const context::EngineContext& context)
{
    return idle::IdlePorts{
        .state = context.proxy_state,
        .battle = context.battle,
        .craft = context.craft,
        .fishing = context.fishing,
        .mine = context.mine,
        .movement = context.movement,
        .modifiers = context.modifiers,
    };
}

std::function<bool()> map_cooldown_running(const context::EngineContext& context)
{
    return [movement = context.movement] {
        return records::map_cooldown_active(*movement, proxy_state::request_window::unix_now_ms()).has_value();
    };
}

} // namespace rozuz_ovezoz::engine::ports

namespace rozuz_ovezoz::engine::idle
{

bool is_character_idle(const context::EngineContext& context)
{
    return is_character_idle(ports::idle_ports(context));
}

std::string busy_text_battle(const context::EngineContext& context, std::string_view action_label)
{
    return busy_text_battle(ports::idle_ports(context), action_label);
}

std::string busy_text_cooldown(const context::EngineContext& context, std::string_view action_label)
{
    return busy_text_cooldown(ports::idle_ports(context), action_label);
}

} // namespace rozuz_ovezoz::engine::idle
