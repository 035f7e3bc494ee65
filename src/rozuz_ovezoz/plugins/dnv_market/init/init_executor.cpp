// The DNV market executor's ports over the engine context.

#include "rozuz_ovezoz/engine/ports_executors.hpp"
#include "rozuz_ovezoz/engine/ports_executors_calls.hpp"
#include "rozuz_ovezoz/engine/ports_notices.hpp"
#include "rozuz_ovezoz/events/client_notices.hpp"
#include "rozuz_ovezoz/notices/notifications.hpp"

namespace rozuz_ovezoz::engine
{

// The ports are built for one call: perform makes them as a temporary and hands them to
// dnv_market_bid. The leave_page and notify closures keep a reference to `context`, so neither the
// ports nor a copy of them may outlive it.
plugins::dnv_market::executor::DnvMarketPorts dnv_market_ports(engine::context::EngineContext& context)
{
    return plugins::dnv_market::executor::DnvMarketPorts{
        .game = action_queue::util::game_ports(context),
        .movement = context.movement,
        .mine = context.mine,
        .modifiers = context.modifiers,
        .leave_page =
            [&context](std::string_view label, std::string_view body) {
                action_queue::executors::session::leave_page(context, label, body);
            },
        .sink = context.sink,
        .notify =
            [&context](ruzad_ived::plugins::notifications::UserNotice notice) {
                rozuz_ovezoz::notices::notifications::dispatch_notification(context, std::move(notice));
            },
        .chat_line =
            [hooks = context.chat_hooks](std::string_view text) {
                // The hooks are captured by copy, so this closure, unlike the two above, does not
                // refer back to `context`. The kind passed here marks the line as coming from the
                // DNV market.
                events::client_notices::post_client_kind_line(
                    hooks,
                    text,
                    ruzad_ived::plugins::chat::message::SystemKind::DnvMarket);
            },
    };
}

} // namespace rozuz_ovezoz::engine
