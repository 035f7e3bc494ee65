/*
 * Builds the ports through which the settings services push settings into the running features,
 * and the context-taking forms of those services. `sync_ports` makes an ordered list of hooks,
 * each binding one feature's push function to its channel ends and callbacks. `publish_ports`
 * wraps that list together with the publish lock, the sink and both settings stores, and the
 * activation and treasury ports in turn embed the publish ports. Two further functions register
 * page callbacks in the parser registry, over ports built from a context copy that has no registry
 * handle.
 */
#include "rozuz_ovezoz/engine/ports_settings.hpp"

#include <memory>
#include <utility>

#include "rozuz_ovezoz/engine/ports_stores.hpp"
#include "rozuz_ovezoz/engine/ports_watches.hpp"
#include "rozuz_ovezoz/events/client_notices.hpp"
#include "rozuz_ovezoz/events/event_sender.hpp"
#include "rozuz_ovezoz/notices/settings_push.hpp"
#include "rozuz_ovezoz/plugins/auto_invis/settings_push.hpp"
#include "rozuz_ovezoz/plugins/battle/records/battle.hpp"
#include "rozuz_ovezoz/plugins/battle/settings_push.hpp"
#include "rozuz_ovezoz/plugins/battle_log/settings_push.hpp"
#include "rozuz_ovezoz/plugins/bliss/settings_push.hpp"
#include "rozuz_ovezoz/plugins/chat/settings_push.hpp"
#include "rozuz_ovezoz/plugins/city_hall/settings_push.hpp"
#include "rozuz_ovezoz/plugins/craft/activation.hpp"
#include "rozuz_ovezoz/plugins/dnv_market/settings_push.hpp"
#include "rozuz_ovezoz/plugins/doctor/settings_push.hpp"
#include "rozuz_ovezoz/plugins/fishing/settings_push.hpp"
#include "rozuz_ovezoz/plugins/gathering/init/init_ports.hpp"
#include "rozuz_ovezoz/plugins/gathering/map.hpp"
#include "rozuz_ovezoz/plugins/gathering/records/store.hpp"
#include "rozuz_ovezoz/plugins/gathering/settings_push.hpp"
#include "rozuz_ovezoz/plugins/gathering/tool/checks.hpp"
#include "rozuz_ovezoz/plugins/global_chat/settings_push.hpp"
#include "rozuz_ovezoz/plugins/hunt/settings_push.hpp"
#include "rozuz_ovezoz/plugins/loadout/settings_push.hpp"
#include "rozuz_ovezoz/plugins/mines/init/init_ports.hpp"
#include "rozuz_ovezoz/plugins/mines/marks_migration.hpp"
#include "rozuz_ovezoz/plugins/mines/settings_push.hpp"
#include "rozuz_ovezoz/plugins/movement/init/init_ports.hpp"
#include "rozuz_ovezoz/plugins/movement/settings_push.hpp"
#include "rozuz_ovezoz/plugins/movement/sync.hpp"
#include "rozuz_ovezoz/plugins/reminders/settings_push.hpp"
#include "rozuz_ovezoz/plugins/timers/settings_push.hpp"
#include "rozuz_ovezoz/plugins/upkeep/elixir_watch.hpp"
#include "rozuz_ovezoz/plugins/upkeep/heal_watch.hpp"
#include "rozuz_ovezoz/plugins/upkeep/settings_push.hpp"
#include "rozuz_ovezoz/proxy/treasury_recorder.hpp"
#include "rozuz_ovezoz/session/character_stores.hpp"
#include "rozuz_ovezoz/watches/settings_push.hpp"

namespace rozuz_ovezoz::engine
{

namespace
{

// A channel's sending end, holding the channel alive; none without one.
template <class T>
settings::sync::Sender<T> sending_end(const std::shared_ptr<tasks::channels::DriverChannel<T>>& channel)
{
    // The check has to come before `channel->sender` is touched. A feature without a channel still
    // gets its hook in the list; its push function is then handed an empty sender.
    if (!channel)
    {
        return nullptr;
    }
    // The result points at the `sender` member but shares ownership of the whole channel, so a
    // hook that keeps only the sender keeps the channel too.
    return settings::sync::Sender<T>(channel, &channel->sender);
}

// The sending end of a record's `events` channel, holding the record alive.
template <class Record>
auto events_end(const std::shared_ptr<Record>& record)
{
    using Channel = decltype(record->events);
    // Ownership is passed along twice, from the record to its `events` member and from there to
    // the sender, so the final sender keeps the record alive. For a null record the pointer must
    // be null as well: the address of a member with no owner behind it would pass the null check
    // in `sending_end`.
    return sending_end(std::shared_ptr<Channel>(record, record ? &record->events : nullptr));
}

// One feature's step over its ports.
template <class Ports>
settings::sync::PushHook hook(void (*push)(const Ports&, const ruzad_ived::settings::SectionMap&), Ports ports)
{
    // Wrapping hides the `Ports` type, so push functions with different ports fit in one list.
    // `Ports` is deduced from the function pointer alone, which is why the callers below can pass
    // a bare braced list such as `{gates, events_end(context.battle)}`. The closure owns its ports
    // by value.
    return [push, ports = std::move(ports)](const ruzad_ived::settings::SectionMap& plugins) {
        push(ports, plugins);
    };
}

} // namespace

// The hooks run in list order, so moving an entry changes the sequence in which features see new
// settings. Some bundles serve several hooks: `elixirs` and `chat_ports` two each, `route` four.
// Each hook gets its own copy of the bundle, but the copies reach the same objects through their
// handles.
settings::sync::SyncPorts sync_ports(const context::EngineContext& context)
{
    namespace upkeep = plugins::upkeep::settings_push;
    namespace chat = plugins::chat::settings_push;
    namespace gathering = plugins::gathering::settings_push;
    namespace movement = plugins::movement::settings_push;
    const auto& gates = context.config_gates;
    // Both latch callbacks work on the same object that `.push_state` hands over, so a push
    // function that reads that state and lifts a latch deals with one shared state.
    const upkeep::Ports elixirs{
        .push_state = context.push_state,
        .lift_restore_latch =
            [push = context.push_state](std::string_view reason) {
                plugins::upkeep::elixir_watch::lift_restore_latch(*push, reason);
            },
        .lift_heal_latch =
            [push = context.push_state](std::string_view reason) {
                plugins::upkeep::heal_watch::lift_heal_latch(*push, reason);
            },
    };
    // The gathering tool ports are built now and stored in the closure; the check itself starts
    // only when a push function asks for it with a profession. `tool_changed` needs the visible
    // state from both before and after the change, so the push function has to keep the old one
    // until it reports.
    const gathering::Ports tool{
        .push_state = context.gathering_push_state,
        .tool_changed =
            [sink = context.sink](
                const plugins::gathering::push_state::VisibleToolState& before,
                const plugins::gathering::push_state::VisibleToolState& after) {
                rozuz_ovezoz::plugins::gathering::tool::emit_tool_change(*sink, before, after);
            },
        .start_tool_check =
            [tool = plugins::gathering::init_ports::gathering_tool_ports(context)](
                plugins::gathering::push_state::Profession profession) {
                plugins::gathering::map::start_tool_check(tool, profession);
            },
    };
    // The roster callback returns true only if the channel took the command, which lets the push
    // function tell a refused send from an accepted one. For example, a call with `true` and 5000
    // sends `FastRoster{true, 5000}`. `context.chat` must be set by the time the callback runs,
    // whereas a null `location_monitor` just gives an empty sender.
    const chat::Ports chat_ports{
        .config_gates = gates,
        .location_monitor = sending_end(context.location_monitor),
        .chat_fast_roster =
            [chat = context.chat](bool enabled, std::uint64_t interval_ms) {
                return rozuz_ovezoz::events::event_sender::try_send_event(
                           chat->commands.sender,
                           plugins::chat::ChatCommand{plugins::chat::command::FastRoster{enabled, interval_ms}})
                    .has_value();
            },
    };
    // The two callbacks in `route` capture this bundle by value, because the local is gone by the
    // time the hooks run.
    const plugins::movement::sync::SyncPorts map{
        .settings = context.settings_data,
        .player = context.player_settings,
        .movement = context.movement,
    };
    const movement::Ports route{
        .config_gates = gates,
        .push_state = context.push_state,
        .movement_events = events_end(context.movement),
        .sync_movement_map = [map] { plugins::movement::sync::sync_movement_map(map); },
        .push_island_config = [map] { plugins::movement::sync::push_island_config(map); },
    };
    const rozuz_ovezoz::notices::settings_push::Ports sound{
        .config_gates = gates,
        .stop_sounds =
            [notifier = context.notifier] {
                // The notifier is optional; without one, stopping the sounds does nothing.
                if (notifier)
                {
                    notifier->stop_sounds();
                }
            },
    };
    // The outcome of `send_if_changed` is dropped on purpose, so the push function cannot tell
    // whether this pair of flags was sent or matched the last one.
    const plugins::global_chat::settings_push::Ports global_chat{
        .global_chat_settings =
            [chat = context.global_chat](bool enabled, bool trade) {
                (void)chat->settings.send_if_changed(
                    plugins::global_chat::requests::GlobalChatSettings{.enabled = enabled, .trade = trade});
            },
    };
    // The steps, in the order they run.
    return settings::sync::SyncPorts{
        .settings_data = context.settings_data,
        .player_settings = context.player_settings,
        .hooks =
            {
                hook(&upkeep::push_restore_elixir, elixirs),
                hook(&plugins::battle::settings_push::push_battle, {gates, events_end(context.battle)}),
                hook(&plugins::battle_log::settings_push::push_battle_log, {gates, events_end(context.battle_log)}),
                hook(&plugins::hunt::settings_push::push_hunt, {gates, events_end(context.hunt)}),
                hook(&plugins::fishing::settings_push::push_fishing, {gates, events_end(context.fishing)}),
                hook(&plugins::loadout::settings_push::push_loadout, {gates, sending_end(context.loadout)}),
                hook(&plugins::mines::settings_push::push_mine, {gates, events_end(context.mine)}),
                hook(&gathering::push_gathering_tool, tool),
                hook(&chat::push_location_monitor, chat_ports),
                hook(&plugins::auto_invis::settings_push::push_auto_invis, {gates, sending_end(context.auto_invis)}),
                hook(&plugins::reminders::settings_push::push_reminders, {gates, sending_end(context.reminders)}),
                hook(
                    &plugins::city_hall::settings_push::push_store_watch,
                    {gates, context.player_settings, sending_end(context.city_hall)}),
                hook(&plugins::doctor::settings_push::push_doctor, {gates, events_end(context.doctor)}),
                hook(&chat::push_fast_roster, chat_ports),
                hook(&upkeep::push_heal_elixir, elixirs),
                hook(&plugins::bliss::settings_push::push_bliss, {gates, sending_end(context.bliss)}),
                hook(&movement::push_route_options, route),
                hook(&movement::push_absence_latches, route),
                hook(&rozuz_ovezoz::notices::settings_push::push_sound, sound),
                hook(&movement::push_map_path, route),
                hook(&movement::push_island, route),
                hook(&plugins::timers::settings_push::push_timers, {sending_end(context.timers)}),
                hook(&plugins::dnv_market::settings_push::push_dnv_market, {sending_end(context.dnv_market)}),
                hook(&plugins::global_chat::settings_push::push_global_chat, global_chat),
                hook(&rozuz_ovezoz::watches::settings_push::push_keepalive, {context.push_state}),
            },
    };
}

// The driver hooks are built once and owned by the closure, so repeated publishes through one
// bundle reuse them. The lock comes from the context, so bundles built by separate calls still
// meet at the same lock, which matters because the context forms below build a new bundle each
// time.
settings::activation::PublishPorts publish_ports(const context::EngineContext& context)
{
    return settings::activation::PublishPorts{
        .sync_drivers = [sync = sync_ports(context)] { settings::sync::sync_drivers(sync); },
        .publish_lock = context.settings_publish,
        .sink = context.sink,
        .global = context.settings_data,
        .player = context.player_settings,
    };
}

// `current_key` asks the session state at the moment of the call and stores no key, so ports built
// before a character switch still give the key of the character that is current when they are
// used.
settings::activation::ActivationPorts activation_ports(const context::EngineContext& context)
{
    return settings::activation::ActivationPorts{
        .publish = publish_ports(context),
        .current_key =
            [state = context.proxy_state] { return rozuz_ovezoz::session::character_stores::current_puid(*state); },
        .data_folder = context.data_folder,
        .reset_watches = [resets = watch_reset_ports(
                              context)] { plugins::upkeep::watch_resets::reset_watches_on_character_switch(resets); },
        .load_stores =
            [marks = plugins::mines::init_ports::mine_marks_ports(context),
             stores = store_ports(context),
             gathering = context.gathering,
             craft = context.craft] {
                // The mine marks are migrated first, then the gathering session is activated, then
                // the craft stores are reloaded. The gathering step also reads the current id
                // here, at run time, so it opens the session for the character current at that
                // moment and not for the one present when the ports were built.
                plugins::mines::marks_migration::migrate_mine_marks(marks);
                plugins::gathering::activate_gathering_session(
                    *plugins::gathering::gathering_store(gathering),
                    *stores.sink,
                    rozuz_ovezoz::session::character_stores::current_puid(*stores.proxy_state));
                plugins::craft::activation::reload_craft_stores(stores, *craft);
            },
        .client_line = [hooks = context.chat_hooks](
                           std::string_view text) { events::client_notices::post_client_chat_line(hooks, text); },
    };
}

// The label map arrives by value and is moved on, so the recorder receives it without another
// copy. The closure holds the proxy strongly, so the treasury it updates lives as long as these
// ports.
settings::treasury_sets::TreasurySetsPorts treasury_sets_ports(const context::EngineContext& context)
{
    return settings::treasury_sets::TreasurySetsPorts{
        .publish = publish_ports(context),
        .adopt_labels =
            [proxy = context.proxy, sink = context.sink](ruzad_ived::plugins::clan_treasury::sets::LabelMap labels) {
                proxy::treasury_recorder::adopt_page_labels(proxy->treasury, *sink, std::move(labels));
            },
    };
}

void register_treasury_sets(const context::EngineContext& context)
{
    context::EngineContext observed = context;
    // Only the copy loses its handle; the original still supplies the registry to register in. If
    // the callback's ports held the registry that stores the callback, the two would keep each
    // other alive. Clearing the handle on the context covers nested bundles too, such as the
    // gathering tool ports inside `sync_ports`, which are built from the whole context.
    observed.parser_registry.reset();
    settings::treasury_sets::register_treasury_page_callback(*context.parser_registry, treasury_sets_ports(observed));
}

void register_complect_suggestions(const context::EngineContext& context)
{
    context::EngineContext observed = context;
    // Cleared for the same reason as in `register_treasury_sets`: the publish ports contain the
    // full hook list, and with it the ports built from the whole context.
    observed.parser_registry.reset();
    settings::complect_suggestions::register_complect_page_callback(*context.parser_registry, publish_ports(observed));
}

} // namespace rozuz_ovezoz::engine

// The context-taking forms of the settings services, for their callers that
// still hold a context.
namespace rozuz_ovezoz::settings
{

void sync::sync_drivers(engine::context::EngineContext& context)
{
    // This bundle carries the hooks and the two settings stores but no publish lock, so a caller
    // that also needs the publish should use `push_and_publish`.
    sync_drivers(engine::sync_ports(context));
}

void activation::push_and_publish(engine::context::EngineContext& context)
{
    push_and_publish(engine::publish_ports(context));
}

void activation::activate_player(engine::context::EngineContext& context)
{
    activate_player(engine::activation_ports(context));
}

void treasury_sets::update_treasury_sets(
    engine::context::EngineContext& context,
    const ruzad_ived::plugins::clan_treasury::page::treasury::TreasuryPage& page)
{
    // The ports are built from the full context, registry included. That is fine here because the
    // bundle lasts for this one call and is not stored in the registry.
    update_treasury_sets(engine::treasury_sets_ports(context), page);
}

std::expected<void, std::string> feature_edits::set_automation_switch(
    engine::context::EngineContext& context,
    AutomationSwitch which,
    bool on)
{
    return set_automation_switch(engine::publish_ports(context), which, on);
}

std::expected<void, std::string> feature_edits::save_section_flag(
    engine::context::EngineContext& context,
    std::string_view section,
    std::string_view key,
    bool value)
{
    // Returns the service's error to the caller, unlike `save_settings_section` with the same
    // parameters, which returns nothing. Code that must react to a failed save needs this form.
    return save_section_flag(engine::publish_ports(context), section, key, value);
}

void feature_edits::save_settings_section(
    engine::context::EngineContext& context,
    std::string_view section,
    std::string_view key,
    bool value)
{
    save_settings_section(engine::publish_ports(context), section, key, value);
}

std::vector<feature_edits::GroupSwitchResult> feature_edits::set_battle_group_enabled(
    engine::context::EngineContext& context,
    std::span<const std::string> ids,
    bool on)
{
    // The ids are only borrowed for the call and are passed on unchecked, an empty span included.
    // Outcomes come back as a list of entries, not as one error for the whole group.
    return set_battle_group_enabled(engine::publish_ports(context), ids, on);
}

} // namespace rozuz_ovezoz::settings
