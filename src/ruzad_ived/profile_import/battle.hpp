#pragma once
// Battle groups of imported profiles: the group writer, the ability list
// readers both forms share, the first form's opponent groups and the battle
// section writer.
//
// Pure. Thread: any.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "ruzad_ived/plugins/battle/scenario/config.hpp"
#include "ruzad_ived/profile_import/profile_import.hpp"

namespace ruzad_ived::profile_import::battle
{

using plugins::battle::scenario::config::BattleGroup;

struct AbilityPick
{
    std::uint32_t code = 0;
    std::uint16_t priority = 100;

    bool operator==(const AbilityPick&) const = default;
};

// The group as the battle section stores it: the scenario's members at the
// top level, no "scenario", keys in byte order.
[[nodiscard]] nlohmann::json battle_group_to_json(const BattleGroup& group);
[[nodiscard]] nlohmann::json battle_groups_to_json(const std::vector<BattleGroup>& groups);
// Every member of `source` into `target`, replacing one of the same key.
void merge_object(nlohmann::json& target, nlohmann::json source);

// "code" or "code:priority" pieces, each with its warning when unreadable.
[[nodiscard]] std::vector<AbilityPick> parse_spell_priority(
    const std::vector<std::string>& pieces,
    std::string_view group_name,
    std::vector<std::string>& warnings);
// Stable, highest priority first.
[[nodiscard]] std::vector<AbilityPick> sort_by_priority(std::vector<AbilityPick> picks);
// Codes of neither battle catalogue and not 32 or 320, in order, repeats kept.
[[nodiscard]] std::vector<std::string> unmatched_ability_ids(const std::vector<AbilityPick>& picks);

// The whole spell catalogue (picked ones on, with their priority as weight)
// and the whole technique catalogue (picked ones first, by priority, on).
// The first pick of a code counts. Answers whether any spell and any
// technique was picked.
struct CatalogPicks
{
    bool any_spell = false;
    bool any_technique = false;
};

CatalogPicks set_catalog_picks(
    plugins::battle::scenario::config::TurnScenario& scenario,
    const std::vector<AbilityPick>& picks);

// The first form's groups: the built-in three with its groups 1 and 2 applied.
[[nodiscard]] std::vector<BattleGroup> import_corvane_groups(Elements root, std::vector<std::string>& warnings);
void apply_corvane_group(BattleGroup& group, const XmlElement& element, std::vector<std::string>& warnings);

// "autoBattle" false and the groups into `start`, merged as section "battle".
void write_battle_section(nlohmann::json start, std::vector<BattleGroup> groups, ImportContext& context);

} // namespace ruzad_ived::profile_import::battle
