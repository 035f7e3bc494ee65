/*
 * Rewrites two old settings layouts in place. The island part picks old timers by their action
 * kind, takes them out of the list, and only then decides whether they parse into a pair that can
 * become a schedule, so unusable ones go as well. The elixir part lifts one block out of the
 * battle section and stores it in the doctor section if there is room for it. Both parts return
 * before changing anything when their old data is absent.
 */
#include "ruzad_ived/migrations/migrations.hpp"

#include <fmt/format.h>

#include "ruzad_ived/page/text.hpp"
#include "ruzad_ived/plugins/movement/map/graph.hpp"
#include "ruzad_ived/plugins/timers/settings/timers.hpp"

namespace ruzad_ived::migrations
{

namespace
{

using nlohmann::json;
namespace islands = plugins::movement::islands;

constexpr std::string_view LEGACY_KIND = "setIslandTarget";
constexpr std::uint8_t ALL_WEEKDAYS = 0x7F;
constexpr std::uint64_t SECONDS_PER_DAY = 86'400;

// Looks at the action kind alone, so a timer with a broken tile or trigger still counts and is
// removed from the list.
bool is_legacy_island_timer(const json& timer)
{
    if (!timer.is_object())
    {
        return false;
    }
    auto action = timer.find("action");
    if (action == timer.end() || !action->is_object())
    {
        return false;
    }
    auto kind = action->find("kind");
    return kind != action->end() && kind->is_string() && kind->get_ref<const std::string&>() == LEGACY_KIND;
}

// The member `name` of `object` as an object, created or replacing another value.
json& object_member(json& object, const char* name)
{
    // The key operator throws on a value that is neither an object nor null, so the caller has to
    // pass one of those two.
    auto& member = object[name];
    if (!member.is_object())
    {
        member = json::object();
    }
    return member;
}

// Follows the member names down by pointer and stops at the first missing or non-object level. A
// blank target counts as not set.
bool has_schedule_target(const settings::SectionMap& plugins)
{
    auto movement = plugins.find("movement");
    if (movement == plugins.end())
    {
        return false;
    }
    const json* at = &movement->second;
    for (const char* name : {"island", "schedule", "target"})
    {
        if (!at->is_object())
        {
            return false;
        }
        auto member = at->find(name);
        if (member == at->end())
        {
            return false;
        }
        at = &*member;
    }
    return at->is_string() && !page::text::trim(at->get_ref<const std::string&>()).empty();
}

bool repeats_daily(const json& timer)
{
    auto repeat = timer.find("repeatSecs");
    // is_number_integer also holds for unsigned values, so each is read in its own type; a huge
    // unsigned number can't wrap into a match. A fractional type such as 86400.0 is refused.
    return repeat != timer.end() && repeat->is_number_integer() &&
           (repeat->is_number_unsigned() ? repeat->get<std::uint64_t>() == SECONDS_PER_DAY
                                         : repeat->get<std::int64_t>() == static_cast<std::int64_t>(SECONDS_PER_DAY));
}

// The pair in first/second order, or none when it is not usable.
std::optional<std::pair<LegacyIslandTimer, LegacyIslandTimer>> usable_pair(const std::vector<json>& legacy)
{
    // Three or more old timers are not converted even if two of them would fit together.
    if (legacy.size() != 2)
    {
        return std::nullopt;
    }
    auto a = parse_legacy_island_timer(legacy[0]);
    auto b = parse_legacy_island_timer(legacy[1]);
    // Times are compared as "HH:MM", so 08:00:10 and 08:00:50 are the same time here and the pair
    // is refused.
    if (!a || !b || a->spot->island != b->spot->island || a->spot->tile == b->spot->tile || a->time == b->time)
    {
        return std::nullopt;
    }
    // At equal levels the earlier timer stays first.
    if (b->spot->level < a->spot->level)
    {
        return std::pair{std::move(*b), std::move(*a)};
    }
    return std::pair{std::move(*a), std::move(*b)};
}

} // namespace

std::optional<LegacyIslandTimer> parse_legacy_island_timer(const json& timer)
{
    if (!timer.is_object())
    {
        return std::nullopt;
    }
    auto action = timer.find("action");
    if (action == timer.end() || !action->is_object())
    {
        return std::nullopt;
    }
    auto tile = action->find("tile");
    if (tile == action->end() || !tile->is_string())
    {
        return std::nullopt;
    }
    auto code = plugins::movement::map::graph::parse_tile_code(tile->get_ref<const std::string&>());
    const islands::IslandSpot* spot = code ? islands::island_by_tile(*code) : nullptr;
    if (spot == nullptr)
    {
        return std::nullopt;
    }
    auto trigger_value = timer.find("trigger");
    if (trigger_value == timer.end())
    {
        return std::nullopt;
    }
    auto trigger = plugins::timers::settings::timers::read_timer_trigger(*trigger_value);
    const auto* at = trigger ? std::get_if<plugins::timers::settings::timers::At>(&*trigger) : nullptr;
    if (at == nullptr || at->hour > 23 || at->minute > 59 || at->second > 59)
    {
        return std::nullopt;
    }
    // The mask ignores the eighth bit, so 0xFF still means every day. No weekday at all counts as
    // daily only together with a repeat of 86400 seconds.
    auto days = static_cast<std::uint8_t>(at->days & ALL_WEEKDAYS);
    bool daily = days == ALL_WEEKDAYS || (days == 0 && repeats_daily(timer));
    if (!daily)
    {
        return std::nullopt;
    }
    // A missing or non-boolean switch reads as off and doesn't make the timer unusable.
    auto enabled = timer.find("enabled");
    return LegacyIslandTimer{
        .spot = spot,
        .time = fmt::format("{:02}:{:02}", at->hour, at->minute),
        .enabled = enabled != timer.end() && enabled->is_boolean() && enabled->get<bool>(),
    };
}

IslandTimerMigration migrate_island_target_timers(settings::SectionMap& plugins)
{
    auto section = plugins.find("timers");
    if (section == plugins.end() || !section->second.is_object())
    {
        return IslandTimerMigration::NothingToDo;
    }
    auto list = section->second.find("timers");
    if (list == section->second.end() || !list->is_array() || list->empty() ||
        std::ranges::none_of(*list, is_legacy_island_timer))
    {
        return IslandTimerMigration::NothingToDo;
    }
    std::vector<json> legacy;
    json kept = json::array();
    for (auto& timer : *list)
    {
        if (is_legacy_island_timer(timer))
        {
            legacy.push_back(std::move(timer));
        }
        else
        {
            kept.push_back(std::move(timer));
        }
    }
    *list = std::move(kept);

    auto pair = usable_pair(legacy);
    // The old timers have already left the list here. A schedule target that is already set wins,
    // and the pair is then dropped.
    if (!pair || has_schedule_target(plugins))
    {
        return IslandTimerMigration::TimersRemoved;
    }
    const auto& [first, second] = *pair;
    auto& island = object_member(settings::section_object_mut(plugins, "movement"), "island");
    // Adding "target" to island below leaves this reference valid, because json keeps object
    // members in a node-based map.
    auto& schedule = object_member(island, "schedule");
    // A lower-level spot A at 08:00 and a higher-level spot B at 20:00 become a schedule from
    // "08:00" to "20:00" with target A, while B becomes the island's own target. The schedule is
    // on only if both timers were.
    island["target"] = std::string(second.spot->tile);
    schedule["enabled"] = first.enabled && second.enabled;
    schedule["from"] = first.time;
    schedule["to"] = second.time;
    schedule["target"] = std::string(first.spot->tile);
    return IslandTimerMigration::ScheduleWritten;
}

std::optional<json> take_battle_restore_elixir(settings::SectionMap& plugins)
{
    auto battle = plugins.find("battle");
    if (battle == plugins.end() || !battle->second.is_object())
    {
        return std::nullopt;
    }
    // A block of another type stays where it is and is reported as none.
    auto block = battle->second.find("restoreElixir");
    if (block == battle->second.end() || !block->is_object())
    {
        return std::nullopt;
    }
    json taken = std::move(*block);
    battle->second.erase(block);
    return taken;
}

bool move_restore_elixir_to_doctor(settings::SectionMap& plugins)
{
    auto block = take_battle_restore_elixir(plugins);
    if (!block)
    {
        return false;
    }
    auto& doctor = settings::section_object_mut(plugins, "doctor");
    // An existing member wins even when it is null. The battle block is then discarded, and the
    // result is still true because the battle section changed.
    if (!doctor.contains("restoreElixir"))
    {
        doctor["restoreElixir"] = std::move(*block);
    }
    return true;
}

} // namespace ruzad_ived::migrations
