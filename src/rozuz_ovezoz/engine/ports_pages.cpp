/*
 * Builds the ports for handling game pages, in a plain form and in a map form that also reports
 * vitals, and runs the return to the map. The ports work from copied handles and ports built up
 * front, while the return works on closures over its own stack frame for the length of one call.
 */
#include "rozuz_ovezoz/engine/ports_pages.hpp"

#include <utility>

#include "rozuz_ovezoz/engine/ports_executors.hpp"
#include "rozuz_ovezoz/engine/ports_notices.hpp"
#include "rozuz_ovezoz/engine/ports_proxy.hpp"
#include "rozuz_ovezoz/engine/ports_watches.hpp"
#include "rozuz_ovezoz/plugins/chat/roster_mode.hpp"
#include "rozuz_ovezoz/plugins/movement/actions/executor.hpp"
#include "rozuz_ovezoz/plugins/movement/records/map_store.hpp"
#include "rozuz_ovezoz/plugins/upkeep/elixir_watch.hpp"
#include "rozuz_ovezoz/proxy/page_flags.hpp"
#include "rozuz_ovezoz/proxy/self_fetch.hpp"
#include "rozuz_ovezoz/proxy/service.hpp"
#include "ruzad_ived/plugins/movement/driver/state.hpp"

namespace rozuz_ovezoz::engine
{

plugins::movement::pages::PagePorts page_ports(const engine::context::EngineContext& context)
{
    // The inventory entry link is replaced under a write lock that lasts only for that one
    // assignment. vitals_seen stays empty here and must be tested before use.
    return plugins::movement::pages::PagePorts{
        .movement = context.movement,
        .sink = context.sink,
        .proxy_state = context.proxy_state,
        .dig_site_found =
            [notices = engine::notice_ports(context)](std::optional<std::string> tile) {
                rozuz_ovezoz::notices::notifications::dispatch_notification(
                    notices,
                    ruzad_ived::plugins::notifications::notice::DigSiteFound{std::move(tile)});
            },
        .store_inv_entry_url =
            [proxy = context.proxy](std::string link) {
                *locks::write_named(proxy->inv_entry_url, proxy::page_flags::INV_ENTRY_URL_SLOT) = std::move(link);
            },
        .chat_hooks = context.chat_hooks,
        .vitals_seen = {},
        .roster_moved = [chat = context.chat](std::uint64_t now_ms) -> std::expected<void, std::string> {
            if (!chat)
            {
                // An empty expected<void> is a success, so a missing chat is not reported as an
                // error.
                return {};
            }
            return plugins::chat::roster_mode::send_position_changed(chat->commands.sender, now_ms);
        },
    };
}

plugins::movement::pages::PagePorts map_page_ports(const engine::context::EngineContext& context)
{
    plugins::movement::pages::PagePorts ports = page_ports(context);
    // The only difference from page_ports: vitals on a page now reach the elixir watch, through
    // watch ports built once here.
    ports.vitals_seen = [watch =
                             engine::elixir_watch_ports(context)](const ruzad_ived::page::vitals::PageVitals& vitals) {
        plugins::upkeep::elixir_watch::note_vitals_max(watch, vitals);
    };
    return ports;
}

void return_to_map(const engine::context::EngineContext& context, std::string_view source)
{
    // The parameter is const, so the exit works on a mutable copy. Replacing a member of the copy
    // does not touch the caller's context, though the copied handles still lead to the same
    // records.
    engine::context::EngineContext exit_context = context;
    const proxy::self_fetch::PlayableReturnPorts exit{
        .city_location_known =
            [&context] {
                // Only the presence of a location counts, and it is looked up when asked, not
                // before the return starts.
                return plugins::movement::map_store::current_city_location(context.movement->city_location).has_value();
            },
        .exit_building =
            [&exit_context] {
                return ruzad_ived::plugins::movement::driver::state::value(
                    plugins::movement::executor::exit_building_to_map(engine::exit_ports(exit_context)));
            },
    };
    // Both closures in exit refer to this function's parameter and local copy, so they must not be
    // kept after this call.
    proxy::self_fetch::return_to_map(self_fetch_ports(context), exit, source);
}

} // namespace rozuz_ovezoz::engine
