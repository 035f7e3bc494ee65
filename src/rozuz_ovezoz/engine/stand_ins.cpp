/*
 * Most of these functions have empty bodies, so calling them changes nothing and their unnamed
 * parameters are never read. Two do work: one passes a page on to the player executor's replay
 * store, the other turns a page body into a JSON event and queues it on the hunt driver's channel.
 */
#include "rozuz_ovezoz/engine/stand_ins.hpp"

#include <utility>

#include "rozuz_ovezoz/action_queue/executors/player.hpp"
#include "rozuz_ovezoz/event_sender.hpp"
#include "rozuz_ovezoz/plugins/hunt/pages.hpp"

namespace rozuz_ovezoz::engine::stand_ins
{

void reseed_city_room(context::EngineContext&, std::string_view) {}

void store_page_for_replay(
    context::EngineContext& context,
    std::string_view body,
    const ruzad_ived::page::PageKind& session_page)
{
    action_queue::executors::player::keep_main_for_replay(body, session_page, context);
}

void observe_hunt_page(context::EngineContext& context, std::string_view body)
{
    // A context may carry no hunt record; the body is then not even parsed, and the caller is not
    // told.
    if (context.hunt)
    {
        event_sender::send_event(
            context.hunt->events.sender,
            "hunt: feeding WornObserved failed",
            plugins::hunt::hunt_event_json(plugins::hunt::carve_answer(body)));
    }
}

void charge_consumable_spend(context::EngineContext&, action_queue::executors::items::SpendActivity, std::string_view)
{}

void heal_watch_self_info(
    context::EngineContext&,
    const std::vector<ruzad_ived::page::self_info::ActiveEffect>&,
    std::string_view)
{}

void elixir_watch_observe(
    context::EngineContext&,
    const settings::push_state::RestoreElixirConfig&,
    const ruzad_ived::page::vitals::PageVitals&,
    std::string_view)
{}

} // namespace rozuz_ovezoz::engine::stand_ins
