#include "rozuz_ovezoz/engine/ports_executors.hpp"
#include "rozuz_ovezoz/engine/ports_proxy.hpp"
#include "rozuz_ovezoz/plugins/player_actions/actions/executor.hpp"
#include "rozuz_ovezoz/proxy/self_fetch.hpp"

namespace rozuz_ovezoz::engine
{

plugins::battle::executor::BattlePorts battle_ports(engine::context::EngineContext& context)
{
    return plugins::battle::executor::BattlePorts{
        .game = action_queue::util::game_ports(context),
        .server_clock = context.server_clock,
        .battle = context.battle,
        .modifiers = context.modifiers,
        .hunt = context.hunt,
        .sink = context.sink,
        .keep_for_replay =
            [&context](std::string_view body) {
                plugins::player_actions::executor::keep_main_for_replay(
                    body,
                    ruzad_ived::page::PageKind{ruzad_ived::page::PageKind::Variant::Battle},
                    context);
            },
        // The re-read runs on a task of its own after the action: it holds
        // the context's handles, not the reference. Made only for an end
        // screen, so a turn copies no context.
        .settle =
            [&context] {
                return plugins::battle::settle::SettlePorts{
                    .battle = context.battle,
                    .proxy = context.proxy_state,
                    .reread = [context]() { return proxy::self_fetch::request_main_page_via_proxy(context).status; },
                    .stop = engine::context::stop_token_of(context),
                };
            },
        .spawn =
            [runtime = context.runtime](std::string name, std::move_only_function<void()> body) {
                runtime->spawn(std::move(name), std::move(body));
            },
    };
}

} // namespace rozuz_ovezoz::engine
