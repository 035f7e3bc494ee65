/*
 * Answers whether the character is busy, and with what, by asking the battle, craft, fishing, mine
 * and movement records. The port builders copy the handles into closures that look at the records
 * only when called, so the answers are never frozen at build time. The context forms at the end
 * build such ports for one question and drop them.
 */
#include "rozuz_ovezoz/engine/ports_idle.hpp"

#include "rozuz_ovezoz/plugins/battle/records/battle.hpp"
#include "rozuz_ovezoz/plugins/craft/busy.hpp"
#include "rozuz_ovezoz/plugins/fishing/busy.hpp"
#include "rozuz_ovezoz/plugins/mines/busy.hpp"
#include "rozuz_ovezoz/plugins/movement/busy.hpp"
#include "rozuz_ovezoz/proxy_state/request_window.hpp"

namespace rozuz_ovezoz::engine
{

namespace
{

// Takes references, so callers must have dereferenced valid handles already. The checks
// short-circuit: if craft is busy, fishing and the mine are not asked.
bool any_automation_busy(
    plugins::craft::CraftRecord& craft,
    plugins::fishing::FishingRecord& fishing,
    plugins::mines::record::MineRecord& mine)
{
    return plugins::craft::busy::craft_is_busy(craft) || plugins::fishing::busy::fishing_is_busy(fishing) ||
           plugins::mines::busy::mine_is_busy(mine);
}

} // namespace

} // namespace rozuz_ovezoz::engine

namespace rozuz_ovezoz::engine
{

rozuz_ovezoz::watches::idle::IdlePorts idle_ports(const context::EngineContext& context)
{
    return rozuz_ovezoz::watches::idle::IdlePorts{
        .state = context.proxy_state,
        .modifiers = context.modifiers,
        .battle_idle = [battle = context.battle] { return plugins::battle::battle_is_idle(*battle); },
        .automation_busy = automation_busy(context),
        .movement_busy = movement_busy(context),
        .map_cooldown_seconds_left =
            [movement = context.movement] {
                // The current time is passed in on each call, so the seconds left keep falling
                // while the same ports are in use.
                return plugins::movement::busy::map_cooldown_seconds_left(
                    *movement,
                    proxy_state::request_window::unix_now_ms());
            },
        .movement_state_name =
            [movement = context.movement] {
                // Reads the state anew on each call and names that one; nothing is cached between
                // calls.
                return ruzad_ived::plugins::movement::driver::state::state_name(
                    *plugins::movement::read_movement_state(*movement));
            },
    };
}

std::function<bool()> automation_busy(const context::EngineContext& context)
{
    // All three handles must be set by the time this is called, since none is tested for null.
    return [craft = context.craft, fishing = context.fishing, mine = context.mine] {
        return any_automation_busy(*craft, *fishing, *mine);
    };
}

std::function<bool()> movement_busy(const context::EngineContext& context)
{
    return [movement = context.movement] {
        return plugins::movement::busy::movement_is_busy(*movement);
    };
}

std::function<bool()> map_cooldown_running(const context::EngineContext& context)
{
    return [movement = context.movement] {
        // The lookup returns an optional, empty when no cooldown is active; only its presence
        // matters here.
        return plugins::movement::map_cooldown_active(*movement, proxy_state::request_window::unix_now_ms())
            .has_value();
    };
}

} // namespace rozuz_ovezoz::engine

namespace rozuz_ovezoz::watches::idle
{

bool automation_is_busy(const engine::context::EngineContext& context)
{
    // Goes straight to the shared helper, giving the same answer as automation_busy without
    // building a std::function.
    return engine::any_automation_busy(*context.craft, *context.fishing, *context.mine);
}

bool is_character_idle(const engine::context::EngineContext& context)
{
    // Resolves to the overload taking IdlePorts, not to itself, because the argument type differs.
    return is_character_idle(engine::idle_ports(context));
}

std::string busy_text_battle(const engine::context::EngineContext& context, std::string_view action_label)
{
    return busy_text_battle(engine::idle_ports(context), action_label);
}

std::string busy_text_cooldown(const engine::context::EngineContext& context, std::string_view action_label)
{
    return busy_text_cooldown(engine::idle_ports(context), action_label);
}

} // namespace rozuz_ovezoz::watches::idle
