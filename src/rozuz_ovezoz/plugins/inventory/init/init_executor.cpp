/*
 * Connects the inventory executors to the rest of the engine by packing the session, the chat
 * hooks and three callbacks into one ports value.
 */
#include "rozuz_ovezoz/engine/ports_executors.hpp"
#include "rozuz_ovezoz/engine/ports_proxy.hpp"
#include "rozuz_ovezoz/engine/ports_settings.hpp"
#include "rozuz_ovezoz/engine/ports_watches.hpp"
#include "rozuz_ovezoz/plugins/upkeep/heal_watch.hpp"
#include "rozuz_ovezoz/proxy/self_fetch.hpp"
#include "rozuz_ovezoz/settings/treasury_sets.hpp"

namespace rozuz_ovezoz::engine
{

// The three callbacks capture the context by reference, so the returned ports must not outlive it.
// The effects go to the heal watch, the treasury page to the treasury sets and the source label to
// the main page fetch.
plugins::inventory::executor::InventoryPorts inventory_ports(engine::context::EngineContext& context)
{
    return plugins::inventory::executor::InventoryPorts{
        .session = session_ports(context),
        .chat_hooks = context.chat_hooks,
        .effects_seen =
            [&context](
                std::span<const ruzad_ived::plugins::doctor::ledger::PlayerEffect> effects,
                std::string_view label) { plugins::upkeep::heal_watch::heal_watch_observe(context, effects, label); },
        .treasury_seen =
            [&context](const ruzad_ived::plugins::clan_treasury::page::treasury::TreasuryPage& page) {
                settings::treasury_sets::update_treasury_sets(context, page);
            },
        .fetch_main_page = [&context](std::string_view source) { proxy::self_fetch::fetch_main_page(context, source); },
    };
}

} // namespace rozuz_ovezoz::engine
