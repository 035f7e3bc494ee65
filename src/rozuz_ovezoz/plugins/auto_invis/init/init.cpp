// The auto-invisibility plugin's set-up: the driver task with its ports, and
// the inventory callback that lets missing items be tried again.

#include <chrono>
#include <utility>

#include "rozuz_ovezoz/action_queue/action_box.hpp"
#include "rozuz_ovezoz/action_queue/deferred.hpp"
#include "rozuz_ovezoz/engine/ports.hpp"
#include "rozuz_ovezoz/events/event_sender.hpp"
#include "rozuz_ovezoz/plugins/auto_invis/driver.hpp"
#include "rozuz_ovezoz/plugins/chat/init/init_ports.hpp"
#include "rozuz_ovezoz/plugins/chat/roster_mode.hpp"
#include "rozuz_ovezoz/plugins/plugins.hpp"
#include "rozuz_ovezoz/plugins/registry.hpp"
#include "rozuz_ovezoz/tasks/channels.hpp"

namespace rozuz_ovezoz::plugins
{

namespace
{

using engine::context::EngineContext;

// Each port is a closure that outlives this call, so it captures copies: `post_line` takes the
// whole context, the others just the handle they use. Capturing the `context` reference itself
// would leave the driver's task depending on the caller's object.
auto_invis::AutoInvisPorts auto_invis_ports(EngineContext& context)
{
    auto_invis::AutoInvisPorts ports;
    ports.now_ms = [] {
        return static_cast<std::uint64_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
                .count());
    };
    // `alert` is passed on as two opposite flags: a warning gives true and false, an ordinary line
    // false and true.
    ports.post_line = [context](std::string text, bool alert) {
        plugins::chat::init_ports::post_flagged_client_line(context, text, alert, !alert);
    };
    ports.refresh_roster = [chat = context.chat]() {
        return chat::roster_mode::send_refresh(chat->commands.sender, false);
    };
    ports.stage = [deferred = context.deferred](action_queue::ActionBox action) {
        return action_queue::deferred::enqueue_deferred(action_queue::deferred::queue_of(*deferred), std::move(action));
    };
    ports.cancel = [deferred = context.deferred](std::uint64_t id) {
        return action_queue::deferred::cancel_deferred_action(action_queue::deferred::queue_of(*deferred), id);
    };
    ports.spawn = [runtime = context.runtime](std::function<void()> body) {
        runtime->spawn("auto-invis-use", std::move(body));
    };
    // This writes to the same channel the driver reads, so a use's short task hands its result
    // over as a message and never touches the driver's state directly.
    ports.send_self = [channel = context.auto_invis](nlohmann::json message) {
        rozuz_ovezoz::events::event_sender::send_event(channel->sender, auto_invis::USE_LABEL, std::move(message));
    };
    return ports;
}

} // namespace

void init_auto_invis(EngineContext& context)
{
    // The receiver is moved out of the shared channel, so this can be done once per context. The
    // sender stays behind for the callback below and for `send_self`.
    auto events = tasks::channels::take_receiver(*context.auto_invis, "auto-invis init runs once");
    // The callback ignores its argument and only queues a bare JSON string, one of the channel's
    // message forms. The driver's state changes later, on its own task.
    registry::register_inventory_entered_callback(
        *context.parser_registry,
        [channel = context.auto_invis](std::string_view) {
            rozuz_ovezoz::events::event_sender::send_event(
                channel->sender,
                "inventory opened",
                nlohmann::json("InventoryOpened"));
        });
    context.runtime->spawn(
        "auto-invis",
        [ports = auto_invis_ports(context),
         events = std::move(events),
         stop = engine::context::stop_token_of(context)]() mutable {
            // Ports and receiver are moved out of the closure, hence `mutable`; the body can run
            // only once.
            auto_invis::run_auto_invis_driver(std::move(ports), std::move(events), stop);
        });
}

} // namespace rozuz_ovezoz::plugins
