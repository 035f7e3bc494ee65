/*
 * Fills the ports of the slot machine series from the engine context. The closures hold their own
 * copies of the handles, so they don't depend on the context reference after the call.
 */
#include "rozuz_ovezoz/plugins/slot_machine/init/init_ports.hpp"

#include <string>

#include "rozuz_ovezoz/engine/ports_notices.hpp"
#include "rozuz_ovezoz/engine/ports_proxy.hpp"
#include "rozuz_ovezoz/proxy/self_fetch.hpp"
#include "rozuz_ovezoz/proxy_state/proxy_state.hpp"

namespace rozuz_ovezoz::plugins::slot_machine::init_ports
{

plugins::slot_machine::SlotSeriesPorts slot_series_ports(const engine::context::EngineContext& context)
{
    namespace sm = plugins::slot_machine;
    return sm::SlotSeriesPorts{
        .record = context.slot_machine,
        .sink = context.sink,
        .current_page = [state = context.proxy_state] { return proxy_state::current_page_kind(*state); },
        .player = context.player_settings,
        .actions = context.action_queue,
        .stop = engine::context::stop_token_of(context),
        .chat_hooks = context.chat_hooks,
        .notices = engine::notice_ports(context),
        .reload_page =
            [runtime = context.runtime, fetch = engine::self_fetch_ports(context)] {
                // The fetch runs in a spawned task, so the caller doesn't wait for it. The task
                // copies the fetch ports, as it can outlive the call that started it, and the
                // result of the fetch is dropped.
                runtime->spawn("slot-machine-reload", [fetch] {
                    (void)
                        proxy::self_fetch::fetch_page_via_proxy(fetch, std::string(sm::SLOT_PAGE_PATH), "slot-machine");
                });
            },
    };
}

} // namespace rozuz_ovezoz::plugins::slot_machine::init_ports
