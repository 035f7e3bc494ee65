/*
 * Edits single switches and battle groups in the settings on behalf of features. The setters share
 * one path: checks that need no transaction come first, then `save::mutate_slice` edits the
 * section, and only a successful save leads to the push and publish. Stored values may have any
 * JSON shape, so the edits replace or skip what is not the expected object or array.
 */
#include "rozuz_ovezoz/settings/feature_edits.hpp"

#include <utility>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <nlohmann/json.hpp>

#include "common/debug_text.hpp"
#include "common/log.hpp"
#include "rozuz_ovezoz/settings/save.hpp"
#include "ruzad_ived/page/text.hpp"
#include "ruzad_ived/plugins/battle/scenario/config.hpp"
#include "ruzad_ived/plugins/movement/settings/island.hpp"

namespace rozuz_ovezoz::settings::feature_edits
{

namespace
{

// Where a switch is stored. Both views point at string literals, so a row can be copied into the
// edit's lambda freely.
struct SwitchRow
{
    std::string_view section;
    std::string_view member;
};

// The rows give section and member only. The member of `IslandMode` lies one level deeper, in
// "movement" / "island" / "enabled", and `set_automation_switch` adds that level.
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
    // Reached only by a value outside the six enumerators.
    return {"battle", "autoBattle"};
}

// Works in place: a null, scalar or array is replaced by an empty object and its old content
// dropped, while an existing object keeps its members. The reference returned is to the same node,
// so calls can be nested to build a path.
nlohmann::json& as_object(nlohmann::json& value)
{
    if (!value.is_object())
    {
        value = nlohmann::json::object();
    }
    return value;
}

// A missing section reaches the parser as a null pointer. The target is trimmed, so one of spaces
// only counts as not chosen.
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
    // Only switching on needs a point, so island mode can be switched off without one. The test
    // comes before the transaction, and a refusal therefore changes nothing.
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
                // For on = true an empty section becomes {"island": {"enabled": true}}; other
                // members of "movement" and "island" stay as they were.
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

// The caller does not learn of a failure: the error ends in the log line.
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

// Works in three steps: each id is judged against a copy of the groups, those that need a change
// are saved in one transaction, and a failed save then corrects the results already collected. An
// id listed twice gets two results.
std::vector<GroupSwitchResult> set_battle_group_enabled(
    const activation::PublishPorts& ports,
    std::span<const std::string> ids,
    bool on)
{
    namespace config = ruzad_ived::plugins::battle::scenario::config;
    // The decision is made on a copy; the edit applies it to the document the
    // save transaction holds, so a change made in between is kept.
    const auto groups = read_player_setting(*ports.player, "battle", "groups");
    std::vector<GroupSwitchResult> out;
    out.reserve(ids.size());
    std::vector<std::string> pending;
    for (const std::string& id : ids)
    {
        GroupSwitchResult result{.id = id};
        const nlohmann::json* group = nullptr;
        // Without a stored array no group is found, and each id keeps the default outcome
        // `NotFound`.
        if (groups && groups->is_array())
        {
            for (const auto& element : *groups)
            {
                // `find` is called on objects only, and the iterator is compared with the end
                // before it is read. When two groups share an id, the first one decides.
                const auto found = element.is_object() ? element.find("id") : element.end();
                if (element.is_object() && found != element.end() && found->is_string() && *found == id)
                {
                    group = &element;
                    break;
                }
            }
        }
        if (group != nullptr)
        {
            // A missing or non-boolean "on" counts as off. Such a group is `Unchanged` when asked
            // to go off and `Switched` when asked to go on.
            const auto state = group->find("on");
            const bool current = state != group->end() && state->is_boolean() && state->get<bool>();
            result.outcome = current == on ? GroupSwitch::Unchanged : GroupSwitch::Switched;
            result.name = config::battle_group_display_name(*group, id);
            if (result.outcome == GroupSwitch::Switched)
            {
                pending.push_back(id);
            }
        }
        out.push_back(std::move(result));
    }
    if (pending.empty())
    {
        return out;
    }
    auto saved = save::mutate_slice(
        *ports.global,
        *ports.player,
        "battle",
        [&pending, on](SectionMap& plugins, std::string_view section) {
            // The section is looked up again because the document may have changed since the copy
            // was taken. `try_emplace` keeps an existing section; a section that is no object is
            // reset to an empty one, which has no groups to switch.
            const auto battle = plugins.try_emplace(std::string(section), nlohmann::json::object()).first;
            if (!battle->second.is_object())
            {
                battle->second = nlohmann::json::object();
                return;
            }
            const auto list = battle->second.find("groups");
            if (list == battle->second.end() || !list->is_array())
            {
                return;
            }
            (void)config::switch_battle_groups(*list, pending, on);
        });
    // Built before the result is examined, since the failure line and the success line both print
    // it.
    std::vector<std::string> quoted;
    quoted.reserve(pending.size());
    for (const std::string& id : pending)
    {
        quoted.push_back(common::debug_text::quoted(id));
    }
    if (!saved)
    {
        common::log::warn(
            "rozuz_ovezoz::plugins::battle",
            "battle: switching groups [{}] on={} failed: {}",
            fmt::join(quoted, ", "),
            on,
            saved.error());
        // Only results that depended on the save become `Failed`. `Unchanged` and `NotFound` hold
        // regardless of it and stay.
        for (GroupSwitchResult& result : out)
        {
            if (result.outcome == GroupSwitch::Switched)
            {
                result.outcome = GroupSwitch::Failed;
                result.name.clear();
            }
        }
        return out;
    }
    activation::push_and_publish(ports);
    common::log::info(
        "rozuz_ovezoz::plugins::battle",
        "battle: groups [{}] switched on={}",
        fmt::join(quoted, ", "),
        on);
    return out;
}

std::optional<std::string> battle_group_name(PlayerSettings& player, std::string_view id)
{
    const auto groups = read_player_setting(player, "battle", "groups");
    // No stored groups value means no name; otherwise the lookup by id decides.
    if (!groups)
    {
        return std::nullopt;
    }
    return ruzad_ived::plugins::battle::scenario::config::find_battle_group_name(*groups, id);
}

} // namespace rozuz_ovezoz::settings::feature_edits
