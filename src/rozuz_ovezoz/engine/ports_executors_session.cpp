#include <utility>

#include "rozuz_ovezoz/action_queue/deferred.hpp"
#include "rozuz_ovezoz/engine/ports_executors.hpp"
#include "rozuz_ovezoz/engine/ports_idle.hpp"
#include "rozuz_ovezoz/engine/ports_pages.hpp"
#include "rozuz_ovezoz/engine/ports_proxy.hpp"
#include "rozuz_ovezoz/engine/ports_watches.hpp"
#include "rozuz_ovezoz/plugins/inventory/inventory.hpp"
#include "rozuz_ovezoz/plugins/mines/init_ports.hpp"
#include "rozuz_ovezoz/plugins/mines/pages.hpp"
#include "rozuz_ovezoz/plugins/player_actions/executor.hpp"
#include "rozuz_ovezoz/plugins/upkeep/elixir_watch.hpp"
#include "rozuz_ovezoz/proxy/readiness.hpp"
#include "rozuz_ovezoz/watches/idle.hpp"

namespace rozuz_ovezoz::action_queue::executor_ports
{

executors::session::SessionPorts session_ports(engine::context::EngineContext& context)
{
    return executors::session::SessionPorts{
        .game = util::game_ports(context),
        .busy = util::busy_ports(context),
        .proxy = context.proxy,
        .inventory = context.inventory,
        .deferred = context.deferred,
        .movement = context.movement,
        .modifiers = context.modifiers,
        .map_pages = movement_pages::page_ports(context),
        .free_to_act =
            [&context](std::string_view label) { return proxy::readiness::ensure_free_to_act(context, label); },
        .battle_text = [&context](std::string_view label) { return engine::idle::busy_text_battle(context, label); },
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
                plugins::mines::pages::on_mine_page(context, std::move(page));
            },
    };
}

} // namespace rozuz_ovezoz::action_queue::executor_ports
