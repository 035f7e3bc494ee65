/*
 * Builds the ports through which the craft executors reach the game, keep a page for replay and
 * request the main page.
 */
#include "rozuz_ovezoz/engine/ports_executors.hpp"
#include "rozuz_ovezoz/engine/ports_proxy.hpp"
#include "rozuz_ovezoz/plugins/player_actions/actions/executor.hpp"
#include "rozuz_ovezoz/proxy/self_fetch.hpp"

namespace rozuz_ovezoz::engine
{

// Both closures hold the context by reference, so the returned ports must not outlive it.
plugins::craft::executor::CraftPorts craft_ports(engine::context::EngineContext& context)
{
    return plugins::craft::executor::CraftPorts{
        .game = action_queue::util::game_ports(context),
        .keep_for_replay =
            [&context](std::string_view body) {
                // The body is kept under the Craft page kind.
                plugins::player_actions::executor::keep_main_for_replay(
                    body,
                    ruzad_ived::page::PageKind{ruzad_ived::page::PageKind::Variant::Craft},
                    context);
            },
        .main_via_proxy = [&context] { return proxy::self_fetch::request_main_page_via_proxy(context); },
    };
}

} // namespace rozuz_ovezoz::engine
