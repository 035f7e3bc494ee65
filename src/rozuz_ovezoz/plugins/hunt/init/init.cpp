// The hunt plugin's set-up: the driver task with its ports, and the page
// callbacks of battle pages and of the pages that end a fight's tally.

#include <memory>
#include <optional>
#include <utility>

#include "common/log.hpp"
#include "rozuz_ovezoz/action_queue/action_box.hpp"
#include "rozuz_ovezoz/engine/ports.hpp"
#include "rozuz_ovezoz/engine/ports_notices.hpp"
#include "rozuz_ovezoz/engine/ports_settings.hpp"
#include "rozuz_ovezoz/events/client_notices.hpp"
#include "rozuz_ovezoz/events/event_sender.hpp"
#include "rozuz_ovezoz/notices/notifications.hpp"
#include "rozuz_ovezoz/plugins/chat/init/init_ports.hpp"
#include "rozuz_ovezoz/plugins/hunt/driver.hpp"
#include "rozuz_ovezoz/plugins/hunt/journal.hpp"
#include "rozuz_ovezoz/plugins/hunt/pages.hpp"
#include "rozuz_ovezoz/plugins/movement/busy.hpp"
#include "rozuz_ovezoz/plugins/movement/records/record.hpp"
#include "rozuz_ovezoz/plugins/plugins.hpp"
#include "rozuz_ovezoz/plugins/registry.hpp"
#include "rozuz_ovezoz/proxy_state/request_window.hpp"
#include "rozuz_ovezoz/records/services.hpp"
#include "rozuz_ovezoz/settings/feature_edits.hpp"
#include "rozuz_ovezoz/settings/settings.hpp"
#include "rozuz_ovezoz/tasks/channels.hpp"
#include "ruzad_ived/plugins/fishing/step.hpp"
#include "ruzad_ived/plugins/movement/driver/state.hpp"
#include "ruzad_ived/plugins/notifications/notifications.hpp"

namespace rozuz_ovezoz::plugins
{

namespace
{

using engine::context::EngineContext;
namespace nt = ruzad_ived::plugins::notifications;

constexpr std::string_view PUBLISHED_SLOT = "HuntState.state";

// The callbacks run in the driver task after `hunt_init` has returned, so they capture copies: a
// shared handle where one is enough, otherwise the whole context by value. Capturing the `context`
// parameter by reference would tie the task to the caller's object.
hunt::HuntPorts driver_ports(EngineContext& context, const std::shared_ptr<hunt::HuntState>& state)
{
    hunt::HuntPorts ports;
    ports.state = state;
    ports.enqueue = [queue = context.action_queue](action_queue::ActionBox action) {
        return action_queue::enqueue_action(*queue, std::move(action));
    };
    ports.movement_not_resting = [movement = context.movement]() {
        return plugins::movement::busy::movement_walk_active(*movement);
    };
    // Both settings are looked up at each call, so no margin is kept here between calls. The
    // reader takes whole sections, so each value is wrapped: a player value of 30 becomes
    // {"overweightBufferKg": 30}, and an unset one leaves its object empty. The two stay separate
    // so that the reader can choose between them.
    ports.overweight_margin_kg = [context]() {
        nlohmann::json own = nlohmann::json::object();
        if (auto value = settings::read_player_setting(*context.player_settings, "inventory", "overweightBufferKg"))
        {
            own["overweightBufferKg"] = std::move(*value);
        }
        nlohmann::json global = nlohmann::json::object();
        if (auto value = settings::read_global_setting(*context.settings_data, "inventory", "overweightBufferKg"))
        {
            global["overweightBufferKg"] = std::move(*value);
        }
        return ruzad_ived::plugins::fishing::step::read_overweight_buffer_kg(&own, &global);
    };
    ports.now_ms = proxy_state::request_window::unix_now_ms;
    ports.weight_reading = [inventory = context.inventory]() {
        return inventory::read_weight_slot(*inventory);
    };
    ports.journal = [records = engine::record_ports(context)](const hunt::journal::HuntJournalEntry& entry) {
        hunt::journal::append_hunt_journal(hunt::journal::hunt_journal(), records, entry);
    };
    ports.post_line = [context](std::string text, bool urgent) {
        plugins::chat::init_ports::post_flagged_client_line(context, text, urgent, false);
    };
    // `mutable` makes the captured context copy modifiable inside the call; without it the copy
    // would be const there.
    ports.notify_no_knife = [context]() mutable {
        rozuz_ovezoz::notices::notifications::dispatch_notification(
            context,
            nt::notice::AutomationStopped{nt::automation_stop::Other{
                .text = std::string(ruzad_ived::plugins::hunt::EQUIP_GAVE_UP_NOTICE),
                .automation = nt::AutomationLoop::Hunt}});
    };
    // Writes the setting only; the driver's status is not touched from here.
    ports.save_auto_hunt_off = [context]() mutable {
        settings::feature_edits::save_settings_section(engine::publish_ports(context), "hunt", "autoHunt", false);
    };
    ports.notify_overweight = [context]() mutable {
        rozuz_ovezoz::notices::notifications::dispatch_notification(
            context,
            nt::notice::AutomationStopped{nt::automation_stop::Overweight{}});
    };
    ports.emit = [sink = context.sink](std::string_view name, nlohmann::ordered_json payload) {
        sink->emit(name, std::move(payload));
    };
    // Present exactly while the hunt is on: the battle automation carves then.
    ports.mirror = [record = context.hunt](const hunt::HuntStatus& status) {
        // Stays empty while hunting is off, and assigning the empty value clears whatever status
        // was published before. The JSON is built before the lock is taken, so the lock covers
        // just the assignment.
        std::optional<nlohmann::json> published;
        if (hunt::hunt_enabled(status))
        {
            // Dumping with `replace` turns invalid UTF-8 in the status texts into U+FFFD, and
            // parsing the result gives a plain `json` value. With the bad bytes kept, a later dump
            // with the default error handler would throw.
            published = nlohmann::json::parse(
                hunt::hunt_state_json(status).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
        }
        *locks::lock_named(record->state, PUBLISHED_SLOT) = std::move(published);
    };
    return ports;
}

hunt::PagePorts page_ports(EngineContext& context, const std::shared_ptr<hunt::HuntState>& state)
{
    hunt::PagePorts ports;
    ports.state = state;
    // The sending end of the channel whose receiver the driver task holds. The event crosses it as
    // JSON, and the result of the attempt goes back to the page code; nothing is retried here.
    ports.feed = [record = context.hunt](const hunt::HuntEvent& event) {
        return rozuz_ovezoz::events::event_sender::try_send_event(record->events.sender, hunt::hunt_event_json(event));
    };
    ports.inventory = context.inventory;
    ports.sink = context.sink;
    ports.journal = [records = engine::record_ports(context)](const hunt::journal::HuntJournalEntry& entry) {
        hunt::journal::append_hunt_journal(hunt::journal::hunt_journal(), records, entry);
    };
    ports.post_line = [hooks = context.chat_hooks](std::string text) {
        rozuz_ovezoz::events::client_notices::post_client_chat_line(hooks, text);
    };
    // The registry lives in the context: the scan's task gets the parts it
    // needs, never the context itself.
    ports.start_scan = [runtime = context.runtime,
                        scan = hunt::ScanPorts{
                            .inventory = context.inventory,
                            .deferred = context.deferred,
                            .actions = context.action_queue,
                            .stop = engine::context::stop_token_of(context)}]() {
        // The scan is a task of its own, so the page callback does not wait for it. The task
        // copies `scan`, handles and stop token included, and so does not need these ports to
        // outlive it.
        runtime->spawn("hunt-after-fight-scan", [scan] {
            hunt::scan_holdings(scan, hunt::SCAN_LABEL, hunt::ScanMode::Staged);
        });
    };
    ports.now_ms = proxy_state::request_window::unix_now_ms;
    return ports;
}

} // namespace

// Must run once per context: it takes the receiving end of the hunt channel and moves it into the
// driver task. The receiver is taken before any page callback that feeds the channel is
// registered.
void hunt_init(EngineContext& context)
{
    auto events = tasks::channels::take_receiver(context.hunt->events, "hunt init runs once");
    auto state = std::make_shared<hunt::HuntState>();
    auto& parsers = *context.parser_registry;
    // Both callbacks below copy these ports, and the pointer inside leads to the same `HuntState`
    // that the driver gets. A separate state for either side would hide what the other one
    // records.
    const hunt::PagePorts pages = page_ports(context, state);
    registry::register_battle_parser(parsers, [pages](std::string_view body) {
        hunt::on_hunt_battle_page(pages, body);
    });
    // One handler serves the map, inventory, info and login pages alike; each registration
    // receives its own copy of it.
    auto other = [pages](std::string_view body) {
        hunt::on_hunt_other_page(pages, body);
    };
    registry::register_map_parser(parsers, other);
    registry::register_inventory_page_callback(parsers, other);
    registry::register_info_page_callback(parsers, other);
    registry::register_login_parser(parsers, other);
    // The driver's ports are built in the capture list, on the calling thread, while `context` is
    // certainly valid. The lambda is `mutable` because its body moves the ports and the receiver
    // out, which also means it can be run only once.
    context.runtime->spawn(
        "hunt-driver",
        [ports = driver_ports(context, state),
         events = std::move(events),
         stop = engine::context::stop_token_of(context)]() mutable {
            hunt::run_hunt_driver(std::move(ports), std::move(events), stop);
        });
}

} // namespace rozuz_ovezoz::plugins
