// The loadout plugin's set-up: the driver task with its ports, and the
// inventory page callback that hands the belt and pocket it shows to the
// driver.

#include <utility>

#include "common/log.hpp"
#include "rozuz_ovezoz/action_queue/action_box.hpp"
#include "rozuz_ovezoz/engine/ports.hpp"
#include "rozuz_ovezoz/engine/ports_notices.hpp"
#include "rozuz_ovezoz/engine/ports_settings.hpp"
#include "rozuz_ovezoz/events/event_sender.hpp"
#include "rozuz_ovezoz/notices/notifications.hpp"
#include "rozuz_ovezoz/plugins/chat/init/init_ports.hpp"
#include "rozuz_ovezoz/plugins/inventory/inventory.hpp"
#include "rozuz_ovezoz/plugins/loadout/driver.hpp"
#include "rozuz_ovezoz/plugins/movement/busy.hpp"
#include "rozuz_ovezoz/plugins/movement/records/record.hpp"
#include "rozuz_ovezoz/plugins/plugins.hpp"
#include "rozuz_ovezoz/proxy_state/request_window.hpp"
#include "rozuz_ovezoz/settings/feature_edits.hpp"
#include "rozuz_ovezoz/tasks/channels.hpp"
#include "rozuz_ovezoz/watches/idle.hpp"
#include "ruzad_ived/plugins/notifications/notifications.hpp"

namespace rozuz_ovezoz::plugins
{

namespace
{

using engine::context::EngineContext;

loadout::LoadoutPorts loadout_ports(EngineContext& context)
{
    loadout::LoadoutPorts ports;
    ports.enqueue = [queue = context.action_queue](action_queue::ActionBox action) {
        return action_queue::enqueue_action(*queue, std::move(action));
    };
    ports.ready = [context]() {
        return rozuz_ovezoz::watches::idle::inventory_ready(*context.proxy_state, *context.modifiers) &&
               !plugins::movement::map_cooldown_active(*context.movement, proxy_state::request_window::unix_now_ms()) &&
               !plugins::movement::busy::movement_is_busy(*context.movement);
    };
    ports.post_line = [context](std::string text, bool urgent) {
        plugins::chat::init_ports::post_flagged_client_line(context, text, urgent, false);
    };
    ports.save_disabled = [context]() mutable {
        // The push gates learn of the stop, so that switching the feature on
        // again reaches the driver.
        settings::feature_edits::save_settings_section(engine::publish_ports(context), "loadout", "enabled", false);
    };
    ports.notify_stop = [context](std::string text) mutable {
        namespace nt = ruzad_ived::plugins::notifications;
        rozuz_ovezoz::notices::notifications::dispatch_notification(
            context,
            nt::notice::AutomationStopped{
                nt::automation_stop::Other{.text = std::move(text), .automation = nt::AutomationLoop::BeltPocket}});
    };
    return ports;
}

} // namespace

void loadout_init(EngineContext& context)
{
    auto events = tasks::channels::take_receiver(*context.loadout, "loadout init runs once");
    // Every inventory page the inventory reads, the frame's and those an
    // action fetched, tells the driver what the belt and pocket hold.
    if (context.inventory)
    {
        *locks::lock_named(context.inventory->occupancy_seen, inventory::OCCUPANCY_SEEN_SLOT) =
            [channel = context.loadout](const loadout::kinds::SlotOccupancy& occupancy) {
                rozuz_ovezoz::events::event_sender::send_event(
                    channel->sender,
                    "loadout: occupancy",
                    nlohmann::json{{"kind", "occupancy"}, {"occupancy", loadout::occupancy_json(occupancy)}});
            };
    }
    context.runtime->spawn(
        "loadout-driver",
        [ports = loadout_ports(context),
         events = std::move(events),
         stop = engine::context::stop_token_of(context)]() mutable {
            loadout::run_loadout_driver(std::move(ports), std::move(events), stop);
        });
}

} // namespace rozuz_ovezoz::plugins
