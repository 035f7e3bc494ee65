/*
 * Turns battle pages into reports of listed bosses met in a fight and of how that fight ended. For
 * each page the step collects candidate pairs of boss and event, then checks the report setting
 * and whether the place can be named, and only then records the pairs in the shared state and
 * builds the reports. A page dropped at one of these checks leaves its pairs unrecorded, so a
 * later page of the same fight can produce them again. The state is read and changed under its
 * lock, and the report port is called after the lock is released.
 */
#include "rozuz_ovezoz/plugins/boss_sightings/boss_sightings.hpp"

#include <algorithm>
#include <utility>

#include "common/log.hpp"
#include "ruzad_ived/page/names.hpp"
#include "ruzad_ived/plugins/battle/location.hpp"
#include "ruzad_ived/plugins/battle/page/parser_ops.hpp"

namespace rozuz_ovezoz::plugins::boss_sightings
{

namespace
{

namespace parser = ruzad_ived::plugins::battle::page::parser;
using nlohmann::ordered_json;

// Accepts 1 to FIGHT_ID_LIMIT ASCII digits. The empty test is needed because all_of is true for an
// empty string.
bool reportable_fight_id(std::string_view id)
{
    return !id.empty() && id.size() <= FIGHT_ID_LIMIT &&
           std::ranges::all_of(id, [](char c) { return c >= '0' && c <= '9'; });
}

// The kind key tells the reader which other keys to expect. Unknown optional parts are left out
// and not written as null, so a world area without a tile is just its kind.
ordered_json area_json(const SightingArea& area)
{
    ordered_json out = ordered_json::object();
    if (const auto* world = std::get_if<WorldArea>(&area))
    {
        out["kind"] = "world";
        if (world->tile)
        {
            out["tile"] = *world->tile;
        }
    }
    else if (const auto* town = std::get_if<TownArea>(&area))
    {
        out["kind"] = "town";
        if (town->town)
        {
            out["town"] = *town->town;
        }
        if (town->quarter)
        {
            out["quarter"] = *town->quarter;
        }
    }
    else
    {
        const auto& mine = std::get<MineArea>(area);
        out["kind"] = "mine";
        out["mine_id"] = mine.mine_id;
        out["level"] = mine.level;
    }
    return out;
}

} // namespace

std::string_view sighting_event_name(SightingEvent event) noexcept
{
    switch (event)
    {
        case SightingEvent::Seen:
            return "seen";
        case SightingEvent::Killed:
            return "killed";
        case SightingEvent::Left:
            return "left";
    }
    // Reached only by a value outside the enum, for instance one made by a cast.
    return "seen";
}

std::optional<std::string> map_square_label(std::uint32_t x, std::uint32_t y)
{
    return stores::player_state::tile_label_at(x, y);
}

// Despite its name this handles every place, not just mines. sightings_step uses only whether
// there is a label, as its test that the place can be named.
std::optional<std::string> mine_location_label(
    const stores::player_state::PlayerState& state,
    const std::optional<std::string>& square)
{
    namespace loc = ruzad_ived::plugins::battle::location;
    loc::BattleLocation location;
    if (const auto* mine = std::get_if<stores::player_state::InMine>(&state.place))
    {
        location = {.place = loc::MinePlace{.mine_id = mine->mine_id, .level = mine->level}, .text = state.building};
    }
    else if (std::holds_alternative<stores::player_state::InCityQuarter>(state.place) && state.town)
    {
        location.place = loc::TownPlace{.town = *state.town, .building = state.building};
        // A town the catalogue does not know is still named by its building.
        auto label = loc::battle_location_label(location, square);
        // location.text was left empty for a town, so the building has to be supplied here as the
        // fallback; the result is still none when the building is unknown too.
        return label ? label : state.building;
    }
    else
    {
        // Also taken in a city quarter when the town is unknown, which leaves the building text as
        // the only thing that can name the place.
        location.text = state.building;
    }
    return loc::battle_location_label(location, square);
}

ordered_json sighting_json(const BossSighting& sighting)
{
    ordered_json place = ordered_json::object();
    place["area"] = area_json(sighting.place.area);
    if (sighting.place.building)
    {
        place["building"] = *sighting.place.building;
    }
    ordered_json out = ordered_json::object();
    out["boss"] = sighting.boss;
    out["fight_id"] = sighting.fight_id;
    out["event"] = std::string(sighting_event_name(sighting.event));
    out["place"] = std::move(place);
    return out;
}

// Both sides are normalised before they are compared, but the result carries the spelling of the
// boss list. Each listed boss appears at most once per list entry, however many members match it.
std::vector<std::string> sighted_bosses(std::string_view enemy, const std::vector<std::string>& members)
{
    const std::string own = ruzad_ived::page::names::normalize_name(enemy);
    std::vector<std::string> normal;
    for (const auto& member : members)
    {
        normal.push_back(ruzad_ived::page::names::normalize_name(member));
    }
    std::vector<std::string> out;
    for (const std::string_view boss : SIGHTINGS_BOSSES)
    {
        const std::string name = ruzad_ived::page::names::normalize_name(boss);
        // The main enemy must match in full; only group members go through listed_name_matches,
        // which allows for shortened names.
        const bool met = name == own || std::ranges::any_of(normal, [&](const std::string& m) {
                             return ruzad_ived::plugins::battle::page::parser_ops::listed_name_matches(m, name);
                         });
        if (met)
        {
            out.emplace_back(boss);
        }
    }
    return out;
}

// Applied only to pairs that are really being reported, because seen both stops a second Seen
// report and supplies the names for the closing report.
void record_reported_sightings(SightingsState& state, const std::vector<ReportedPair>& pairs)
{
    for (const auto& [boss, event] : pairs)
    {
        if (event == SightingEvent::Seen)
        {
            state.seen.push_back(boss);
        }
        else
        {
            state.closed = true;
        }
    }
}

std::vector<BossSighting> sightings_step(SightingsRecord& record, const parser::BattlePage& page)
{
    std::vector<BossSighting> out;
    {
        // The lock covers everything from the fight id check to the recording, so two pages
        // handled at once cannot both find a boss missing from seen and report it twice.
        auto state = locks::lock_named(record.state, SIGHTINGS_SLOT);
        const std::string& id = parser::fight_id(page);
        if (!reportable_fight_id(id))
        {
            return out;
        }
        // A different id means another fight, so seen and closed start over. Without this, bosses
        // of the last fight would be closed again under the new id.
        if (id != state->fight_id)
        {
            *state = SightingsState{.fight_id = id, .seen = {}, .closed = false};
        }
        std::vector<ReportedPair> pairs;
        if (const auto* fight = std::get_if<parser::InProgress>(&page))
        {
            std::vector<std::string> members;
            for (const auto& member : fight->enemy_group)
            {
                members.push_back(member.name);
            }
            for (auto& boss : sighted_bosses(fight->enemy.name, members))
            {
                // A boss is reported as Seen once per fight. If A is in seen and the page shows A
                // and B, only B makes a pair.
                if (std::ranges::find(state->seen, boss) == state->seen.end())
                {
                    pairs.emplace_back(std::move(boss), SightingEvent::Seen);
                }
            }
        }
        else
        {
            const auto& settled = std::get<parser::Settled>(page);
            // Only a finished fight that shows the character's own side gives an ending, and only
            // once: closed stops the same final page from reporting again when it is loaded anew.
            if (settled.kind.variant != parser::SettleKind::Variant::finished || !settled.own || state->closed)
            {
                return out;
            }
            // The boss counts as left alive when the character ended at 0 hp or a log line
            // contains the word for a draw. Every other finished fight counts as a kill.
            const bool left = settled.own->hp == 0 || std::ranges::any_of(settled.log, [](const parser::LogLine& l) {
                                  return l.text.find("Ничья") != std::string::npos;
                              });
            // The ending goes to each boss recorded as seen in this fight, not to names on the
            // final page. A boss whose Seen report never went through gets no ending either.
            for (const auto& boss : state->seen)
            {
                pairs.emplace_back(boss, left ? SightingEvent::Left : SightingEvent::Killed);
            }
        }
        if (pairs.empty())
        {
            return out;
        }
        // The character's own setting wins, even when it is false. The global one is asked only if
        // the character has none, and with neither set reporting is on.
        std::optional<bool> wanted =
            record.ports.player_report_bosses ? record.ports.player_report_bosses() : std::nullopt;
        if (!wanted && record.ports.global_report_bosses)
        {
            wanted = record.ports.global_report_bosses();
        }
        if (!wanted.value_or(true))
        {
            return out;
        }
        const auto where =
            record.ports.player_state ? record.ports.player_state() : stores::player_state::PlayerState{};
        std::optional<std::string> square;
        if (std::holds_alternative<stores::player_state::OnWorldMap>(where.place) && where.tile_known)
        {
            square = map_square_label(where.x, where.y);
        }
        // Leaving before anything is recorded is what holds the sighting back: the next page of
        // the fight finds the boss still unseen and tries again.
        if (!mine_location_label(where, square))
        {
            common::log::trace(LOG_TARGET, "boss sightings: no place to name yet — held back");
            return out;
        }
        // World is the default area and also stands for any place that is neither a city quarter
        // nor a mine; its tile is then none.
        SightingPlace place{.area = WorldArea{.tile = square}, .building = where.building};
        if (const auto* town = std::get_if<stores::player_state::InCityQuarter>(&where.place))
        {
            place.area = TownArea{
                .town = town->town.empty() ? std::nullopt : std::optional(town->town),
                .quarter = town->quarter.empty() ? std::nullopt : std::optional(town->quarter)};
        }
        else if (const auto* mine = std::get_if<stores::player_state::InMine>(&where.place))
        {
            place.area = MineArea{.mine_id = mine->mine_id, .level = mine->level};
        }
        // Must come before the loop below, which moves the boss names out of pairs; afterwards
        // empty names would be stored in seen.
        record_reported_sightings(*state, pairs);
        for (auto& [boss, event] : pairs)
        {
            out.push_back(BossSighting{.boss = std::move(boss), .fight_id = id, .place = place, .event = event});
        }
    }
    // Outside the block, so the state lock is already released and a slow port, or one that comes
    // back to this record, does not run under it.
    if (record.ports.report && !out.empty())
    {
        record.ports.report(out);
    }
    return out;
}

} // namespace rozuz_ovezoz::plugins::boss_sightings
