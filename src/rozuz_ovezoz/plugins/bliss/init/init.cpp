// The bliss plugin's set-up: the driver task with its ports, and the
// inventory callback that lets a blocked kind be tried again.

#include <utility>

#include "common/log.hpp"
#include "rozuz_ovezoz/action_queue/action_box.hpp"
#include "rozuz_ovezoz/action_queue/deferred.hpp"
#include "rozuz_ovezoz/engine/ports_notices.hpp"
#include "rozuz_ovezoz/engine/ports_watches.hpp"
#include "rozuz_ovezoz/events/event_sender.hpp"
#include "rozuz_ovezoz/events/event_sink.hpp"
#include "rozuz_ovezoz/notices/notifications.hpp"
#include "rozuz_ovezoz/plugins/bliss/driver.hpp"
#include "rozuz_ovezoz/plugins/movement/busy.hpp"
#include "rozuz_ovezoz/plugins/movement/records/record.hpp"
#include "rozuz_ovezoz/plugins/plugins.hpp"
#include "rozuz_ovezoz/plugins/registry.hpp"
#include "rozuz_ovezoz/proxy_state/proxy_state.hpp"
#include "rozuz_ovezoz/records/services.hpp"
#include "rozuz_ovezoz/settings/settings.hpp"
#include "rozuz_ovezoz/stores/tiredness.hpp"
#include "rozuz_ovezoz/tasks/channels.hpp"
#include "ruzad_ived/plugins/movement/driver/state.hpp"
#include "ruzad_ived/plugins/notifications/notifications.hpp"

namespace rozuz_ovezoz::plugins
{

namespace
{

using engine::context::EngineContext;

// Computed afresh from both settings stores on each call, so a caller sees the settings as they
// stand at that moment and not as they were at set-up.
ruzad_ived::plugins::bliss::items::BlissSettings effective_bliss_settings(EngineContext& context)
{
    const auto effective = settings::effective_plugin_settings(*context.settings_data, *context.player_settings);
    return ruzad_ived::plugins::bliss::items::read_bliss_settings(&effective.plugins);
}

// Sends one notice per spell without stock. This function only raises the flag and does not lower
// it, so until the flag is cleared elsewhere further calls end without a log line or a notice.
void notify_bliss_out_of_stock(EngineContext& context)
{
    // exchange raises the flag and yields its former value in one step. The first caller gets
    // false and goes on, a second gets true and leaves, even when both arrive together; a separate
    // read and write could let both send.
    if (context.push_state->bliss_out_of_stock.exchange(true))
    {
        return;
    }
    common::log::info(bliss::LOG_TARGET, "bliss: no блаж carried — out-of-stock notice sent");
    const auto settings = effective_bliss_settings(context);
    rozuz_ovezoz::notices::notifications::dispatch_notification(
        context,
        ruzad_ived::plugins::notifications::notice::BlissOut{std::string(bliss::out_of_stock_note(settings))});
}

// The ports live on in the driver task after this call has returned, so every lambda captures by
// value: the whole context, or just the handle it uses. A reference capture would dangle here,
// since the context is itself a by-value parameter.
bliss::BlissPorts bliss_ports(EngineContext context)
{
    bliss::BlissPorts ports;
    // mutable is needed because effective_bliss_settings takes a non-const reference, and the
    // captured copy would otherwise be const.
    ports.settings = [context]() mutable {
        return effective_bliss_settings(context);
    };
    ports.tiredness = [state = context.proxy_state]() -> std::optional<std::uint8_t> {
        // Flag and value come from one snapshot, so they belong together. An unknown tiredness is
        // passed on as none and not as 0, which would read as fully rested.
        const auto player = proxy_state::snapshot_player_state(*state);
        return player.fatigue_known ? std::optional<std::uint8_t>(player.fatigue) : std::nullopt;
    };
    ports.refresh_tiredness = [tired = engine::tiredness_ports(context)] {
        stores::tiredness::refresh_tiredness(tired, "bliss driver", bliss::TIREDNESS_WAIT);
    };
    ports.movement_not_resting = [movement = context.movement]() {
        return plugins::movement::busy::movement_walk_active(*movement);
    };
    ports.stage = [deferred = context.deferred](action_queue::ActionBox action) {
        (void)action_queue::deferred::enqueue_deferred(action_queue::deferred::queue_of(*deferred), std::move(action));
    };
    ports.emit = [sink = context.sink](std::string_view name, nlohmann::json payload) {
        sink->emit(name, std::move(payload));
    };
    ports.notify_out_of_stock = [context]() mutable {
        notify_bliss_out_of_stock(context);
    };
    return ports;
}

} // namespace

// Call it once per context, since it takes the one receiver of the bliss channel. The callback and
// the driver are joined only by that channel: the callback sends, the driver task receives.
void init_bliss(EngineContext& context)
{
    auto events = tasks::channels::take_receiver(*context.bliss, "bliss receiver taken exactly once at init");
    registry::register_inventory_entered_callback(
        *context.parser_registry,
        [channel = context.bliss](std::string_view) {
            // The callback does no bliss work itself and ignores its argument. It just posts an
            // event, which leaves the reaction to the driver's own task.
            rozuz_ovezoz::events::event_sender::send_event(
                channel->sender,
                "inventory opened",
                bliss::INVENTORY_OPENED);
        });
    context.runtime->spawn(
        "bliss-driver",
        [ports = bliss_ports(context),
         events = std::move(events),
         stop = engine::context::stop_token_of(context)]() mutable {
            // Ports and receiver are moved out of the lambda, so its body can run only once.
            bliss::run_bliss_driver(std::move(ports), std::move(events), stop);
        });
}

} // namespace rozuz_ovezoz::plugins
