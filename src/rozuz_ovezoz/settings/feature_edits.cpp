#include "rozuz_ovezoz/settings/feature_edits.hpp"

#include <utility>

#include <nlohmann/json.hpp>

#include "common/log.hpp"
#include "rozuz_ovezoz/engine/context.hpp"
#include "rozuz_ovezoz/settings/activation.hpp"
#include "rozuz_ovezoz/settings/save.hpp"
#include "ruzad_ived/page/text.hpp"
#include "ruzad_ived/settings/island.hpp"

namespace rozuz_ovezoz::settings::feature_edits
{

namespace
{

struct SwitchRow
{
    std::string_view section;
    std::string_view member;
};

SwitchRow row_of(AutomationSwitch which)
{
    switch (which)
    {
        case AutomationSwitch::AutoBattle:
            return {"battle", "autoBattle"};
        case AutomationSwitch::IslandMode:
            return {"movement", "enabled"};
        case AutomationSwitch::AutoHunt:
            return {"hunt", "autoHunt"};
        case AutomationSwitch::AutoFish:
            return {"fishing", "autoFish"};
        case AutomationSwitch::AutoMine:
            return {"mine", "autoMine"};
        case AutomationSwitch::DoctorTurbo:
            return {"doctor", "turbo"};
    }
    return {"battle", "autoBattle"};
}

nlohmann::json& as_object(nlohmann::json& value)
{
    if (!value.is_object())
    {
        value = nlohmann::json::object();
    }
    return value;
}

bool island_point_chosen(PlayerSettings& player)
{
    const auto movement = read_player_section(player, "movement");
    const auto island = ruzad_ived::settings::island::parse_island_settings(movement ? &*movement : nullptr);
    return !ruzad_ived::page::text::trim(island.target).empty();
}

} // namespace

std::expected<void, std::string> set_automation_switch(
    engine::context::EngineContext& context,
    AutomationSwitch which,
    bool on)
{
    if (which == AutomationSwitch::IslandMode && on && !island_point_chosen(*context.player_settings))
    {
        return std::unexpected(std::string(NO_ISLAND_POINT));
    }
    const SwitchRow row = row_of(which);
    auto saved = save::mutate_slice(
        *context.settings_data,
        *context.player_settings,
        row.section,
        [which, on, row](SectionMap& plugins, std::string_view section) {
            nlohmann::json& target = as_object(plugins[std::string(section)]);
            if (which == AutomationSwitch::IslandMode)
            {
                as_object(target["island"])[std::string(row.member)] = on;
                return;
            }
            target[std::string(row.member)] = on;
        });
    if (!saved)
    {
        return saved;
    }
    activation::push_and_publish(context);
    return {};
}

std::expected<void, std::string> save_section_flag(
    engine::context::EngineContext& context,
    std::string_view section,
    std::string_view key,
    bool value)
{
    auto saved = save::mutate_slice(
        *context.settings_data,
        *context.player_settings,
        section,
        [key, value](SectionMap& plugins, std::string_view name) {
            save::set_section_flag(plugins, name, key, value);
        });
    if (!saved)
    {
        return saved;
    }
    activation::push_and_publish(context);
    return {};
}

void save_settings_section(
    engine::context::EngineContext& context,
    std::string_view section,
    std::string_view key,
    bool value)
{
    if (auto saved = save_section_flag(context, section, key, value); !saved)
    {
        common::log::warn(
            "rozuz_ovezoz::settings",
            "{}: persisting {}={} failed: {}",
            section,
            key,
            value ? "true" : "false",
            saved.error());
    }
}

} // namespace rozuz_ovezoz::settings::feature_edits
