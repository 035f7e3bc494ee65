#pragma once

// The castle trip: reads the castle settings, finds where the character is,
// plans the way to the clan castle (and back, when asked), and hands the
// runner one sequence that walks there, enters, buys the Mage Tower effects
// and comes back. Also the planning pieces that need no engine.
//
// Thread: the caller's task; every slot is read under its own lock, once.

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "rozuz_ovezoz/plugins/movement/records/map_store.hpp"
#include "rozuz_ovezoz/sequences/ports.hpp"
#include "ruzad_ived/plugins/castle/trip_steps.hpp"
#include "ruzad_ived/plugins/movement/map/graph.hpp"
#include "ruzad_ived/plugins/movement/route.hpp"
#include "ruzad_ived/plugins/sequences/records.hpp"

namespace rozuz_ovezoz::plugins::castle::trip
{

inline constexpr std::string_view LOG_TARGET = "rozuz_ovezoz::trip";
inline constexpr std::string_view SECTION = "clan_castle";
inline constexpr std::string_view TRIP_ID = "go-to-castle";
inline constexpr std::string_view TRIP_NAME = "Идти в замок";
inline constexpr std::string_view BUFF_ONLY_NAME = "Купить авто-баф";

inline constexpr std::string_view NO_EFFECTS_TEXT = "сначала сохраните набор эффектов Башни магов в замке";
inline constexpr std::string_view NO_TILE_TEXT = "укажите клетку замка в панели";
inline constexpr std::string_view ALREADY_INSIDE_TEXT = "вы уже в замке";
inline constexpr std::string_view LOCATING_TEXT = "сначала возвращаюсь на карту — запомнить, куда вернуться";
inline constexpr std::string_view NO_OWN_TILE_TEXT = "не удалось определить текущую клетку";
inline constexpr std::string_view SCROLL_ONLY_TEXT = "с этой клетки не дойти без Свитка Телепорта";
inline constexpr std::string_view ORIGIN_NOT_KNOWN_NOTE =
    "Идти в замок: не помню, откуда вы вышли — вернусь только к замку";
inline constexpr std::string_view PLANAR_OFF_NOTE =
    "Обратно на остров не веду: Планарные Врата выключены в настройках карты.";

struct CastleTripRequest
{
    // "castleTile" when absent.
    std::optional<std::string> castle_tile;
    // "castleAutoBuff" when absent.
    std::optional<bool> auto_buff;
};

namespace trip_outcome
{
struct Started
{
    bool operator==(const Started&) const = default;
};

// The settings cannot work.
struct ConfigError
{
    std::string reason;
    bool operator==(const ConfigError&) const = default;
};

// Not now; the caller may ask again later.
struct NotNow
{
    std::string reason;
    bool operator==(const NotNow&) const = default;
};
} // namespace trip_outcome

using CastleTripOutcome = std::variant<trip_outcome::Started, trip_outcome::ConfigError, trip_outcome::NotNow>;

// The "id" members of "mageTowerBuffs" that are integers from 0 to the u32
// top, in order; anything else in the array is passed over.
[[nodiscard]] std::vector<std::uint32_t> mage_tower_effect_ids(const nlohmann::json* buffs);

// The tile code of the trimmed text when the map holds it walkable, else
// "<label> «<text>» не найдена на карте".
[[nodiscard]] std::expected<std::string, std::string> validate_trip_tile(
    const ruzad_ived::plugins::movement::map::graph::TileGraph& graph,
    std::string_view text,
    std::string_view label);

// What starting a trip touches beyond the sequences' ports (the readers, the
// sequences record, the settings): the movement map, the chat's alert lines,
// the way back to a playable page, and the free-to-act check.
struct TripPorts
{
    sequences::ports::SequencePorts sequences;
    std::function<plugins::movement::map_store::SharedTileGraph()> map;
    std::function<void(std::string_view text)> post_alert_line;
    // Brings the character back to a page where it can act; awaited.
    std::function<void(std::string_view source)> return_to_map;
    // The full screen of an action: none when it may go, else the refusal text.
    std::function<std::optional<std::string>(std::string_view label)> free_to_act;
};

// The movement section's "usePlanar": the character's when it is a bool, else
// the global one's when it is a bool, else true.
[[nodiscard]] bool planar_gates_allowed(const TripPorts& ports);

// Whether the way back from the castle needs the planar gates: the return
// target lies on an island the castle tile is not on.
[[nodiscard]] bool return_needs_gates(
    const ruzad_ived::plugins::movement::map::graph::TileGraph& graph,
    std::string_view castle,
    std::string_view target);

// An enter-building step when `enter`, then a castle-buff step with the ids.
[[nodiscard]] ruzad_ived::plugins::castle::trip_steps::StepGroup castle_visit_steps(
    const std::optional<std::vector<std::uint32_t>>& effects,
    bool enter);

// The planner's hops as steps of the run.
[[nodiscard]] ruzad_ived::plugins::castle::trip_steps::StepGroup route_steps(
    const std::vector<ruzad_ived::plugins::movement::route::CastleTripStep>& route);

// The return leg's settings ("back").
struct BackLeg
{
    ruzad_ived::plugins::castle::trip_steps::TripArrivalOptions options;
    std::optional<std::string> tile;
};

// The sequence of a trip from inside the castle; none when there is nothing
// to do. `back_route`: the way back's steps, empty without a return tile.
[[nodiscard]] std::optional<ruzad_ived::plugins::sequences::records::ActionSequence> inside_castle_sequence(
    const std::optional<std::vector<std::uint32_t>>& effects,
    const ruzad_ived::plugins::castle::trip_steps::TripArrivalOptions& out,
    const std::optional<BackLeg>& back,
    ruzad_ived::plugins::castle::trip_steps::StepGroup back_route);

// The sequence of a trip from the map: the way there, the visit, the way back.
[[nodiscard]] ruzad_ived::plugins::sequences::records::ActionSequence outside_castle_sequence(
    const std::optional<std::vector<std::uint32_t>>& effects,
    const ruzad_ived::plugins::castle::trip_steps::TripArrivalOptions& out,
    ruzad_ived::plugins::castle::trip_steps::StepGroup out_route,
    const std::optional<BackLeg>& back,
    ruzad_ived::plugins::castle::trip_steps::StepGroup back_route);

[[nodiscard]] CastleTripOutcome start_castle_trip(const TripPorts& ports, CastleTripRequest request);

} // namespace rozuz_ovezoz::plugins::castle::trip
