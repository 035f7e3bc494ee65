/*
 * Turns the "battle" section of the settings JSON into BattleSettings, replacing bad parts with
 * defaults. read_battle_settings passes each element of "groups" through parse_battle_group, then
 * normalises it and completes the list with the built-in groups it lacks. The limits and fixed
 * built-in fields are applied in that second step, so a group taken straight from
 * parse_battle_group holds its values as written. The last functions work on the raw JSON groups
 * instead, to find a name or switch a group on or off.
 */
#include "ruzad_ived/plugins/battle/scenario/config.hpp"

#include <algorithm>
#include <utility>

#include "ruzad_ived/page/text.hpp"
#include "ruzad_ived/plugins/battle/scenario/config_internal.hpp"

namespace ruzad_ived::plugins::battle::scenario::config
{

namespace rr = common::record_reader;
using detail::open_struct;
using detail::warn_malformed;

namespace
{

// The order matters as well as the names: in the array form, [70, 40] reads as hpWait 70 and
// mpWait 40.
constexpr std::array<std::string_view, 2> BETWEEN_FIELDS = {"hpWait", "mpWait"};
// Custom groups cover no level above this.
constexpr std::uint16_t MAX_LEVEL = 99;

// Accepts only an array of exactly two integers that fit 16 bits; three elements fail with
// "invalid length 3, expected a tuple of size 2". Reversed or high bounds pass here and are put
// right in read_battle_settings.
Result<LevelRange> read_range(const nlohmann::json& value)
{
    constexpr std::string_view expected = "a tuple of size 2";
    if (!value.is_array())
    {
        return std::unexpected(rr::invalid_type(value, expected));
    }
    if (value.size() != 2)
    {
        return std::unexpected(rr::Error{fmt::format("invalid length {}, expected {}", value.size(), expected)});
    }
    auto min = rr::read_integer<std::uint16_t>(value[0]);
    if (!min)
    {
        return std::unexpected(std::move(min.error()));
    }
    auto max = rr::read_integer<std::uint16_t>(value[1]);
    if (!max)
    {
        return std::unexpected(std::move(max.error()));
    }
    return LevelRange{*min, *max};
}

Result<EnemyKind> read_enemy_kind(const nlohmann::json& value)
{
    return detail::enum_reader<EnemyKind>(ENEMY_KINDS)(value);
}

Result<BetweenBattlesConfig> read_between_battles(const nlohmann::json& value)
{
    auto record = open_struct(value, BETWEEN_FIELDS, "BetweenBattlesConfig");
    if (!record)
    {
        return std::unexpected(record.error());
    }
    const BetweenBattlesConfig d;
    BetweenBattlesConfig out{
        .hp_wait = record->or_default("hpWait", rr::read_integer<std::uint8_t>, d.hp_wait),
        .mp_wait = record->or_default("mpWait", rr::read_integer<std::uint8_t>, d.mp_wait),
    };
    // The fields above are not checked one by one, so a field error can reach the caller only
    // through this result.
    return record->finish(out);
}

// Must accept the same ids as builtin_battle_group: read_battle_settings dereferences that
// function's optional on the strength of this check.
bool is_builtin_id(std::string_view id)
{
    return id == "people" || id == "bosses" || id == "default";
}

// Brings the four percentages into 1 to 99, so 0 becomes 1 and 100 becomes 99. Groups added from
// the built-in defaults skip this step, as their 50, 20, 30 and 25 already fit.
void clamp_recovery(RecoveryConfig& recovery)
{
    for (std::uint8_t* percent :
         {&recovery.hp.threshold, &recovery.hp.potion_first_pct, &recovery.mp.threshold, &recovery.mp.potion_first_pct})
    {
        *percent = usable_percent(*percent);
    }
}

bool has_group(const std::vector<BattleGroup>& groups, std::string_view id)
{
    return std::any_of(groups.begin(), groups.end(), [id](const BattleGroup& group) { return group.id == id; });
}

} // namespace

BattleGroup default_battle_group()
{
    BattleGroup out;
    // The other members have their defaults in the struct, but a plain TurnScenario has an empty
    // `seq`, so the scenario is filled in explicitly.
    out.scenario = default_turn_scenario();
    return out;
}

BattleGroup people_battle_group()
{
    BattleGroup out = default_battle_group();
    out.id = "people";
    out.name = "Люди";
    out.enemy_kind = EnemyKind::Players;
    out.stop.instant = true;
    return out;
}

BattleGroup bosses_battle_group()
{
    BattleGroup out = default_battle_group();
    out.id = "bosses";
    out.name = "Боссы";
    out.enemy_kind = EnemyKind::Bosses;
    out.stop.instant = true;
    return out;
}

std::optional<BattleGroup> builtin_battle_group(std::string_view id)
{
    if (id == "people")
    {
        return people_battle_group();
    }
    if (id == "bosses")
    {
        return bosses_battle_group();
    }
    if (id == "default")
    {
        return default_battle_group();
    }
    return std::nullopt;
}

std::vector<BattleGroup> default_battle_groups()
{
    std::vector<BattleGroup> out;
    out.push_back(people_battle_group());
    out.push_back(bosses_battle_group());
    out.push_back(default_battle_group());
    return out;
}

// Starts from the default group and overwrites it key by key, so one malformed part costs only
// that part. The id is read first because the warnings name the group by it.
std::optional<BattleGroup> parse_battle_group(const nlohmann::json& value)
{
    if (!value.is_object())
    {
        return std::nullopt;
    }
    const auto id_member = value.find("id");
    if (id_member == value.end() || !id_member->is_string())
    {
        return std::nullopt;
    }
    const std::string id = id_member->get<std::string>();
    BattleGroup out = default_battle_group();

    // A present key replaces its default only when it reads.
    const auto take = [&](std::string_view key, auto read, auto& target) {
        const auto found = value.find(key);
        if (found == value.end())
        {
            return;
        }
        auto part = read(*found);
        if (!part)
        {
            warn_malformed(id, key, part.error());
            return;
        }
        target = std::move(*part);
    };
    take("name", rr::read_text, out.name);
    // read_group_flag logs its own warning, so this key does not go through `take`.
    if (const auto on = read_group_flag(value, "on", id))
    {
        out.on = *on;
    }
    take("range", read_range, out.range);
    take("enemyNames", read_string_list, out.enemy_names);
    take("enemyKind", read_enemy_kind, out.enemy_kind);
    take("stop", read_stop_config, out.stop);
    take("recovery", read_recovery_config, out.recovery);
    take("scrolls", read_scrolls_config, out.scrolls);
    // The scenario's keys lie directly in the group object, so the whole value is passed rather
    // than one member.
    out.scenario = read_turn_scenario(value, id);
    out.id = id;
    return out;
}

// Reads the flags first and the groups last, so a missing or unusable "groups" still keeps the
// autoBattle and betweenBattles values already read.
BattleSettings read_battle_settings(const nlohmann::json* section)
{
    BattleSettings out;
    if (section == nullptr || !section->is_object())
    {
        out.groups = default_battle_groups();
        return out;
    }
    if (const auto auto_battle = section->find("autoBattle");
        auto_battle != section->end() && auto_battle->is_boolean())
    {
        out.auto_battle = auto_battle->get<bool>();
    }
    if (const auto between = section->find("betweenBattles"); between != section->end())
    {
        if (auto read = read_between_battles(*between))
        {
            out.between_battles = *read;
        }
        else
        {
            common::log::warn(
                LOG_TARGET,
                "battle settings: betweenBattles malformed ({}); using defaults",
                read.error().message);
        }
        // Wait percentages stop at 100, so 250 becomes 100, while 0 stays 0. The explicit template
        // type is needed because the literal 100 is an int.
        out.between_battles.hp_wait = std::min<std::uint8_t>(out.between_battles.hp_wait, 100);
        out.between_battles.mp_wait = std::min<std::uint8_t>(out.between_battles.mp_wait, 100);
    }

    const auto groups = section->find("groups");
    if (groups == section->end() || !groups->is_array() || groups->empty())
    {
        out.groups = default_battle_groups();
        return out;
    }
    // The built-in ids already taken (at most three): a later one is dropped
    // without a walk over every group read so far.
    std::vector<std::string> builtins_taken;
    if (groups->size() > MAX_BATTLE_GROUPS)
    {
        common::log::warn(LOG_TARGET, "battle settings: more than {} groups; the rest are ignored", MAX_BATTLE_GROUPS);
    }
    // The smaller of size and limit keeps the end iterator within the array. Dropped elements
    // count towards the limit too: of 300 elements the first 256 are looked at, however many of
    // them can be read.
    const auto last = groups->begin() + static_cast<std::ptrdiff_t>(std::min(groups->size(), MAX_BATTLE_GROUPS));
    for (auto element = groups->begin(); element != last; ++element)
    {
        auto group = parse_battle_group(*element);
        if (!group)
        {
            continue;
        }
        // The first readable element with a built-in id wins. It keeps its own stop, recovery,
        // scrolls and scenario, but the name, range and enemy filters come from the built-in
        // group. Custom groups that share an id are all kept.
        if (is_builtin_id(group->id))
        {
            if (std::ranges::find(builtins_taken, group->id) != builtins_taken.end())
            {
                continue;
            }
            builtins_taken.push_back(group->id);
            const BattleGroup builtin = *builtin_battle_group(group->id);
            group->name = builtin.name;
            group->range = builtin.range;
            group->enemy_names = builtin.enemy_names;
            group->enemy_kind = builtin.enemy_kind;
            if (group->id == "default")
            {
                // The default group stays on whatever the settings say.
                group->on = builtin.on;
            }
        }
        else
        {
            // Caps both ends, then orders them: [120, 10] becomes 99 and 10, and after the swap 10
            // to 99.
            group->range.min = std::min(group->range.min, MAX_LEVEL);
            group->range.max = std::min(group->range.max, MAX_LEVEL);
            if (group->range.max < group->range.min)
            {
                std::swap(group->range.min, group->range.max);
            }
        }
        clamp_recovery(group->recovery);
        out.groups.push_back(std::move(*group));
    }

    const auto default_at =
        std::find_if(out.groups.begin(), out.groups.end(), [](const BattleGroup& g) { return g.id == "default"; });
    // The list may be empty here if no element could be read; adding the default group makes it
    // non-empty for the steps below.
    if (default_at == out.groups.end())
    {
        out.groups.push_back(default_battle_group());
    }
    else
    {
        // Moves the default group to the end and keeps the order of the rest: a, default, b, c
        // becomes a, b, c, default. The later inserts go in before it, so it stays last.
        std::rotate(default_at, default_at + 1, out.groups.end());
    }
    if (!has_group(out.groups, "people"))
    {
        out.groups.insert(out.groups.begin(), people_battle_group());
    }
    if (!has_group(out.groups, "bosses"))
    {
        // Bosses go right after people when people lead, otherwise to the very front. With neither
        // present, a, default becomes people, bosses, a, default; but a, people, default becomes
        // bosses, a, people, default.
        const bool people_first = out.groups.front().id == "people";
        out.groups.insert(out.groups.begin() + (people_first ? 1 : 0), bosses_battle_group());
    }
    return out;
}

// For a built-in id the element's own "name" is ignored, as it is when the settings are read. A
// custom group without a usable name goes by its id here, whereas parse_battle_group leaves it the
// default group's name.
std::string battle_group_display_name(const nlohmann::json& element, std::string_view id)
{
    if (auto builtin = builtin_battle_group(id); builtin && !builtin->name.empty())
    {
        return std::move(builtin->name);
    }
    if (const auto name = element.find("name"); name != element.end() && name->is_string())
    {
        const auto trimmed = ruzad_ived::page::text::trim(name->get_ref<const std::string&>());
        if (!trimmed.empty())
        {
            return std::string(trimmed);
        }
    }
    return std::string(id);
}

namespace
{

// Checks the type at each step, so malformed elements simply do not match. The id comparison is
// exact.
bool has_group_id(const nlohmann::json& element, std::string_view id)
{
    if (!element.is_object())
    {
        return false;
    }
    const auto found = element.find("id");
    return found != element.end() && found->is_string() && found->get_ref<const std::string&>() == id;
}

} // namespace

// Searches only what the JSON lists, so a built-in group that read_battle_settings would add is
// not found.
std::optional<std::string> find_battle_group_name(const nlohmann::json& groups, std::string_view id)
{
    if (!groups.is_array())
    {
        return std::nullopt;
    }
    const auto found =
        std::ranges::find_if(groups, [id](const nlohmann::json& element) { return has_group_id(element, id); });
    if (found == groups.end())
    {
        return std::nullopt;
    }
    return battle_group_display_name(*found, id);
}

// Goes through all elements without stopping at a match, so groups sharing an id are switched
// together. For ids "a" and "x" with only "a" present, the answer is true, false.
std::vector<bool> switch_battle_groups(nlohmann::json& groups, std::span<const std::string> ids, bool on)
{
    std::vector<bool> found(ids.size(), false);
    if (!groups.is_array())
    {
        return found;
    }
    for (nlohmann::json& element : groups)
    {
        for (std::size_t i = 0; i < ids.size(); ++i)
        {
            if (has_group_id(element, ids[i]))
            {
                // Creates "on" if it is absent and replaces a value of another type. has_group_id
                // has already made sure the element is an object, without which this access could
                // throw.
                element["on"] = on;
                found[i] = true;
            }
        }
    }
    return found;
}

} // namespace ruzad_ived::plugins::battle::scenario::config
