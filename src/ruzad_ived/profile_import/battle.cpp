/*
 * Fills battle groups from the XML of an imported profile and turns them into the JSON of the
 * "battle" section. The import starts from the default groups and writes the profile's values over
 * them, so what the profile does not reach keeps its default. The ability list is parsed once, and
 * the same picks then choose spells and techniques, find unknown codes and decide on the healing
 * potion. Settings that cannot be carried over add a text to the caller's warnings and do not stop
 * the import. write_battle_section serialises the groups it is given and hands the result to
 * merge_section.
 */
#include "ruzad_ived/profile_import/battle.hpp"

#include <algorithm>
#include <ranges>

#include <fmt/format.h>

#include "ruzad_ived/plugins/battle/scenario/catalog.hpp"

namespace ruzad_ived::profile_import::battle
{

namespace
{

using nlohmann::json;
namespace cfg = plugins::battle::scenario::config;
namespace catalog = plugins::battle::scenario::catalog;

// The index is the zone: 0 head, 1 torso, 2 belly, 3 legs. Every ZoneSet passed here has to keep
// that order.
json zones_json(const cfg::ZoneSet& zones)
{
    return json{{"head", zones[0]}, {"torso", zones[1]}, {"belly", zones[2]}, {"legs", zones[3]}};
}

// An empty optional becomes an explicit null, so the key is still present in the output.
json optional_json(const auto& value)
{
    return value ? json(*value) : json(nullptr);
}

json uses_json(const std::vector<cfg::ItemUse>& uses)
{
    json items = json::array();
    for (const auto& use : uses)
    {
        // The enumerator's value indexes the name table, here and for the other enumerations
        // below. Reordering an enumeration without its table would write wrong names, and an
        // enumerator beyond the table would read out of bounds.
        items.push_back(json{{"id", use.id}, {"trigger", cfg::USE_TRIGGERS[static_cast<std::size_t>(use.trigger)]}});
    }
    return json{{"items", std::move(items)}};
}

json toggle_json(const cfg::ToggleThreshold& toggle)
{
    return json{{"on", toggle.on}, {"percent", toggle.percent}};
}

json scenario_json(const cfg::TurnScenario& scenario)
{
    json seq = json::array();
    for (const auto& step : scenario.seq)
    {
        seq.push_back(
            json{{"kind", cfg::SEQ_STEP_KINDS[static_cast<std::size_t>(step.kind)]}, {"enabled", step.enabled}});
    }
    json block_magic = json::array();
    for (const auto& pick : scenario.blocks.magic)
    {
        block_magic.push_back(json{{"id", pick.id}, {"on", pick.on}, {"maxMana", optional_json(pick.max_mana)}});
    }
    json magic = json::array();
    for (const auto& pick : scenario.magic)
    {
        magic.push_back(
            json{{"id", pick.id}, {"on", pick.on}, {"maxMana", optional_json(pick.max_mana)}, {"weight", pick.weight}});
    }
    json techs = json::array();
    for (const auto& pick : scenario.techs)
    {
        // No weight is written for techniques, unlike for spells, so their place in the list is
        // all that carries the priority.
        techs.push_back(json{{"id", pick.id}, {"on", pick.on}});
    }
    return json{
        {"seq", std::move(seq)},
        {"hits",
         json{
             {"singles", zones_json(scenario.hits.singles)},
             {"mode", cfg::HIT_MODES[static_cast<std::size_t>(scenario.hits.mode)]},
             {"strike_mana", scenario.hits.strike_mana},
             {"fill_zones", scenario.hits.fill_zones}}},
        {"blocks",
         json{
             {"zones", zones_json(scenario.blocks.zones)},
             {"doubles", scenario.blocks.doubles},
             {"triples", scenario.blocks.triples},
             {"magic", std::move(block_magic)}}},
        {"magic", std::move(magic)},
        {"techs", std::move(techs)},
        {"select_two_spells", scenario.select_two_spells},
        {"spells_min_mp_pct", scenario.spells_min_mp_pct}};
}

json stop_json(const cfg::StopConfig& stop)
{
    return json{
        {"instant", stop.instant},
        {"hpBelow", toggle_json(stop.hp_below)},
        {"mpBelow", toggle_json(stop.mp_below)},
        {"bloody", stop.bloody},
        {"pvp", stop.pvp},
        {"giveUp", stop.give_up},
        {"timeout", stop.timeout},
        {"draw", stop.draw},
        {"never", stop.never},
        {"firstStep",
         json{
             {"on", stop.first_step.on},
             {"mode", cfg::FIRST_STEP_MODES[static_cast<std::size_t>(stop.first_step.mode)]},
             {"pauseMin", stop.first_step.pause_min},
             {"count", cfg::FIRST_STEP_COUNTS[static_cast<std::size_t>(stop.first_step.count)]}}},
        {"startDelay",
         json{
             {"on", stop.start_delay.on},
             {"delayMin", stop.start_delay.delay_min},
             {"firstTurn", stop.start_delay.first_turn}}},
        {"finishDelay", json{{"on", stop.finish_delay.on}, {"delayMin", stop.finish_delay.delay_min}}},
        {"logout", stop.logout}};
}

json recovery_json(const cfg::RecoveryConfig& recovery)
{
    const auto& hp = recovery.hp;
    const auto& mp = recovery.mp;
    return json{
        {"hp",
         json{
             {"mode", cfg::HP_RECOVERY_MODES[static_cast<std::size_t>(hp.mode)]},
             {"threshold", hp.threshold},
             {"healSpells", hp.heal_spells},
             {"healPotions", hp.heal_potions},
             {"potionFirst", hp.potion_first},
             {"potionFirstPct", hp.potion_first_pct},
             {"potionFirstItem", optional_json(hp.potion_first_item)}}},
        {"mp",
         json{
             {"mode", cfg::MP_RECOVERY_MODES[static_cast<std::size_t>(mp.mode)]},
             {"threshold", mp.threshold},
             {"useSpell", mp.use_spell},
             {"useRest", mp.use_rest},
             {"manaPotions", mp.mana_potions},
             {"potionFirst", mp.potion_first},
             {"potionFirstPct", mp.potion_first_pct},
             {"potionFirstItem", optional_json(mp.potion_first_item)}}},
        {"potions", uses_json(recovery.potions.items)}};
}

bool in_catalogues(std::uint32_t code)
{
    return std::ranges::any_of(catalog::SPELLS, [code](const auto& row) { return row.number == code; }) ||
           std::ranges::any_of(catalog::TECHNIQUES, [code](const auto& row) { return row.number == code; });
}

constexpr std::string_view HEAL_POTION_NAME = "Восстановление HP";

} // namespace

json battle_group_to_json(const BattleGroup& group)
{
    json out = json::object();
    out["id"] = group.id;
    out["name"] = group.name;
    out["on"] = group.on;
    out["range"] = json::array({group.range.min, group.range.max});
    out["enemyNames"] = group.enemy_names;
    out["enemyKind"] = cfg::ENEMY_KINDS[static_cast<std::size_t>(group.enemy_kind)];
    out["scenario"] = scenario_json(group.scenario);
    out["stop"] = stop_json(group.stop);
    out["recovery"] = recovery_json(group.recovery);
    out["scrolls"] = uses_json(group.scrolls.items);
    // The scenario is not nested in the output: its object is moved out, the key is erased, and
    // its members ("seq", "hits", "blocks" and so on) land beside "id" and "name". The move has to
    // come before the erase, which destroys the value.
    json scenario = std::move(out["scenario"]);
    out.erase("scenario");
    if (scenario.is_object())
    {
        merge_object(out, std::move(scenario));
    }
    return out;
}

json battle_groups_to_json(const std::vector<BattleGroup>& groups)
{
    json out = json::array();
    for (const auto& group : groups)
    {
        out.push_back(battle_group_to_json(group));
    }
    return out;
}

// Shallow merge: a key present in both takes the source's value whole. Merging {"a": {"y": 2}}
// into {"a": {"x": 1}} leaves {"a": {"y": 2}}, without "x". The source is taken by value so that
// its members can be moved out.
void merge_object(json& target, json source)
{
    for (auto& [key, value] : source.items())
    {
        target[key] = std::move(value);
    }
}

// Reads pieces of the form "code" or "code:priority", keeping their order. "12:150" gives code 12
// with priority 150, and "12" gives code 12 with the default priority of AbilityPick. A piece with
// an unreadable code is dropped with a warning, while an unreadable priority costs only the
// priority. Duplicates are kept; the lookups further down use the first one.
std::vector<AbilityPick> parse_spell_priority(
    const std::vector<std::string>& pieces,
    std::string_view group_name,
    std::vector<std::string>& warnings)
{
    std::vector<AbilityPick> out;
    for (const std::string& piece : pieces)
    {
        const std::size_t colon = piece.find(':');
        // Without a colon the position is npos, and substr then takes the whole piece as the code.
        const std::string code_text = trim(std::string_view(piece).substr(0, colon));
        const auto code = read_u32(code_text);
        if (!code)
        {
            warnings.push_back(
                fmt::format("Группа «{}»: умение «{}» пропущено — не разобран номер.", group_name, piece));
            continue;
        }
        AbilityPick pick{.code = *code};
        if (colon != std::string::npos)
        {
            const std::string priority_text = trim(std::string_view(piece).substr(colon + 1));
            // A colon with nothing after it, as in "12:", counts as no priority given and raises
            // no warning.
            if (!priority_text.empty())
            {
                if (const auto priority = read_u16(priority_text))
                {
                    pick.priority = *priority;
                }
                else
                {
                    warnings.push_back(fmt::format(
                        "Группа «{}»: у умения {} не разобран приоритет «{}» — взят обычный, проверьте порядок "
                        "заклинаний.",
                        group_name,
                        *code,
                        priority_text));
                }
            }
        }
        out.push_back(pick);
    }
    return out;
}

// Highest priority first; the stable sort keeps picks of equal priority in the order they were
// listed.
std::vector<AbilityPick> sort_by_priority(std::vector<AbilityPick> picks)
{
    std::ranges::stable_sort(picks, [](const AbilityPick& a, const AbilityPick& b) { return a.priority > b.priority; });
    return picks;
}

std::vector<std::string> unmatched_ability_ids(const std::vector<AbilityPick>& picks)
{
    std::vector<std::string> out;
    for (const auto& pick : picks)
    {
        // Codes 32 and 320 are let through because apply_corvane_group turns them into a healing
        // potion; reporting them as unknown would be misleading.
        if (pick.code != 32 && pick.code != 320 && !in_catalogues(pick.code))
        {
            out.push_back(std::to_string(pick.code));
        }
    }
    return out;
}

// Rebuilds the scenario's spell and technique lists from the catalogues, discarding what they
// held. Every catalogue row gets an entry, switched on only if its number is among the picks. The
// returned flags tell whether at least one spell and one technique matched, which later decides if
// their turn steps are enabled.
CatalogPicks set_catalog_picks(cfg::TurnScenario& scenario, const std::vector<AbilityPick>& picks)
{
    // Gives the first pick with that code, or null. The pointer goes into the caller's vector,
    // which must not change while it is in use.
    const auto listed = [&picks](std::uint32_t code) -> const AbilityPick* {
        const auto found = std::ranges::find(picks, code, &AbilityPick::code);
        return found == picks.end() ? nullptr : &*found;
    };
    CatalogPicks out;
    scenario.magic.clear();
    for (const auto& row : catalog::SPELLS)
    {
        const AbilityPick* pick = listed(row.number);
        out.any_spell = out.any_spell || pick != nullptr;
        // Spells stay in catalogue order and carry their priority as the weight; a spell that is
        // not listed is still written, off and with weight 100.
        scenario.magic.push_back(cfg::MagicPick{
            .id = std::string(row.id),
            .on = pick != nullptr,
            .max_mana = std::nullopt,
            .weight = pick != nullptr ? pick->priority : std::uint16_t{100}});
    }
    // Techniques have no weight field, so the listed ones are collected with their priorities and
    // sorted. With priorities 50, 200 and 100 in catalogue order, the second row comes first, then
    // the third, then the first.
    std::vector<std::pair<std::uint16_t, const catalog::TechniqueRow*>> chosen;
    for (const auto& row : catalog::TECHNIQUES)
    {
        if (const AbilityPick* pick = listed(row.number))
        {
            chosen.emplace_back(pick->priority, &row);
        }
    }
    // Equal priorities keep the catalogue order, not the order of the profile's list, because the
    // rows were collected by walking the catalogue.
    std::ranges::stable_sort(chosen, [](const auto& a, const auto& b) { return a.first > b.first; });
    out.any_technique = !chosen.empty();
    scenario.techs.clear();
    for (const auto& [priority, row] : chosen)
    {
        scenario.techs.push_back(cfg::TechPick{.id = std::string(row->id), .on = true});
    }
    // The techniques not listed follow after the chosen ones, switched off, so the list still
    // covers the whole catalogue.
    for (const auto& row : catalog::TECHNIQUES)
    {
        if (listed(row.number) == nullptr)
        {
            scenario.techs.push_back(cfg::TechPick{.id = std::string(row.id), .on = false});
        }
    }
    return out;
}

// Returns the default groups with the profile's values applied. The default list must hold at
// least three groups, since indexes 0 and 2 are used without a check. If an ID occurs twice, the
// later element is applied on top of the earlier one.
std::vector<BattleGroup> import_corvane_groups(Elements root, std::vector<std::string>& warnings)
{
    std::vector<BattleGroup> groups = cfg::default_battle_groups();
    const XmlElement* fight = find_element(root, "FightSettings");
    if (fight != nullptr && attr_bool(*fight, "TimeoutAutoWin").value_or(false))
    {
        // This setting belongs to the whole profile, so it goes to all groups, including those
        // without an element of their own. It is set before the group list is looked up, and so
        // survives the early return when that list is absent.
        for (auto& group : groups)
        {
            group.stop.timeout = true;
        }
    }
    const XmlElement* list = find_element(root, "EnemyGroups");
    if (list == nullptr)
    {
        return groups;
    }
    for (const XmlElement& element : list->children)
    {
        if (element.name != "EnemyGroup")
        {
            continue;
        }
        auto number = attr_int(element, "ID");
        // An ID that does not fit 32 unsigned bits is treated like a missing one, and the warning
        // then says the group has no number.
        if (number && (*number < 0 || *number > 4294967295))
        {
            number.reset();
        }
        // The numbering differs from the positions here: ID 1 goes to the third default group and
        // ID 2 to the first. An empty optional equals neither number and falls through to the
        // warning.
        if (number == 1)
        {
            apply_corvane_group(groups[2], element, warnings);
        }
        else if (number == 2)
        {
            apply_corvane_group(groups[0], element, warnings);
        }
        else
        {
            warnings.push_back(fmt::format(
                "Группа противников {} не перенесена: Keldmark знает только две группы из Corvane.",
                number ? fmt::format("№{}", *number) : std::string("без номера")));
        }
    }
    return groups;
}

// Overwrites parts of a default group with one element's attributes. The group must already have
// its turn steps, because the loop over them only switches steps on or off and does not add or
// reorder any.
void apply_corvane_group(BattleGroup& group, const XmlElement& element, std::vector<std::string>& warnings)
{
    const std::string& name = group.name;
    // Only a level of 1 or more is worth a warning; the group's own range is left as it was.
    if (const auto level = attr_int(element, "MinLevel"); level && *level >= 1 && *level <= 4294967295)
    {
        warnings.push_back(
            fmt::format("Группа «{}»: минимальный уровень не перенесён — правила применены ко всем уровням.", name));
    }
    // A missing or unreadable attribute counts as false, so these flags replace the group's
    // defaults even when the profile does not mention them.
    const auto flag = [&element](std::string_view key) {
        return attr_bool(element, key).value_or(false);
    };
    group.stop.instant = flag("StopImmediately");
    group.stop.bloody = flag("StopBloody");
    group.stop.pvp = flag("StopCombat");
    group.stop.never = flag("DontFinishFight");
    group.stop.logout = flag("CloseOnStop");
    // A positive value turns the threshold on and is capped at 99: 40 stays 40, and 150 becomes
    // 99. Zero, a negative number or a missing attribute turns it off with the fallback percent.
    // The cap has to come before the narrowing cast, or 300 would wrap to 44 in eight bits.
    const auto toggle = [&element](std::string_view key, std::uint8_t off_percent) {
        const auto value = attr_int(element, key);
        if (value && *value > 0)
        {
            return cfg::ToggleThreshold{
                .on = true,
                .percent = static_cast<std::uint8_t>(std::min<std::int64_t>(*value, 99))};
        }
        return cfg::ToggleThreshold{.on = false, .percent = off_percent};
    };
    group.stop.hp_below = toggle("StopHealth", 25);
    group.stop.mp_below = toggle("StopMana", 10);
    bool heal_on = false;
    bool mana_on = false;
    // Without a positive value the group's own recovery mode and threshold stay, but heal_on
    // remains false and the healing step is disabled below. RestoreMana works the same way for its
    // threshold and step.
    if (const auto hp = attr_int(element, "RestoreHealth"); hp && *hp > 0)
    {
        group.recovery.hp.mode = cfg::HpRecoveryMode::Threshold;
        group.recovery.hp.threshold = static_cast<std::uint8_t>(std::min<std::int64_t>(*hp, 99));
        heal_on = true;
    }
    if (const auto mp = attr_int(element, "RestoreMana"); mp && *mp > 0)
    {
        group.recovery.mp.threshold = static_cast<std::uint8_t>(std::min<std::int64_t>(*mp, 99));
        mana_on = true;
    }
    const auto picks = parse_spell_priority(split_list(attr_text(element, "Abilities"), '|'), name, warnings);
    // Has to run before the loop over the turn steps, which needs to know whether a spell or a
    // technique was matched.
    const auto chosen = set_catalog_picks(group.scenario, picks);
    const auto listed = [&picks](std::uint32_t code) {
        return std::ranges::find(picks, code, &AbilityPick::code) != picks.end();
    };
    if (const auto unknown = unmatched_ability_ids(picks); !unknown.empty())
    {
        warnings.push_back(fmt::format(
            "Группа «{}»: умения с номерами {} не найдены в справочнике Keldmark и пропущены.",
            name,
            fmt::join(unknown, ", ")));
    }
    // Either code selects the potion and replaces the group's potion list, whether or not healing
    // is on. The warning appears only for healing that is on with neither code listed; the potion
    // list then stays as it was.
    if (listed(32) || listed(320))
    {
        group.recovery.hp.heal_potions = {std::string(HEAL_POTION_NAME)};
    }
    else if (heal_on)
    {
        warnings.push_back(fmt::format(
            "Группа «{}»: лечение включено, но в профиле нет зелья лечения — выберите его в «Восстановлении».",
            name));
    }
    for (auto& step : group.scenario.seq)
    {
        switch (step.kind)
        {
            case cfg::SeqStepKind::BasicHit:
                step.enabled = flag("UsePhysicalHits");
                break;
            case cfg::SeqStepKind::Block:
                step.enabled = flag("UseBlocks");
                break;
            case cfg::SeqStepKind::SpellTech:
                step.enabled = chosen.any_spell;
                break;
            case cfg::SeqStepKind::Tech:
                step.enabled = chosen.any_technique;
                break;
            case cfg::SeqStepKind::HealHp:
                step.enabled = heal_on;
                break;
            case cfg::SeqStepKind::HealMp:
                step.enabled = mana_on;
                break;
            // Steps of other kinds keep the enabled state they had in the default group.
            default:
                break;
        }
    }
    // Zero counts as a set threshold and warns too; only a negative or missing value passes
    // silently.
    if (const auto mana = attr_int(element, "MagicHitsMana"); mana && *mana >= 0)
    {
        warnings.push_back(fmt::format(
            "Группа «{}»: магические удары по порогу маны не перенесены — удары остались физическими.",
            name));
    }
    // Comparing the optional itself with false matters: a missing attribute is an empty optional,
    // which does not equal false, so only an explicit false warns.
    if (attr_bool(element, "UseMultipleOtherAbilities") == false)
    {
        warnings.push_back(fmt::format(
            "Группа «{}»: ограничение «одно умение за ход» не перенесено — Keldmark использует все, на что хватает ОД.",
            name));
    }
}

// The start value must be an object or null, as operator[] with a key throws on other JSON types.
// Its other keys are kept, but "autoBattle" is forced to false and "groups" is replaced.
void write_battle_section(json start, std::vector<BattleGroup> groups, ImportContext& context)
{
    start["autoBattle"] = false;
    for (auto& group : groups)
    {
        // A switched-off threshold of 0 percent gets the same fallback that apply_corvane_group
        // uses, 25 for health and 10 for mana. One that is on, or already has a percent, is left
        // alone.
        if (!group.stop.hp_below.on && group.stop.hp_below.percent == 0)
        {
            group.stop.hp_below.percent = 25;
        }
        if (!group.stop.mp_below.on && group.stop.mp_below.percent == 0)
        {
            group.stop.mp_below.percent = 10;
        }
    }
    start["groups"] = battle_groups_to_json(groups);
    merge_section(context, "battle", std::move(start));
}

} // namespace ruzad_ived::profile_import::battle
