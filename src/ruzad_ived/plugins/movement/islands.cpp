/*
 * Keeps two fixed catalogs, the islands with their landing tiles and the monster spots on them,
 * and answers questions about them for the movement code. Lookups hand out pointers into these
 * constant tables, so callers neither free them nor copy the rows, and null means no match. The
 * text parsers turn times and tile ids into numbers and give nullopt for malformed input, which
 * the schedule and area checks treat as a plain "no". Nothing here changes shared state; deciding
 * which island a walk needs depends on path searches over the graph the caller passes in.
 */
#include "ruzad_ived/plugins/movement/islands.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "ruzad_ived/page/text.hpp"
#include "ruzad_ived/plugins/movement/path.hpp"

namespace ruzad_ived::plugins::movement::islands
{

// Transcribed by a script from the catalog tables; the tests check the counts.
const std::array<Island, ISLAND_COUNT> ISLANDS{{
    Island{.name = "Остров Туротор", .landing = "11-398", .scroll = "Телепорт (Остров Туротор)", .id = 6},
    Island{.name = "Гиблая Топь", .landing = "28-462", .scroll = "Телепорт (Гиблая Топь)", .id = 7},
    Island{.name = "Форт Звенящей Листвы", .landing = "36-307", .scroll = "Телепорт (Форт Звенящей Листвы)", .id = 8},
}};

// The island field holds an Island::id from the table above. Island 8 has no row, so
// island_by_tile finds nothing for its tiles.
const std::array<IslandSpot, ISLAND_SPOT_COUNT> ISLAND_SPOTS{{
    IslandSpot{.tile = "11-397", .monsters = "Медведи", .level = 17, .island = 6},
    IslandSpot{.tile = "11-396", .monsters = "Медведи", .level = 18, .island = 6},
    IslandSpot{.tile = "11-427", .monsters = "Медведи", .level = 19, .island = 6},
    IslandSpot{.tile = "11-426", .monsters = "Медведи", .level = 20, .island = 6},
    IslandSpot{.tile = "11-458", .monsters = "Огры", .level = 20, .island = 6},
    IslandSpot{.tile = "11-457", .monsters = "Огры-берсеркеры", .level = 21, .island = 6},
    IslandSpot{.tile = "11-456", .monsters = "Огры-берсеркеры", .level = 22, .island = 6},
    IslandSpot{.tile = "11-488", .monsters = "Огры-берсеркеры", .level = 23, .island = 6},
    IslandSpot{.tile = "11-487", .monsters = "Огры-берсеркеры", .level = 24, .island = 6},
    IslandSpot{.tile = "28-462", .monsters = "Огры-защитники", .level = 25, .island = 7},
    IslandSpot{.tile = "28-492", .monsters = "Огры-защитники", .level = 25, .island = 7},
    IslandSpot{.tile = "28-463", .monsters = "Огры-защитники", .level = 26, .island = 7},
    IslandSpot{.tile = "28-493", .monsters = "Огры-защитники", .level = 26, .island = 7},
    IslandSpot{.tile = "28-464", .monsters = "Огры-защитники", .level = 27, .island = 7},
    IslandSpot{.tile = "28-494", .monsters = "Огры-защитники", .level = 27, .island = 7},
    IslandSpot{.tile = "28-465", .monsters = "Огры-защитники", .level = 28, .island = 7},
    IslandSpot{.tile = "28-495", .monsters = "Огры-защитники", .level = 28, .island = 7},
}};

namespace
{

// ISLANDS must stay sorted by id without gaps from this value, because island_by_id computes the
// index instead of searching.
constexpr std::uint8_t FIRST_ISLAND_ID = 6;
// Every tile in ISLAND_SPOTS has this length; a row with a longer or shorter tile would never be
// found.
constexpr std::size_t SPOT_TILE_LENGTH = 6;

} // namespace

const Island* island_by_id(std::uint8_t id)
{
    // The subtraction is done in int, so id 5 would give -1 and pass the upper check; the first
    // test stops it. Ids 6 to 8 map to indexes 0 to 2, and 9 gives 3, which is refused.
    if (id < FIRST_ISLAND_ID || id - FIRST_ISLAND_ID >= static_cast<int>(ISLAND_COUNT))
    {
        return nullptr;
    }
    return &ISLANDS[id - FIRST_ISLAND_ID];
}

const IslandSpot* island_by_tile(std::string_view tile)
{
    if (tile.size() != SPOT_TILE_LENGTH)
    {
        return nullptr;
    }
    auto found = std::ranges::find(ISLAND_SPOTS, tile, &IslandSpot::tile);
    return found == ISLAND_SPOTS.end() ? nullptr : &*found;
}

namespace
{

// An optional "+" then digits only, at most `max`.
std::optional<std::uint64_t> unsigned_number(std::string_view text, std::uint64_t max)
{
    if (text.starts_with('+'))
    {
        text.remove_prefix(1);
    }
    return page::text::parse_decimal(text, max);
}

} // namespace

std::string spot_label(const IslandSpot& spot)
{
    return fmt::format("{} ({})", spot.monsters, spot.tile);
}

// Returns the island to enter for this trip, or null when the destination is on no island or the
// origin already is on one. Being on an island is judged by whether a path leads there from its
// landing tile, not by the tile id.
const Island* destination_island(
    std::string_view origin,
    std::string_view destination,
    const map::graph::TileGraph& graph)
{
    const Island* candidate = nullptr;
    for (const Island& island : ISLANDS)
    {
        if (path::find_path(graph, island.landing, destination, false))
        {
            candidate = &island;
            break;
        }
    }
    if (candidate == nullptr)
    {
        return nullptr;
    }
    // Checks every island, not just the candidate: an origin reachable from any landing gives
    // null, even when the destination belongs to a different island.
    for (const Island& island : ISLANDS)
    {
        if (path::find_path(graph, island.landing, origin, false))
        {
            return nullptr;
        }
    }
    return candidate;
}

// Gives seconds since midnight: "7:05" becomes 7 * 3600 + 5 * 60 = 25500. "24:00" is refused, and
// so is "7:05:30", since the part after the first colon is not all digits.
std::optional<std::uint32_t> parse_time_of_day(std::string_view text)
{
    const auto colon = text.find(':');
    if (colon == std::string_view::npos)
    {
        return std::nullopt;
    }
    const auto hours = unsigned_number(text.substr(0, colon), UINT32_MAX);
    const auto minutes = unsigned_number(text.substr(colon + 1), UINT32_MAX);
    if (!hours || !minutes || *hours >= 24 || *minutes >= 60)
    {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(*hours * 3600 + *minutes * 60);
}

std::optional<ScheduledSpot> scheduled_island_spot(
    const settings::island::IslandSchedule& schedule,
    std::string_view main_target)
{
    if (!schedule.enabled)
    {
        return std::nullopt;
    }
    const auto from = parse_time_of_day(schedule.from);
    const auto to = parse_time_of_day(schedule.to);
    const IslandSpot* second = island_by_tile(page::text::trim(schedule.target));
    const IslandSpot* main = island_by_tile(main_target);
    // Null spots are ruled out before their fields are read. Equal times are refused, but a start
    // later than the end passes: 22:00 to 06:00 yields 79200 and 21600, so the caller must handle
    // a window across midnight.
    if (!from || !to || second == nullptr || main == nullptr || *from == *to || second->island != main->island ||
        second->tile == main->tile)
    {
        return std::nullopt;
    }
    // The tile comes from the catalog row, so blanks around the configured target do not reach the
    // result.
    return ScheduledSpot{.tile = second->tile, .from = *from, .to = *to};
}

// Reads the number before the first hyphen, so "11-398" gives 11; what follows the hyphen is not
// checked.
std::optional<std::uint8_t> area_of_tile_id(std::string_view id)
{
    const auto hyphen = id.find('-');
    if (hyphen == std::string_view::npos)
    {
        return std::nullopt;
    }
    const auto area = unsigned_number(page::text::trim(id.substr(0, hyphen)), UINT8_MAX);
    return area ? std::optional<std::uint8_t>(static_cast<std::uint8_t>(*area)) : std::nullopt;
}

bool same_area(std::string_view a, std::string_view b)
{
    const auto first = area_of_tile_id(a);
    const auto second = area_of_tile_id(b);
    // Two ids that both fail to parse do not count as the same area.
    return first && second && *first == *second;
}

// Several of these texts promise what the mode does next, such as trying again in a few minutes,
// so they must change together with that behaviour.
std::string island_stop_text(const IslandStopReason& reason)
{
    using K = IslandStopReason::Kind;
    switch (reason.kind)
    {
        case K::NoScroll:
            return fmt::format(
                "Нет свитка «{}». Режим ждёт у Планарных Врат — пополните запас, и он продолжит сам.",
                reason.scroll);
        case K::ScrollUsedStillClosed:
            return fmt::format(
                "Свиток «{}» использован, но проход всё ещё закрыт. Больше свитков не тратим — отойдите от врат и "
                "вернитесь, чтобы попробовать снова.",
                reason.scroll);
        case K::ScrollUseFailed:
            return fmt::format(
                "Не удалось использовать свиток «{}» — свиток не потрачен. Режим ждёт у Планарных Врат и попробует "
                "снова.",
                reason.scroll);
        case K::CannotReachPoint:
            return "Не удалось дойти до точки от Планарных Врат. Режим остаётся включённым, ждёт у врат и попробует "
                   "снова через несколько минут.";
        case K::RenewalNotApplied:
            return fmt::format(
                "Свиток «{}» использован для продления заранее, но окно доступа не обновилось. Больше свитков в это "
                "окно не тратим — после выброса к Планарным Вратам режим вернёт вас сам.",
                reason.scroll);
    }
    // Reached only if kind matches none of the cases above.
    return {};
}

} // namespace ruzad_ived::plugins::movement::islands
