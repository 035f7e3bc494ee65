/*
 * Assembles everything an executor session needs: the handles it works on, and callbacks that pass
 * the pages it lands on to the inventory, craft, movement, upkeep and mine code. Callbacks tied to
 * an optional record are made by small helpers that look at the handle once, while the ports are
 * being built. The rest call straight into their feature through the context.
 */
#include <functional>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "rozuz_ovezoz/action_queue/deferred.hpp"
#include "rozuz_ovezoz/engine/ports_executors.hpp"
#include "rozuz_ovezoz/engine/ports_idle.hpp"
#include "rozuz_ovezoz/engine/ports_pages.hpp"
#include "rozuz_ovezoz/engine/ports_proxy.hpp"
#include "rozuz_ovezoz/engine/ports_watches.hpp"
#include "rozuz_ovezoz/plugins/craft/pages.hpp"
#include "rozuz_ovezoz/plugins/inventory/inventory.hpp"
#include "rozuz_ovezoz/plugins/mines/init/init_ports.hpp"
#include "rozuz_ovezoz/plugins/mines/pages.hpp"
#include "rozuz_ovezoz/plugins/movement/city_location.hpp"
#include "rozuz_ovezoz/plugins/movement/records/record.hpp"
#include "rozuz_ovezoz/plugins/player_actions/actions/executor.hpp"
#include "rozuz_ovezoz/plugins/upkeep/elixir_watch.hpp"
#include "rozuz_ovezoz/proxy/readiness.hpp"
#include "rozuz_ovezoz/watches/idle.hpp"

namespace rozuz_ovezoz::engine
{

namespace
{

using ruzad_ived::plugins::inventory::page::inventory_page::InventoryPage;
using ruzad_ived::plugins::inventory::page::inventory_page::SlotEntry;

// Each empty while its feature's record is not wired.
std::function<void(const InventoryPage&)> inventory_page_seen(const engine::context::EngineContext& context)
{
    // Checked at build time, so a record wired later is not noticed by ports that already exist.
    // Calling an empty std::function throws std::bad_function_call, so users of the port must test
    // it first.
    if (!context.inventory)
    {
        return {};
    }
    return [inventory = context.inventory, sink = context.sink](const InventoryPage& page) {
        plugins::inventory::on_inventory_page(*inventory, *sink, page);
    };
}

// Unlike its neighbours, this one is never empty; the missing records are dealt with inside the
// closure on each call.
std::function<std::optional<bool>(std::string_view)> workshop_page_seen(const engine::context::EngineContext& context)
{
    return [inventory = context.inventory, craft = context.craft, sink = context.sink](
               std::string_view body) -> std::optional<bool> {
        // The two records are independent. With craft but no inventory, this step is skipped and
        // craft still answers; with inventory but no craft, the page is recorded and the result is
        // nullopt.
        if (inventory)
        {
            plugins::craft::on_workshop_resource_page(*inventory, *sink, body);
        }
        // Without craft the answer is nullopt, which keeps "nobody looked" apart from a real
        // false.
        return craft ? plugins::craft::keep_landed_resource_form(*craft, body) : std::nullopt;
    };
}

std::function<std::vector<SlotEntry>()> weapon_slots(const engine::context::EngineContext& context)
{
    if (!context.inventory)
    {
        return {};
    }
    // The snapshot is taken at each call, so the slots are as fresh as the call and not as the
    // ports.
    return [inventory = context.inventory] {
        return plugins::inventory::weapon_slots_snapshot(*inventory);
    };
}

std::function<void(std::string_view)> city_landing(const engine::context::EngineContext& context)
{
    // The same build-time test as for the inventory; past it the closure can dereference movement
    // without checking again.
    if (!context.movement)
    {
        return {};
    }
    return [movement = context.movement](std::string_view body) {
        plugins::movement::city_location::reseed_city_room(movement->city_location, body);
    };
}

} // namespace

// Five of the closures below capture the context by reference, so these ports must not be kept
// beyond the context's lifetime.
action_queue::executors::session::SessionPorts session_ports(engine::context::EngineContext& context)
{
    return action_queue::executors::session::SessionPorts{
        .game = action_queue::util::game_ports(context),
        .busy = action_queue::util::busy_ports(context),
        .proxy = context.proxy,
        .inventory = context.inventory,
        .deferred = context.deferred,
        .modifiers = context.modifiers,
        .inventory_page_seen = inventory_page_seen(context),
        .workshop_page_seen = workshop_page_seen(context),
        .weapon_slots = weapon_slots(context),
        .map_landing =
            [pages = rozuz_ovezoz::engine::page_ports(context)](const ruzad_ived::page::MapPage& map) {
                // Uses page_ports and not map_page_ports, so its vitals_seen is empty; the session
                // has its own vitals_seen port below.
                rozuz_ovezoz::plugins::movement::pages::publish_player_position(pages, map);
            },
        .city_landing = city_landing(context),
        .free_to_act =
            [&context](std::string_view label) { return proxy::readiness::ensure_free_to_act(context, label); },
        .battle_text =
            [&context](std::string_view label) {
                // The context form builds new idle ports each time, so the text describes the
                // moment of the call.
                return rozuz_ovezoz::watches::idle::busy_text_battle(context, label);
            },
        .vitals_seen =
            [&context](const ruzad_ived::page::vitals::PageVitals& vitals) {
                plugins::upkeep::elixir_watch::note_vitals_max(context, vitals);
            },
        .keep_main_for_replay =
            [&context](std::string_view body, const ruzad_ived::page::PageKind& kind) {
                plugins::player_actions::executor::keep_main_for_replay(body, kind, context);
            },
        .mine_page =
            [&context](ruzad_ived::plugins::mines::parser::MinePage page) {
                // The page is taken by value and moved on, so the parsed page is handed over
                // without another copy.
                plugins::mines::pages::on_mine_page(context, std::move(page));
            },
    };
}

} // namespace rozuz_ovezoz::engine
