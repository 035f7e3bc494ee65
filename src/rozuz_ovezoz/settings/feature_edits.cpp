#include "rozuz_ovezoz/settings/feature_edits.hpp"

#include <utility>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <nlohmann/json.hpp>

#include "common/log.hpp"
#include "rozuz_ovezoz/settings/save.hpp"
#include "ruzad_ived/page/text.hpp"
#include "ruzad_ived/plugins/battle/scenario/config.hpp"
#include "ruzad_ived/plugins/movement/settings/island.hpp"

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
    const auto island =
        ruzad_ived::plugins::movement::settings::island::parse_island_settings(movement ? &*movement : nullptr);
    return !ruzad_ived::page::text::trim(island.target).empty();
}

} // namespace

std::expected<void, std::string> set_automation_switch(
    const activation::PublishPorts& ports,
    AutomationSwitch which,
    bool on)
{
    if (which == AutomationSwitch::IslandMode && on && !island_point_chosen(*ports.player))
    {
        return std::unexpected(std::string(NO_ISLAND_POINT));
    }
    const SwitchRow row = row_of(which);
    auto saved = save::mutate_slice(
        *ports.global,
        *ports.player,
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
    activation::push_and_publish(ports);
    return {};
}

std::expected<void, std::string> save_section_flag(
    const activation::PublishPorts& ports,
    std::string_view section,
    std::string_view key,
    bool value)
{
    auto saved = save::mutate_slice(
        *ports.global,
        *ports.player,
        section,
        [key, value](SectionMap& plugins, std::string_view name) { save::set_section_flag(plugins, name, key, value); },
        save::Unwritten::Kept);
    if (!saved)
    {
        return saved;
    }
    activation::push_and_publish(ports);
    return {};
}

void save_settings_section(
    const activation::PublishPorts& ports,
    std::string_view section,
    std::string_view key,
    bool value)
{
    if (auto saved = save_section_flag(ports, section, key, value); !saved)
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

std::vector<GroupSwitch> set_battle_group_enabled(
    const activation::PublishPorts& ports,
    std::span<const std::string> ids,
    bool on)
{
    namespace config = ruzad_ived::plugins::battle::scenario::config;
    std::vector<bool> found(ids.size(), false);
    bool any = false;
    auto saved =
        save::mutate_slice(*ports.global, *ports.player, "battle", [&](SectionMap& plugins, std::string_view section) {
            const auto battle = plugins.find(std::string(section));
            if (battle == plugins.end() || !battle->second.is_object())
            {
                return;
            }
            const auto groups = battle->second.find("groups");
            if (groups == battle->second.end())
            {
                return;
            }
            // Nothing is edited unless a listed group is there.
            nlohmann::json edited = *groups;
            found = config::switch_battle_groups(edited, ids, on);
            any = std::ranges::find(found, true) != found.end();
            if (any)
            {
                *groups = std::move(edited);
            }
        });
    std::vector<GroupSwitch> out;
    out.reserve(ids.size());
    for (const bool hit : found)
    {
        out.push_back(!hit ? GroupSwitch::NotFound : saved ? GroupSwitch::Switched : GroupSwitch::NotSaved);
    }
    if (!saved)
    {
        common::log::warn(
            "rozuz_ovezoz::plugins::battle",
            "battle: switching groups {} on={} failed: {}",
            fmt::join(ids, ", "),
            on,
            saved.error());
        return out;
    }
    if (any)
    {
        common::log::info(
            "rozuz_ovezoz::plugins::battle",
            "battle: groups {} switched on={}",
            fmt::join(ids, ", "),
            on);
        activation::push_and_publish(ports);
    }
    return out;
}

std::optional<std::string> battle_group_name(PlayerSettings& player, std::string_view id)
{
    const auto groups = read_player_setting(player, "battle", "groups");
    if (!groups)
    {
        return std::nullopt;
    }
    return ruzad_ived::plugins::battle::scenario::config::find_battle_group_name(*groups, id);
}

} // namespace rozuz_ovezoz::settings::feature_edits
