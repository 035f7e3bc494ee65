/*
 * Brings one character's sections up to the current layout in five steps, each taking retired keys
 * out and storing what is usable under the new ones. The steps work on different sections, so none
 * reads what another wrote. Where a new key already holds a value it wins and the old one is
 * discarded; the auction step differs, as it writes the reminder list and lead time anew.
 * Separately from these steps, the outcome of the island timer migration is turned into a log
 * entry and a chat line.
 */
#include "ruzad_ived/migrations/player_migrations.hpp"

#include <array>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "common/log.hpp"
#include "ruzad_ived/plugins/city_hall/page/city_hall.hpp"
#include "ruzad_ived/plugins/player_actions/player_actions.hpp"
#include "ruzad_ived/plugins/reminders/reminders.hpp"

namespace ruzad_ived::migrations::player_migrations
{

namespace
{

using nlohmann::json;
namespace reminders = plugins::reminders;
namespace actions = plugins::player_actions;

constexpr std::uint32_t DEFAULT_LEAD_MINUTES = 10;

// Removes a member of an object; none when absent or `object` is no object.
std::optional<json> take(json& object, std::string_view key)
{
    if (!object.is_object())
    {
        return std::nullopt;
    }
    auto found = object.find(key);
    if (found == object.end())
    {
        return std::nullopt;
    }
    // The value has to be moved out first, since erasing destroys the element the iterator points
    // to.
    json value = std::move(*found);
    object.erase(found);
    return value;
}

// Removes the section whatever its type, so one holding null or a number disappears too and is
// handed to the caller as it was.
std::optional<json> take_section(settings::SectionMap& plugins, std::string_view name)
{
    auto found = plugins.find(std::string(name));
    if (found == plugins.end())
    {
        return std::nullopt;
    }
    json value = std::move(found->second);
    plugins.erase(found);
    return value;
}

// Gives null both for an absent section and for one of another type, so callers leave either
// untouched.
json* section_if_object(settings::SectionMap& plugins, std::string_view name)
{
    auto found = plugins.find(std::string(name));
    return found != plugins.end() && found->second.is_object() ? &found->second : nullptr;
}

// Replaces a member of another type with an empty object, losing its old value. The outer value
// must be an object or null, because the key operator throws on anything else.
json& object_member_mut(json& object, std::string_view key)
{
    json& member = object[std::string(key)];
    if (!member.is_object())
    {
        member = json::object();
    }
    return member;
}

// Gives whole minutes from 1 to 60, or the default when the value is missing, not a number or
// negative. For example 12.9 becomes 12, 0.5 is cut to 0 and raised to 1, 90 becomes 60, and -3
// gives 10.
std::uint32_t lead_minutes(const json& auction)
{
    if (!auction.is_object())
    {
        return DEFAULT_LEAD_MINUTES;
    }
    auto lead = auction.find("leadMinutes");
    if (lead == auction.end() || !lead->is_number())
    {
        return DEFAULT_LEAD_MINUTES;
    }
    const double value = lead->get<double>();
    if (!std::isfinite(value) || value < 0)
    {
        return DEFAULT_LEAD_MINUTES;
    }
    const double truncated = std::trunc(value);
    // The limit is tested before the cast because converting a double outside the target's range
    // is undefined behaviour.
    std::uint32_t minutes = truncated >= 4294967295.0 ? 4294967295U : static_cast<std::uint32_t>(truncated);
    if (minutes == 0)
    {
        minutes = 1;
    }
    return minutes > 60 ? 60 : minutes;
}

// Merges the watches into the existing reminders and writes the whole list back. Without an
// auction section the reminders stay as they are; with one, even an empty one, the items and the
// lead time are rewritten.
void fold_auction(settings::SectionMap& plugins)
{
    auto auction = take_section(plugins, "auction");
    if (!auction)
    {
        return;
    }
    const std::uint32_t lead = lead_minutes(*auction);
    const json* current = nullptr;
    if (auto found = plugins.find("reminders"); found != plugins.end())
    {
        current = &found->second;
    }
    // The stored reminders are parsed first so that the watches join them. An entry the parser
    // does not return is gone once the list is written back.
    std::vector<reminders::Reminder> list = reminders::parse_reminders(current).items;
    if (auction->is_object() && !auction->empty())
    {
        if (auto watches = auction->find("watches"); watches != auction->end() && watches->is_array())
        {
            for (const json& watch : *watches)
            {
                if (!watch.is_object())
                {
                    continue;
                }
                auto id = watch.find("id");
                auto name = watch.find("name");
                auto ends = watch.find("endsAt");
                // A watch lacking any of these three strings is skipped. It is lost for good, as
                // its section has already been removed.
                if (id == watch.end() || name == watch.end() || ends == watch.end() || !id->is_string() ||
                    !name->is_string() || !ends->is_string())
                {
                    continue;
                }
                auto at = plugins::city_hall::page::city_hall::parse_game_datetime(ends->get_ref<const std::string&>());
                if (!at)
                {
                    continue;
                }
                // Stays 0 when the stamp is missing, negative or fractional; such a watch is still
                // kept.
                std::uint64_t added = 0;
                if (auto added_at = watch.find("addedAt");
                    added_at != watch.end() && (added_at->is_number_unsigned() || added_at->is_number_integer()) &&
                    !added_at->is_number_float())
                {
                    if (added_at->is_number_unsigned())
                    {
                        added = added_at->get<std::uint64_t>();
                    }
                    else if (added_at->get<std::int64_t>() >= 0)
                    {
                        added = static_cast<std::uint64_t>(added_at->get<std::int64_t>());
                    }
                }
                // The end time is signed but stored unsigned, so a negative one is raised to 0
                // instead of wrapping to a huge value.
                reminders::add_reminder(
                    list,
                    reminders::Reminder{
                        .id = id->get<std::string>(),
                        .kind = reminders::ReminderKind::Auction,
                        .text = name->get<std::string>(),
                        .at = *at < 0 ? 0 : static_cast<std::uint64_t>(*at),
                        .lead_minutes = lead,
                        .added_at = added,
                    });
            }
        }
    }
    json& section = settings::section_object_mut(plugins, "reminders");
    json items = json::array();
    for (const auto& reminder : list)
    {
        items.push_back(json::parse(reminders::reminder_to_json(reminder).dump()));
    }
    section["items"] = std::move(items);
    // Replaces a lead time already stored in the reminders section, unlike the other steps, which
    // keep existing values.
    section["auctionLeadMinutes"] = lead;
    common::log::info(LOG_TARGET, "player settings: folded the retired auction watches into reminders");
}

// Collects the values first and opens the recurring section only if there are some, so a character
// without them gets no empty section.
void fold_bait_and_series(settings::SectionMap& plugins)
{
    std::vector<std::pair<std::string, json>> pairs;
    bool found_any = false;
    if (auto bait = take_section(plugins, "bait"))
    {
        // Kept apart from the collected pairs because a bait section without an item is still
        // removed, and that change should be logged.
        found_any = true;
        if (auto item = take(*bait, "item"))
        {
            pairs.emplace_back("baitItem", std::move(*item));
        }
    }
    if (json* player_actions = section_if_object(plugins, "player_actions"))
    {
        constexpr std::pair<std::string_view, std::string_view> RETIRED[] = {
            {"seriesCount", "count"},
            {"seriesDelay", "delay"},
            {"panelTarget", "target"},
        };
        for (const auto& [old_name, new_name] : RETIRED)
        {
            if (auto value = take(*player_actions, old_name))
            {
                found_any = true;
                pairs.emplace_back(std::string(new_name), std::move(*value));
            }
        }
        // The key goes away in every case, but only an attack action leaves a value behind. A
        // series is stored as the id of its base action and a single one as its own id; an unknown
        // id, another action kind or another pack form stores nothing.
        if (auto attack = take(*player_actions, "panelAttack"))
        {
            found_any = true;
            const actions::PlayerActionDef* def =
                attack->is_string() ? actions::player_action_by_id(attack->get_ref<const std::string&>()) : nullptr;
            if (def != nullptr && def->kind == actions::PlayerActionKind::Attack)
            {
                const actions::PlayerActionDef* taken = nullptr;
                if (std::holds_alternative<actions::Series>(def->pack))
                {
                    taken = actions::player_action_series_base(*def);
                }
                else if (std::holds_alternative<actions::Single>(def->pack))
                {
                    taken = def;
                }
                if (taken != nullptr)
                {
                    pairs.emplace_back("attack", std::string(taken->id));
                }
            }
        }
    }
    if (!pairs.empty())
    {
        json& recurring = settings::section_object_mut(plugins, "recurring");
        for (auto& [name, value] : pairs)
        {
            // A value already in the recurring section is kept, and a stored null counts as one.
            if (!recurring.contains(name))
            {
                recurring[name] = std::move(value);
            }
        }
    }
    if (found_any)
    {
        common::log::info(LOG_TARGET, "player settings: folded the bait and attack-series settings into recurring");
    }
}

// The same switches exist in two places, directly in "notifications" and under "events" in
// "telegram", and each is migrated by itself.
void migrate_toggles(settings::SectionMap& plugins)
{
    bool changed = false;
    if (json* notifications = section_if_object(plugins, "notifications"))
    {
        changed = migrate_notification_toggles(*notifications) || changed;
    }
    if (json* telegram = section_if_object(plugins, "telegram"))
    {
        if (auto events = telegram->find("events"); events != telegram->end() && events->is_object())
        {
            // The call stands left of the "or" so that it runs even when the first place has
            // already changed.
            changed = migrate_notification_toggles(*events) || changed;
        }
    }
    if (changed)
    {
        common::log::info(
            LOG_TARGET,
            "player settings: migrated retired notification toggles (per-loop stops → automationStopped, auction → "
            "reminders)");
    }
}

void migrate_doctor_scope(settings::SectionMap& plugins)
{
    json* doctor = section_if_object(plugins, "doctor");
    if (doctor == nullptr)
    {
        return;
    }
    auto friends = take(*doctor, "friendsOnly");
    if (!friends)
    {
        return;
    }
    // Only a literal true is carried over, as "favorites". With false or any other value the old
    // key just disappears and no scope is written.
    if (*friends == true && !doctor->contains("autoHealScope"))
    {
        (*doctor)["autoHealScope"] = "favorites";
    }
    common::log::info(LOG_TARGET, "player settings: migrated doctor friendsOnly → autoHealScope");
}

// Moves flat route keys into the "out" and "back" objects. The two arrival keys have no fixed
// place: they go to "back" when the return trip is on and to "out" otherwise.
void migrate_castle_keys(settings::SectionMap& plugins)
{
    json* castle = section_if_object(plugins, "clan_castle");
    if (castle == nullptr)
    {
        return;
    }
    bool return_on = false;
    if (auto flat = castle->find("castleReturn"); flat != castle->end() && flat->is_boolean())
    {
        return_on = flat->get<bool>();
    }
    // A nested "enabled" overrides the flat switch read above. Both must be read before the loop,
    // which takes "castleReturn" away and may fill in "back".
    if (auto back = castle->find("back"); back != castle->end() && back->is_object())
    {
        if (auto enabled = back->find("enabled"); enabled != back->end() && enabled->is_boolean())
        {
            return_on = enabled->get<bool>();
        }
    }
    const std::string_view arrival_leg = return_on ? "back" : "out";
    // Each row holds the retired key, the leg and the new member. With "castleReturn" true and
    // nothing nested, "blissAfter" ends up as "blissArrival" in "back"; with it false, in "out".
    const std::array<std::array<std::string_view, 3>, 6> rows = {{
        {"castleScroll", "out", "teleport"},
        {"complectBefore", "out", "complectBefore"},
        {"castleReturn", "back", "enabled"},
        {"returnTile", "back", "tile"},
        {"complectAfter", arrival_leg, "complectArrival"},
        {"blissAfter", arrival_leg, "blissArrival"},
    }};
    bool moved = false;
    for (const auto& [retired, leg, member] : rows)
    {
        auto value = take(*castle, retired);
        if (!value)
        {
            continue;
        }
        moved = true;
        // The leg is created only after a retired key was found, so a castle section without old
        // keys gains no empty objects.
        json& target = object_member_mut(*castle, leg);
        if (!target.contains(member))
        {
            target[std::string(member)] = std::move(*value);
        }
    }
    if (moved)
    {
        common::log::info(LOG_TARGET, "player settings: migrated castle route keys → out/back");
    }
}

} // namespace

// Gives a result only when old timers left the list. The none for an unchanged list also keeps
// island_retirement_line from logging or answering.
std::optional<IslandTimerRetirement> island_timer_retirement(migrations::IslandTimerMigration outcome)
{
    switch (outcome)
    {
        case migrations::IslandTimerMigration::ScheduleWritten:
            return IslandTimerRetirement::Converted;
        case migrations::IslandTimerMigration::TimersRemoved:
            return IslandTimerRetirement::Dropped;
        case migrations::IslandTimerMigration::NothingToDo:
            break;
    }
    return std::nullopt;
}

// The auction switch moves to "reminders" unchanged, while three stop switches collapse into one.
// If "fishingStopped" is true and "loadout" is false, "automationStopped" becomes false; if none
// was false, no new key is written.
bool migrate_notification_toggles(json& switches)
{
    if (!switches.is_object())
    {
        return false;
    }
    bool removed = false;
    if (auto auction = take(switches, "auction"))
    {
        removed = true;
        if (!switches.contains("reminders"))
        {
            switches["reminders"] = std::move(*auction);
        }
    }
    bool any_off = false;
    for (std::string_view retired : {"fishingStopped", "huntKnifeLost", "loadout"})
    {
        if (auto value = take(switches, retired))
        {
            removed = true;
            // Only a boolean false counts as off; null or 0 does not equal it in json.
            any_off = any_off || *value == false;
        }
    }
    if (any_off && !switches.contains("automationStopped"))
    {
        switches["automationStopped"] = false;
    }
    return removed;
}

void migrate_player_settings(settings::SectionMap& plugins)
{
    fold_auction(plugins);
    fold_bait_and_series(plugins);
    migrate_toggles(plugins);
    migrate_doctor_scope(plugins);
    migrate_castle_keys(plugins);
}

// Each call with an outcome writes a log entry, so it belongs after one migration and not in
// repeated queries. The view returned refers to a constant and stays valid for the whole run.
std::optional<std::string_view> island_retirement_line(std::optional<IslandTimerRetirement> outcome)
{
    if (!outcome)
    {
        return std::nullopt;
    }
    const bool converted = *outcome == IslandTimerRetirement::Converted;
    common::log::info(
        LOG_TARGET,
        "player settings: retired «Острова: точка» timers — {}",
        converted ? "Converted" : "Dropped");
    return converted ? ISLAND_TIMERS_CONVERTED_LINE : ISLAND_TIMERS_DROPPED_LINE;
}

} // namespace ruzad_ived::migrations::player_migrations
