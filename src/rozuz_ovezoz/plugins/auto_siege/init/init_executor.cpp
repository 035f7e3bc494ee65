/*
 * Builds the port structs through which the arena, fort and city defence executors reach the
 * engine. The lambdas capture the context by reference, so it must outlive the returned structs
 * and any copy of their callbacks. Those callbacks do no work until an executor calls them.
 */
#include "rozuz_ovezoz/engine/ports_executors.hpp"
#include "rozuz_ovezoz/engine/ports_idle.hpp"
#include "rozuz_ovezoz/engine/ports_proxy.hpp"
#include "rozuz_ovezoz/plugins/player_actions/actions/executor.hpp"
#include "rozuz_ovezoz/proxy/self_fetch.hpp"
#include "rozuz_ovezoz/watches/idle.hpp"

namespace rozuz_ovezoz::engine
{

rozuz_ovezoz::plugins::auto_siege::executor_arena::ArenaPorts arena_ports(engine::context::EngineContext& context)
{
    return rozuz_ovezoz::plugins::auto_siege::executor_arena::ArenaPorts{
        .character_idle = [&context] { return rozuz_ovezoz::watches::idle::is_character_idle(context); },
        .movement = context.movement,
        .game = action_queue::util::game_ports(context),
        .keep_for_replay =
            [&context](std::string_view body) {
                // The kind is fixed here because this port serves the arena executor alone, so
                // that executor passes just the body.
                plugins::player_actions::executor::keep_main_for_replay(
                    body,
                    ruzad_ived::page::PageKind{ruzad_ived::page::PageKind::Variant::Arena},
                    context);
            },
        .sink = context.sink,
    };
}

rozuz_ovezoz::plugins::auto_siege::executor_fort::FortPorts fort_ports(engine::context::EngineContext& context)
{
    return rozuz_ovezoz::plugins::auto_siege::executor_fort::FortPorts{
        .game = action_queue::util::game_ports(context),
        .main_via_proxy = [&context] { return proxy::self_fetch::request_main_page_via_proxy(context); },
    };
}

rozuz_ovezoz::plugins::auto_siege::executor_citydef::CitydefPorts citydef_ports(engine::context::EngineContext& context)
{
    return rozuz_ovezoz::plugins::auto_siege::executor_citydef::CitydefPorts{
        .game = action_queue::util::game_ports(context),
        .keep_for_replay =
            [&context](std::string_view body, const ruzad_ived::page::PageKind& kind) {
                // The executor names the kind with each body, unlike the arena port. The kind
                // arrives by reference and is passed straight on within the same call.
                plugins::player_actions::executor::keep_main_for_replay(body, kind, context);
            },
        .sink = context.sink,
    };
}

} // namespace rozuz_ovezoz::engine
