// The craft plugin's wiring: the workshop and dwarf shop page callbacks,
// built on the craft record, the event sink and the craft settings; and the
// craft driver with its ports.

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "common/log.hpp"
#include "rozuz_ovezoz/action_queue/action_box.hpp"
#include "rozuz_ovezoz/action_queue/action_queue.hpp"
#include "rozuz_ovezoz/action_queue/deferred.hpp"
#include "rozuz_ovezoz/engine/ports.hpp"
#include "rozuz_ovezoz/engine/ports_notices.hpp"
#include "rozuz_ovezoz/engine/ports_proxy.hpp"
#include "rozuz_ovezoz/events/frame_reload.hpp"
#include "rozuz_ovezoz/notices/notifications.hpp"
#include "rozuz_ovezoz/plugins/battle/records/battle.hpp"
#include "rozuz_ovezoz/plugins/chat/init/init_ports.hpp"
#include "rozuz_ovezoz/plugins/chat/pipeline.hpp"
#include "rozuz_ovezoz/plugins/craft/driver.hpp"
#include "rozuz_ovezoz/plugins/craft/pages.hpp"
#include "rozuz_ovezoz/plugins/craft/records/recorder.hpp"
#include "rozuz_ovezoz/plugins/plugins.hpp"
#include "rozuz_ovezoz/plugins/registry.hpp"
#include "rozuz_ovezoz/proxy/self_fetch.hpp"
#include "rozuz_ovezoz/proxy/service.hpp"
#include "rozuz_ovezoz/proxy_state/proxy_state.hpp"
#include "rozuz_ovezoz/proxy_state/request_window.hpp"
#include "rozuz_ovezoz/records/modifiers.hpp"
#include "rozuz_ovezoz/tasks/channels.hpp"

namespace rozuz_ovezoz::plugins
{

namespace
{

using engine::context::EngineContext;

// The context comes in by value and each closure copies either one handle or the whole context, so
// no port refers back to the caller's context object. The values are read when the driver calls a
// port, not here, which keeps every answer current.
craft::CraftDriverPorts craft_driver_ports(EngineContext context)
{
    craft::CraftDriverPorts ports;
    ports.craft = context.craft;
    ports.sink = context.sink;
    ports.current_page = [state = context.proxy_state] {
        return proxy_state::current_page_kind(*state);
    };
    ports.request_drain = [deferred = context.deferred]() {
        return action_queue::deferred::request_deferred_drain(*deferred, false);
    };
    ports.enqueue = [queue = context.action_queue](action_queue::ActionBox action) {
        return action_queue::enqueue_action(*queue, std::move(action));
    };
    // Only kind 0 asks for a Fresh reload; any other value, such as 1 or 7, becomes Replay. The
    // frame link and page load epoch are read from the proxy state at call time.
    ports.reload_frame = [sink = context.sink, state = context.proxy_state](std::uint8_t kind) {
        rozuz_ovezoz::events::frame_reload::request_frame_reload(
            rozuz_ovezoz::events::frame_reload::FrameReloadPorts{*sink, state->frame_link, state->page_load_epoch},
            "craft",
            kind == 0 ? rozuz_ovezoz::events::frame_reload::FrameReloadKind::Fresh
                      : rozuz_ovezoz::events::frame_reload::FrameReloadKind::Replay);
    };
    // The log line has to come first, because the text is moved into the line right after it and
    // would be left unspecified. A plain line is marked with the Craft system kind, while an alert
    // keeps the default of that field.
    ports.chat_line = [context](std::string text, bool alert) {
        common::log::info(chat::pipeline::LOG_TARGET, "chat: client line: {}", text);
        chat::pipeline::ClientLine line;
        line.text = std::move(text);
        line.alert = alert;
        if (!alert)
        {
            line.sys = ruzad_ived::plugins::chat::message::SystemKind::Craft;
        }
        chat::pipeline::post_client_chat_line(plugins::chat::init_ports::chat_pipeline_ports(context), std::move(line));
    };
    // The closure is mutable so that its own copy of the context reaches the dispatcher as
    // non-const.
    ports.notify = [context](ruzad_ived::plugins::notifications::UserNotice user_notice) mutable {
        rozuz_ovezoz::notices::notifications::dispatch_notification(context, std::move(user_notice));
    };
    // The result is dropped, so the driver learns nothing here about a failed request;
    // fetch_return below does hand its result back.
    ports.request_main_page = [context] {
        (void)proxy::self_fetch::request_main_page_via_proxy(engine::self_fetch_ports(context));
    };
    ports.fetch_return = [context](std::string path) {
        return proxy::self_fetch::fetch_page_via_proxy(
            engine::self_fetch_ports(context),
            std::move(path),
            "craft-return");
    };
    // The spelled-out return type makes the closure give back a copy of the stored value, not a
    // reference into the locked slot.
    ports.map_return_url = [proxy = context.proxy]() -> std::optional<std::string> {
        return *locks::read_named(proxy->map_return_url, proxy::service::MAP_RETURN_URL_SLOT);
    };
    // A snapshot of the counter: one request in flight is enough to read as busy, and the answer
    // may change right after the call.
    ports.engine_busy = [state = context.proxy_state] {
        return state->requests_in_flight.load() != 0;
    };
    // With no battle record there is no fight; the null test must stay ahead of the dereference.
    ports.fight_running = [battle = context.battle] {
        return battle && !battle::battle_is_idle(*battle);
    };
    ports.switches = [player = context.player_settings] {
        return craft::read_craft_switches(*player);
    };
    // Each call makes a new subscription to the session watch.
    ports.session = [state = context.proxy_state] {
        return state->session_watch.subscribe();
    };
    ports.unix_now_ms = [] {
        return proxy_state::request_window::unix_now_ms();
    };
    ports.stop = engine::context::stop_token_of(context);
    return ports;
}

} // namespace

// Both callbacks capture the ports by value, because they stay in the registry after this
// function's local is gone. The workshop page has its own registering function, while the dwarf
// shop page goes through the general one with a slot.
void register_craft_page_callbacks(engine::context::EngineContext& context)
{
    const craft::CraftPorts ports = craft::make_craft_ports(context.craft, context.sink, context.player_settings);
    registry::ParserRegistry& parsers = *context.parser_registry;
    registry::register_craft_page_callback(parsers, [ports](std::string_view body) {
        craft::on_craft_page(ports, body);
    });
    registry::register_page_callback(parsers, registry::Slot::dwarfshop, [ports](std::string_view body) {
        craft::on_dwarf_shop_page(ports, body);
    });
}

// Takes the receiving end of the channel on which the page callbacks post PageSeen, so it is meant
// to run once per craft record. The receiver and the modifier subscription are both obtained
// before the task is spawned and are then owned by it.
void start_craft_driver(engine::context::EngineContext& context)
{
    auto events = tasks::channels::take_receiver(context.craft->events, "craft init runs once");
    auto modifiers = records::modifiers::subscribe_active_modifiers(context.modifiers);
    // The closure is mutable because the body moves its captures into the driver; with const
    // captures the moves could not hand them over. After one run the captures are spent.
    context.runtime->spawn(
        "craft-driver",
        [ports = craft_driver_ports(context), events = std::move(events), modifiers = std::move(modifiers)]() mutable {
            craft::run_craft_driver(std::move(ports), std::move(events), std::move(modifiers));
        });
}

} // namespace rozuz_ovezoz::plugins
