// The mine executor's ports over the engine context.

#include "rozuz_ovezoz/action_queue/executors/executors.hpp"
#include "rozuz_ovezoz/engine/ports_executors.hpp"
#include "rozuz_ovezoz/plugins/inventory/actions/executor.hpp"
#include "rozuz_ovezoz/plugins/mines/pages.hpp"
#include "rozuz_ovezoz/proxy_state/proxy_state.hpp"
#include "rozuz_ovezoz/stores/player_state.hpp"
#include "rozuz_ovezoz/upstream/hosts.hpp"

namespace rozuz_ovezoz::engine
{

// Most of the hooks hold the context by reference, so it must outlive the returned ports.
plugins::mines::executor::MineAjaxPorts mine_ajax_ports(engine::context::EngineContext& context)
{
    return plugins::mines::executor::MineAjaxPorts{
        .url = [hosts = context.upstream_hosts](
                   std::string_view path) { return upstream::hosts::upstream_url(*hosts, path); },
        .get =
            [&context](const std::string& url, std::string_view label) {
                // A plain GET with no attempt count, unlike the equip's way back.
                return action_queue::util::get_body(context, url, label);
            },
        .mine = context.mine,
        .page_changed =
            [&context](const ruzad_ived::plugins::mines::parser::MinePage& page) {
                // The inventory's entry is stored before the page is announced, so a listener that
                // reacts at once finds the new codes in place.
                plugins::mines::pages::store_inv_entry(*context.proxy, page);
                plugins::mines::pages::emit_mine_page(*context.sink, page);
            },
        .refresh_self_info = [&context] { (void)plugins::inventory::executor::fetch_self_info(context); },
        .reload_frame =
            [&context] {
                // Passes the source name of the reload along with the page kind it is meant for,
                // the mine.
                action_queue::executors::refresh_frame_for_kind(
                    context,
                    plugins::mines::executor::COOLDOWN_RELOAD_SOURCE,
                    ruzad_ived::page::PageKind::Variant::Mine);
            },
        .tire =
            [&context] {
                // The estimate is raised in the stored player state first, and the reading that
                // comes back is what gets shown.
                const auto reading =
                    stores::player_state::raise_fatigue_estimate(context.proxy_state->player_state, *context.sink);
                // While the tiredness is not known there is no number to show, so nothing is
                // emitted.
                if (reading.known)
                {
                    stores::player_state::emit_player_tiredness(*context.sink, reading.value);
                }
            },
    };
}

} // namespace rozuz_ovezoz::engine
