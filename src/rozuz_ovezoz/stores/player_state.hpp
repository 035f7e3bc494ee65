#pragma once

// The character's last known whereabouts and fatigue (the slot
// "proxy_state.player_state"), and the "player:tile" event that follows its
// world-map tile label. Every update compares the label before and after under
// the slot's lock and emits under it too, so labels never arrive out of order.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include <nlohmann/json.hpp>

#include "rozuz_ovezoz/events/event_sink.hpp"
#include "rozuz_ovezoz/locks/locks.hpp"
#include "ruzad_ived/page/vitals.hpp"

namespace rozuz_ovezoz::stores::player_state
{

inline constexpr std::string_view SLOT_NAME = "proxy_state.player_state";
inline constexpr std::string_view PLAYER_TILE_EVENT = "player:tile";
inline constexpr std::string_view PLAYER_TIREDNESS_EVENT = "player:tiredness";

// The world map's size in tiles, and its 6 by 6 sectors.
inline constexpr std::uint32_t MAP_COLUMNS = 180;
inline constexpr std::uint32_t MAP_ROWS = 114;
inline constexpr std::uint32_t SECTOR_COLUMNS = 30;
inline constexpr std::uint32_t SECTOR_ROWS = 19;

// Where the character is: on the world map (the only place with a tile label),
// in a city quarter, or in a mine.
struct OnWorldMap
{
    bool operator==(const OnWorldMap&) const = default;
};

struct InCityQuarter
{
    std::string town{};
    std::string quarter{};
    bool operator==(const InCityQuarter&) const = default;
};

struct InMine
{
    std::uint8_t mine_id = 0;
    std::uint8_t level = 0;
    bool operator==(const InMine&) const = default;
};

using Place = std::variant<OnWorldMap, InCityQuarter, InMine>;

struct PlayerState
{
    // The two location texts (town, and building or quarter), when known.
    std::optional<std::string> town{};
    std::optional<std::string> building{};
    // The game's id of that building, as its pages give it ("pl" in its links).
    std::optional<std::string> building_id{};
    Place place{};
    bool tile_known = false;
    std::uint32_t x = 0; // column, 0 at the west edge
    std::uint32_t y = 0; // row, 0 at the north edge
    bool fatigue_known = false;
    std::uint8_t fatigue = 0;       // percent, 0 to 100
    bool fatigue_estimated = false; // raised by the client, not read from the game
    // The last vitals a page showed, with the two rates beside them; none
    // until a page or "vitals.json" gave them.
    std::optional<ruzad_ived::page::vitals::PageVitals> vitals{};

    bool operator==(const PlayerState&) const = default;
};

using PlayerStateSlot = locks::Mutex<PlayerState>;

// "<sector>-<cell>" for a tile inside the map, none outside it.
[[nodiscard]] std::optional<std::string> tile_label_at(std::uint32_t x, std::uint32_t y);

// The label of the recorded tile while the character stands on the world map.
[[nodiscard]] std::optional<std::string> tile_label(const PlayerState& state);

namespace detail
{

// The label as a JSON string, or null once it is gone; nothing when unchanged.
void emit_label_change(
    events::event_sink::EventSink& sink,
    const std::optional<std::string>& before,
    const std::optional<std::string>& after);

} // namespace detail

// Applies `change` to the state under the slot's lock and emits "player:tile"
// when the label changed. Returns what `change` returns.
template <class Change>
decltype(auto) update_player_state(PlayerStateSlot& slot, events::event_sink::EventSink& sink, Change&& change)
{
    auto guard = locks::lock_named(slot, SLOT_NAME);
    const std::optional<std::string> before = tile_label(*guard);
    if constexpr (std::is_void_v<std::invoke_result_t<Change, PlayerState&>>)
    {
        std::forward<Change>(change)(*guard);
        detail::emit_label_change(sink, before, tile_label(*guard));
    }
    else
    {
        auto result = std::forward<Change>(change)(*guard);
        detail::emit_label_change(sink, before, tile_label(*guard));
        return result;
    }
}

// Records the tile (x, y) and puts the character on the world map.
void emit_player_tile_xy(PlayerStateSlot& slot, events::event_sink::EventSink& sink, std::uint32_t x, std::uint32_t y);

struct FatigueReading
{
    bool known = false;
    std::uint8_t value = 0;
    bool operator==(const FatigueReading&) const = default;
};

// One step more of estimated fatigue (+2, at most 100) when a value is known;
// otherwise nothing changes. Returns whether a value was known, and it.
FatigueReading raise_fatigue_estimate(PlayerStateSlot& slot, events::event_sink::EventSink& sink);

// Fatigue as read from the game.
void set_fatigue(PlayerStateSlot& slot, events::event_sink::EventSink& sink, std::uint8_t percent);

// A drink on the map took 3 off a known fatigue (not below 0); a fatigue
// not known counts as 0. Returns the new value.
std::uint8_t lower_fatigue_after_drink(PlayerStateSlot& slot, events::event_sink::EventSink& sink);

// "player:tiredness" {"tiredness"}.
void emit_player_tiredness(events::event_sink::EventSink& sink, std::uint8_t percent);

// A page's vitals as the page events carry them: null without vitals, else
// {"hp", "hp_max", "mp", "mp_max", "int_hp", "int_mp"}.
[[nodiscard]] nlohmann::ordered_json hpmp_json(const std::optional<ruzad_ived::page::vitals::PageVitals>& vitals);

} // namespace rozuz_ovezoz::stores::player_state
