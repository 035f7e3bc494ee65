#include "rozuz_ovezoz/engine/ports_executors.hpp"
#include "rozuz_ovezoz/engine/ports_notices.hpp"
#include "rozuz_ovezoz/engine/ports_stores.hpp"
#include "rozuz_ovezoz/engine/ports_watches.hpp"
#include "rozuz_ovezoz/events/notifications.hpp"

namespace rozuz_ovezoz::action_queue::executor_ports
{

executors::items::ItemUsePorts item_use_ports(engine::context::EngineContext& context)
{
    const util::GamePorts game = util::game_ports(context);
    return executors::items::ItemUsePorts{
        .get_link = plugins::inventory::executor::link_get(game),
        .post_main_php =
            [game](std::string_view body, std::string_view tag) { return util::post_main_php_tagged(game, body, tag); },
        .own_nick = [&context] { return notifications::current_character_nick(context); },
    };
}

executors::items::ConsumablePorts consumable_ports(engine::context::EngineContext& context)
{
    return executors::items::ConsumablePorts{
        .inventory = inventory_ports(context),
        .use = item_use_ports(context),
        .settings = context.settings_data,
        .player = context.player_settings,
        .push = context.push_state,
        .elixir_watch = engine::ports::elixir_watch_ports(context),
        .records = engine::ports::record_ports(context),
        .fishing = context.fishing,
        .hunt = context.hunt,
        .last_cut = context.last_cut,
    };
}

} // namespace rozuz_ovezoz::action_queue::executor_ports
