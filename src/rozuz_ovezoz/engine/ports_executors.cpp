#include "rozuz_ovezoz/engine/ports_executors.hpp"

#include "rozuz_ovezoz/action_queue/executors/executors.hpp"
#include "rozuz_ovezoz/plugins/inventory/executor.hpp"
#include "rozuz_ovezoz/plugins/mines/pages.hpp"
#include "rozuz_ovezoz/session/post_login.hpp"
#include "rozuz_ovezoz/upstream/hosts.hpp"

namespace rozuz_ovezoz::action_queue::executor_ports
{

std::function<std::expected<std::string, std::string>(std::string_view link)> link_url_port(
    const engine::context::EngineContext& context)
{
    return [hosts = context.upstream_hosts](std::string_view link) {
        return executors::session::page_link_url(*hosts, link);
    };
}

executors::post_office::PostOfficePorts post_office_ports(engine::context::EngineContext& context)
{
    return executors::post_office::PostOfficePorts{
        .logged_in =
            [state = context.proxy_state] {
                return rozuz_ovezoz::session::post_login::character_cookie(*state).has_value();
            },
        .get_link = executors::inventory::link_get(context),
        .pause = [stop = engine::context::stop_token_of(
                      context)] { return executors::inventory::pause_between_requests(stop); },
        .busy = util::busy_ports(context),
    };
}

executors::mine::MineAjaxPorts mine_ajax_ports(engine::context::EngineContext& context)
{
    return executors::mine::MineAjaxPorts{
        .url = [hosts = context.upstream_hosts](
                   std::string_view path) { return upstream::hosts::upstream_url(*hosts, path); },
        .get =
            [&context](const std::string& url, std::string_view label) { return util::get_body(context, url, label); },
        .mine = context.mine,
        .page_changed =
            [&context](const ruzad_ived::plugins::movement::mine::parser::MinePage& page) {
                mine_pages::store_inv_entry(*context.proxy, page);
                mine_pages::emit_mine_page(*context.sink, page);
            },
        .refresh_self_info = [&context] { (void)executors::inventory::fetch_self_info(context); },
        .reload_frame =
            [&context] {
                executors::refresh_frame_for_kind(
                    context,
                    executors::mine::COOLDOWN_RELOAD_SOURCE,
                    ruzad_ived::page::PageKind::Variant::Mine);
            },
    };
}

} // namespace rozuz_ovezoz::action_queue::executor_ports
