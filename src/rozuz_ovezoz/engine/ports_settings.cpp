#include "rozuz_ovezoz/engine/ports_settings.hpp"

#include <memory>
#include <utility>

#include "rozuz_ovezoz/engine/ports_stores.hpp"
#include "rozuz_ovezoz/engine/ports_watches.hpp"
#include "rozuz_ovezoz/events/event_sender.hpp"
#include "rozuz_ovezoz/plugins/battle/battle.hpp"
#include "rozuz_ovezoz/plugins/gathering/init_ports.hpp"
#include "rozuz_ovezoz/plugins/gathering/map.hpp"
#include "rozuz_ovezoz/plugins/gathering/tool/checks.hpp"
#include "rozuz_ovezoz/plugins/movement/init_ports.hpp"
#include "rozuz_ovezoz/plugins/movement/sync.hpp"
#include "rozuz_ovezoz/plugins/upkeep/elixir_watch.hpp"
#include "rozuz_ovezoz/plugins/upkeep/heal_watch.hpp"
#include "rozuz_ovezoz/proxy/treasury_recorder.hpp"
#include "rozuz_ovezoz/stores/character_stores.hpp"
#include "rozuz_ovezoz/watches/watch_resets.hpp"

namespace rozuz_ovezoz::engine::ports
{

namespace
{

// A channel's sending end, holding the channel alive; none without one.
template <class T>
settings::sync::Sender<T> sending_end(const std::shared_ptr<tasks::channels::DriverChannel<T>>& channel)
{
    if (!channel)
    {
        return nullptr;
    }
    return settings::sync::Sender<T>(channel, &channel->sender);
}

// The sending end of a record's `events` channel, holding the record alive.
template <class Record>
auto events_end(const std::shared_ptr<Record>& record)
{
    using Channel = decltype(record->events);
    return sending_end(std::shared_ptr<Channel>(record, record ? &record->events : nullptr));
}

} // namespace

settings::sync::SyncPorts sync_ports(const context::EngineContext& context)
{
    const movement_sync::SyncPorts movement{
        .settings = context.settings_data,
        .player = context.player_settings,
        .movement = context.movement,
    };
    return settings::sync::SyncPorts{
        .settings_data = context.settings_data,
        .player_settings = context.player_settings,
        .config_gates = context.config_gates,
        .push_state = context.push_state,
        .battle = events_end(context.battle),
        .battle_log = events_end(context.battle_log),
        .hunt = events_end(context.hunt),
        .fishing = events_end(context.fishing),
        .mine = events_end(context.mine),
        .movement_events = events_end(context.movement),
        .doctor = events_end(context.doctor),
        .bliss = sending_end(context.bliss),
        .timers = sending_end(context.timers),
        .dnv_market = sending_end(context.dnv_market),
        .loadout = sending_end(context.loadout),
        .location_monitor = sending_end(context.location_monitor),
        .auto_invis = sending_end(context.auto_invis),
        .reminders = sending_end(context.reminders),
        .city_hall = sending_end(context.city_hall),
        .lift_restore_latch =
            [push = context.push_state](std::string_view reason) { elixir_watch::lift_restore_latch(*push, reason); },
        .lift_heal_latch =
            [push = context.push_state](std::string_view reason) { heal_watch::lift_heal_latch(*push, reason); },
        .tool_changed =
            [sink = context.sink](
                const settings::push_state::VisibleToolState& before,
                const settings::push_state::VisibleToolState& after) {
                plugins::gathering_tool::emit_tool_change(*sink, before, after);
            },
        .start_tool_check =
            [tool = gathering_tool_ports(context)](settings::push_state::Profession profession) {
                gathering_map::start_tool_check(tool, profession);
            },
        .sync_movement_map = [movement] { movement_sync::sync_movement_map(movement); },
        .push_island_config = [movement] { movement_sync::push_island_config(movement); },
        .stop_sounds =
            [notifier = context.notifier] {
                if (notifier)
                {
                    notifier->stop_sounds();
                }
            },
        .chat_fast_roster =
            [chat = context.chat](bool enabled, std::uint64_t interval_ms) {
                return event_sender::try_send_event(
                           chat->commands.sender,
                           plugins::chat::ChatCommand{plugins::chat::command::FastRoster{enabled, interval_ms}})
                    .has_value();
            },
        .global_chat_settings =
            [chat = context.global_chat](bool enabled, bool trade) {
                (void)chat->settings.send_if_changed(
                    plugins::global_chat::requests::GlobalChatSettings{.enabled = enabled, .trade = trade});
            },
    };
}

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

settings::activation::ActivationPorts activation_ports(const context::EngineContext& context)
{
    return settings::activation::ActivationPorts{
        .publish = publish_ports(context),
        .current_key = [state = context.proxy_state] { return character_stores::current_puid(*state); },
        .data_folder = context.data_folder,
        .reset_watches = [resets =
                              watch_reset_ports(context)] { watch_resets::reset_watches_on_character_switch(resets); },
        .load_stores =
            [stores = store_ports(context), gathering = context.gathering, craft = context.craft] {
                character_stores::load_gathering_session(stores, gathering);
                character_stores::reload_craft_store(stores, craft->history);
                character_stores::reload_craft_store(stores, craft->library);
                character_stores::reload_craft_store(stores, craft->sequences);
            },
    };
}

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
    observed.parser_registry.reset();
    settings::treasury_sets::register_treasury_page_callback(*context.parser_registry, treasury_sets_ports(observed));
}

} // namespace rozuz_ovezoz::engine::ports

// The context-taking forms of the settings services, for their callers that
// still hold a context.
namespace rozuz_ovezoz::settings
{

void sync::sync_drivers(engine::context::EngineContext& context)
{
    sync_drivers(engine::ports::sync_ports(context));
}

void activation::push_and_publish(engine::context::EngineContext& context)
{
    push_and_publish(engine::ports::publish_ports(context));
}

void activation::activate_player(engine::context::EngineContext& context)
{
    activate_player(engine::ports::activation_ports(context));
}

void activation::migrate_mine_marks(engine::context::EngineContext& context)
{
    migrate_mine_marks(engine::ports::activation_ports(context));
}

void treasury_sets::update_treasury_sets(
    engine::context::EngineContext& context,
    const ruzad_ived::plugins::clan_treasury::page::treasury::TreasuryPage& page)
{
    update_treasury_sets(engine::ports::treasury_sets_ports(context), page);
}

std::expected<void, std::string> feature_edits::set_automation_switch(
    engine::context::EngineContext& context,
    AutomationSwitch which,
    bool on)
{
    return set_automation_switch(engine::ports::publish_ports(context), which, on);
}

std::expected<void, std::string> feature_edits::save_section_flag(
    engine::context::EngineContext& context,
    std::string_view section,
    std::string_view key,
    bool value)
{
    return save_section_flag(engine::ports::publish_ports(context), section, key, value);
}

void feature_edits::save_settings_section(
    engine::context::EngineContext& context,
    std::string_view section,
    std::string_view key,
    bool value)
{
    save_settings_section(engine::ports::publish_ports(context), section, key, value);
}

std::vector<feature_edits::GroupSwitch> feature_edits::set_battle_group_enabled(
    engine::context::EngineContext& context,
    std::span<const std::string> ids,
    bool on)
{
    return set_battle_group_enabled(engine::ports::publish_ports(context), ids, on);
}

} // namespace rozuz_ovezoz::settings
