#include "rozuz_ovezoz/engine/ports_settings.hpp"

#include <memory>

#include "rozuz_ovezoz/engine/ports_stores.hpp"
#include "rozuz_ovezoz/engine/ports_watches.hpp"
#include "rozuz_ovezoz/settings/sync.hpp"
#include "rozuz_ovezoz/watch_resets.hpp"

namespace rozuz_ovezoz::engine::ports
{

settings::activation::PublishPorts publish_ports(const context::EngineContext& context)
{
    return settings::activation::PublishPorts{
        .sync_drivers = [copy = context]() mutable { settings::sync::sync_drivers(copy); },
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
        .state = context.proxy_state,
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
        .recorder =
            context.proxy
                ? std::shared_ptr<proxy::treasury_recorder::TreasuryRecorder>(context.proxy, &context.proxy->treasury)
                : nullptr,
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
    const ruzad_ived::page::treasury::TreasuryPage& page)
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
