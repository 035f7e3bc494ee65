/*
 * Wires item use and consumable handling to the game requests, the stores and the upkeep watches.
 * consumable_ports includes a full set of item_use_ports, so using a consumable goes through the
 * same get and post closures as any other item.
 */
#include <cstdint>
#include <optional>
#include <string_view>

#include "rozuz_ovezoz/engine/consumable_spend.hpp"
#include "rozuz_ovezoz/engine/ports_executors.hpp"
#include "rozuz_ovezoz/engine/ports_notices.hpp"
#include "rozuz_ovezoz/engine/ports_stores.hpp"
#include "rozuz_ovezoz/engine/ports_watches.hpp"
#include "rozuz_ovezoz/notices/notifications.hpp"
#include "rozuz_ovezoz/plugins/upkeep/actions/executor.hpp"
#include "rozuz_ovezoz/plugins/upkeep/elixir_watch.hpp"

namespace rozuz_ovezoz::engine
{

plugins::inventory::executor_item_use::ItemUsePorts item_use_ports(engine::context::EngineContext& context)
{
    // Built once and shared, so the link getter and the post work over the same game ports. The
    // post closure copies it, because this local is gone once the function returns.
    const action_queue::util::GamePorts game = action_queue::util::game_ports(context);
    return plugins::inventory::executor_item_use::ItemUsePorts{
        .get_link = plugins::inventory::executor::link_get(game),
        .post_main_php =
            [game](std::string_view body, std::string_view tag) {
                return action_queue::util::post_main_php_tagged(game, body, tag);
            },
        .own_nick = [&context] { return rozuz_ovezoz::notices::notifications::current_character_nick(context); },
    };
}

// The nick and activity closures hold the context by reference, so the context must outlive the
// ports.
plugins::inventory::executor_items::ConsumablePorts consumable_ports(engine::context::EngineContext& context)
{
    return plugins::inventory::executor_items::ConsumablePorts{
        .inventory = inventory_ports(context),
        .use = item_use_ports(context),
        .settings = context.settings_data,
        .player = context.player_settings,
        .push = context.push_state,
        .lift_latches =
            [push = context.push_state](const plugins::inventory::executor_items::ConsumableDef& entry) {
                // The closure keeps its own copy of the push handle and dereferences it unchecked,
                // so it must be set before a latch is lifted.
                plugins::upkeep::executor::lift_out_of_stock_latches(*push, entry);
            },
        .elixir_observe =
            [watch = engine::elixir_watch_ports(context)](
                const settings::push_state::RestoreElixirConfig& config,
                const std::optional<ruzad_ived::page::vitals::PageVitals>& vitals,
                std::string_view reason) {
                // The watch ports are made once, when consumable_ports runs, and serve every later
                // observation.
                plugins::upkeep::elixir_watch::elixir_watch_observe(watch, config, vitals, reason);
            },
        .activity = [&context] { return engine::consumable_spend::activity_inputs(context); },
        .charge_spend =
            [records = engine::record_ports(context)](
                plugins::inventory::executor_items::SpendActivity activity,
                std::string_view item_name,
                std::uint64_t now_ms) {
                // The time is the caller's; no clock is read here.
                engine::consumable_spend::charge_consumable_spend(records, activity, item_name, now_ms);
            },
    };
}

} // namespace rozuz_ovezoz::engine
