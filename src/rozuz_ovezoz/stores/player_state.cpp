/*
 * Turns map tiles into sector-cell labels and changes the shared player state. Location and
 * fatigue changes run as callbacks inside update_player_state, which holds the slot's lock and
 * compares the label before and after, so a fatigue change emits no tile event. Sending the
 * tiredness event is a separate call that neither reads nor writes the slot.
 */
#include "rozuz_ovezoz/stores/player_state.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace rozuz_ovezoz::stores::player_state
{

namespace
{

constexpr std::uint8_t FATIGUE_STEP = 2;
constexpr std::uint8_t DRINK_RELIEF = 3;
constexpr std::uint8_t FATIGUE_MAX = 100;

// Sector numbers by sector row, then sector column.
constexpr std::array<std::array<std::uint32_t, 6>, 6> SECTORS{{
    {17, 1, 2, 3, 13, 31},
    {18, 4, 5, 6, 14, 32},
    {19, 7, 8, 9, 15, 33},
    {20, 10, 11, 12, 16, 34},
    {21, 23, 25, 27, 29, 35},
    {22, 24, 26, 28, 30, 36},
}};

} // namespace

std::optional<std::string> tile_label_at(std::uint32_t x, std::uint32_t y)
{
    // Must come before the table lookup, which checks no bounds: 180 / 30 and 114 / 19 are both 6,
    // so tiles that pass give indices 0 to 5.
    if (x >= MAP_COLUMNS || y >= MAP_ROWS)
    {
        return std::nullopt;
    }
    const std::uint32_t sector = SECTORS[y / SECTOR_ROWS][x / SECTOR_COLUMNS];
    // Cells count from 1, row by row within the sector: x 35, y 20 is sector 4, row 1, column 5,
    // so 1 * 30 + 5 + 1 gives "4-36".
    const std::uint32_t cell = (y % SECTOR_ROWS) * SECTOR_COLUMNS + (x % SECTOR_COLUMNS) + 1;
    return fmt::format("{}-{}", sector, cell);
}

std::optional<std::string> tile_label(const PlayerState& state)
{
    if (!std::holds_alternative<OnWorldMap>(state.place) || !state.tile_known)
    {
        return std::nullopt;
    }
    return tile_label_at(state.x, state.y);
}

namespace detail
{

void emit_label_change(
    events::event_sink::EventSink& sink,
    const std::optional<std::string>& before,
    const std::optional<std::string>& after)
{
    // Without a label on either side, neither branch runs and nothing is sent.
    if (after && after != before)
    {
        sink.emit(PLAYER_TILE_EVENT, nlohmann::json(*after));
    }
    else if (!after && before)
    {
        sink.emit(PLAYER_TILE_EVENT, nlohmann::json(nullptr));
    }
}

} // namespace detail

void emit_player_tile_xy(PlayerStateSlot& slot, events::event_sink::EventSink& sink, std::uint32_t x, std::uint32_t y)
{
    // One update covers the tile and the place, so no half-changed label is sent. Coming from a
    // city, the label before is none, so even the same tile is announced again.
    update_player_state(slot, sink, [&](PlayerState& state) {
        state.tile_known = true;
        state.x = x;
        state.y = y;
        state.place = OnWorldMap{};
        state.town.reset();
        state.building.reset();
        state.building_id.reset();
    });
}

FatigueReading raise_fatigue_estimate(PlayerStateSlot& slot, events::event_sink::EventSink& sink)
{
    return update_player_state(slot, sink, [](PlayerState& state) {
        if (!state.fatigue_known)
        {
            return FatigueReading{};
        }
        // The sum is formed wider than a byte and capped before the cast: 99 + 2 becomes 100.
        state.fatigue = static_cast<std::uint8_t>(std::min<unsigned>(state.fatigue + FATIGUE_STEP, FATIGUE_MAX));
        state.fatigue_estimated = true;
        return FatigueReading{.known = true, .value = state.fatigue};
    });
}

void set_fatigue(PlayerStateSlot& slot, events::event_sink::EventSink& sink, std::uint8_t percent)
{
    update_player_state(slot, sink, [&](PlayerState& state) {
        state.fatigue_known = true;
        state.fatigue = percent;
        state.fatigue_estimated = false;
    });
}

std::uint8_t lower_fatigue_after_drink(PlayerStateSlot& slot, events::event_sink::EventSink& sink)
{
    return update_player_state(slot, sink, [](PlayerState& state) {
        const std::uint8_t before = state.fatigue_known ? state.fatigue : 0;
        // Comparing first keeps the subtraction from going below zero: 10 gives 7, while 3 or less
        // gives 0.
        state.fatigue = before > DRINK_RELIEF ? static_cast<std::uint8_t>(before - DRINK_RELIEF) : std::uint8_t{0};
        state.fatigue_known = true;
        return state.fatigue;
    });
}

void emit_player_tiredness(events::event_sink::EventSink& sink, std::uint8_t percent)
{
    sink.emit(PLAYER_TIREDNESS_EVENT, nlohmann::json{{"tiredness", percent}});
}

nlohmann::ordered_json hpmp_json(const std::optional<ruzad_ived::page::vitals::PageVitals>& vitals)
{
    if (!vitals)
    {
        return nullptr;
    }
    return nlohmann::ordered_json{
        {"hp", vitals->hp},
        {"hp_max", vitals->hp_max},
        {"mp", vitals->mp},
        {"mp_max", vitals->mp_max},
        {"int_hp", vitals->int_hp},
        {"int_mp", vitals->int_mp}};
}

} // namespace rozuz_ovezoz::stores::player_state
