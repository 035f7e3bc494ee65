/*
 * Binds the engine context into two sets of ports, one for walking, transit and map actions and
 * one for leaving a building for the map. The executors see only these ports, and the lambdas in
 * them forward to the queue, session, proxy and map store code. Those lambdas hold the context by
 * reference, so neither set may be used after the context is gone.
 */
#include "rozuz_ovezoz/action_queue/executors/executors.hpp"
#include "rozuz_ovezoz/action_queue/executors/session.hpp"
#include "rozuz_ovezoz/engine/ports_executors.hpp"
#include "rozuz_ovezoz/engine/ports_pages.hpp"
#include "rozuz_ovezoz/engine/ports_proxy.hpp"
#include "rozuz_ovezoz/plugins/movement/records/map_store.hpp"
#include "rozuz_ovezoz/proxy/self_fetch.hpp"

namespace rozuz_ovezoz::engine
{

plugins::movement::executor::MovementPorts movement_ports(engine::context::EngineContext& context)
{
    // The sink and the movement record are handed over as they are; the work that needs the whole
    // context goes through a lambda.
    return plugins::movement::executor::MovementPorts{
        .game = action_queue::util::game_ports(context),
        .sink = context.sink,
        .movement = context.movement,
        .pages = rozuz_ovezoz::engine::page_ports(context),
        .extend_map_cooldown =
            [&context](std::uint16_t seconds) { action_queue::executors::extend_map_cooldown(context, seconds); },
        .refresh_frame =
            [&context](std::string_view source, ruzad_ived::page::PageKind::Variant kind) {
                action_queue::executors::refresh_frame_for_kind(context, source, kind);
            },
        .fetch_lenient =
            [&context](std::string path, std::string_view source) {
                // The path arrives by value and is moved on, while the source label comes from the
                // executor, so one port serves several callers.
                return proxy::self_fetch::fetch_page_via_proxy_lenient(context, std::move(path), source);
            },
        .leave_page =
            [&context](std::string_view label, std::string_view body) {
                action_queue::executors::session::leave_page(context, label, body);
            },
        .note_map_page =
            [&context](const ruzad_ived::page::MapPage& map) {
                action_queue::executors::session::note_map_page(context, map);
            },
    };
}

plugins::movement::executor::ExitPorts exit_ports(engine::context::EngineContext& context)
{
    plugins::movement::executor::ExitPorts ports;
    // Looks the escape up when called, not when the ports are built, so the answer follows the
    // page held at that moment.
    ports.escape = [&context] {
        return plugins::movement::map_store::read_current_page_escape(*context.proxy_state);
    };
    ports.fetch = [&context](std::string path) {
        return proxy::self_fetch::fetch_page_via_proxy_lenient(context, std::move(path), "building-exit");
    };
    ports.has_city_location = [&context] {
        return plugins::movement::map_store::current_city_location(context.movement->city_location).has_value();
    };
    ports.current_page_label = [&context] {
        // The temporary from lock_named lives until the end of this return expression, so the
        // label is copied into its own string before that temporary is destroyed.
        return std::string(action_queue::util::page_kind_label(
            *rozuz_ovezoz::locks::lock_named(context.proxy_state->current_page, proxy_state::slot::CURRENT_PAGE),
            "an unclassified page"));
    };
    return ports;
}

} // namespace rozuz_ovezoz::engine
