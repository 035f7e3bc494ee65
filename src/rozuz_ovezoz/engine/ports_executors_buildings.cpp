/*
 * Assembles the ports for tile buildings, the dnv market and fair quests, copying handles out of
 * the context and wrapping calls that need the whole context in lambdas. Copied handles such as
 * movement and chat_hooks keep their targets alive; a lambda that captures &context does not, so
 * the ports may be used only while that context lives.
 */
#include "rozuz_ovezoz/engine/ports_executors.hpp"
#include "rozuz_ovezoz/engine/ports_notices.hpp"
#include "rozuz_ovezoz/engine/ports_proxy.hpp"
#include "rozuz_ovezoz/events/client_notices.hpp"
#include "rozuz_ovezoz/events/notifications.hpp"
#include "rozuz_ovezoz/proxy/self_fetch.hpp"

namespace rozuz_ovezoz::action_queue::executor_ports
{

executors::tile_building::TileBuildingPorts tile_building_ports(engine::context::EngineContext& context)
{
    return executors::tile_building::TileBuildingPorts{
        .game = util::game_ports(context),
        .sink = context.sink,
        .link_url = link_url_port(context),
        .fetch_via_proxy =
            [&context](std::string path, std::string_view source) {
                // The path is owned and moved on, but source is only a view, so its text must last
                // until the fetch returns.
                return proxy::self_fetch::fetch_page_via_proxy(context, std::move(path), source);
            },
    };
}

executors::dnv_market::DnvMarketPorts dnv_market_ports(engine::context::EngineContext& context)
{
    return executors::dnv_market::DnvMarketPorts{
        .game = util::game_ports(context),
        .movement = context.movement,
        .mine = context.mine,
        .modifiers = context.modifiers,
        .leave_page =
            [&context](std::string_view label, std::string_view body) {
                // Uses the overload that takes a context, so session ports are built when a page
                // is left, not when these ports are.
                executors::session::leave_page(context, label, body);
            },
        .sink = context.sink,
        .notify =
            [&context](ruzad_ived::plugins::notifications::UserNotice notice) {
                notifications::dispatch_notification(context, std::move(notice));
            },
        .chat_line =
            [hooks = context.chat_hooks](std::string_view text) { client_notices::post_client_chat_line(hooks, text); },
    };
}

executors::fair_quests::FairQuestsPorts fair_quests_ports(engine::context::EngineContext& context)
{
    return executors::fair_quests::FairQuestsPorts{.session = session_ports(context)};
}

} // namespace rozuz_ovezoz::action_queue::executor_ports
