#pragma once

// The boss sightings report: which of a fixed list of world bosses the
// character meets in a fight, and whether each was killed or left alive when
// the fight ended, with where the character stood. The battle page intake
// runs the step on every page; the reports go to the report task, which
// posts them to the sightings service.
//
// Thread: the intake's caller; the state is held for one step.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "rozuz_ovezoz/locks/locks.hpp"
#include "rozuz_ovezoz/stores/player_state.hpp"
#include "ruzad_ived/plugins/battle/page/parser.hpp"
#include "ruzad_ived/rules/replies.hpp"

namespace rozuz_ovezoz::plugins::boss_sightings
{

inline constexpr std::string_view LOG_TARGET = "rozuz_ovezoz::plugins::boss_sightings";
inline constexpr std::string_view SIGHTINGS_SLOT = "battle.sightings";
inline constexpr std::string_view SIGHTINGS_PATH = "/v1/sightings";
// The longest fight id a report carries (digits).
inline constexpr std::size_t FIGHT_ID_LIMIT = 20;

// The bosses reported are the built-in boss list, in its order.
inline constexpr const auto& SIGHTINGS_BOSSES = ruzad_ived::rules::replies::BUILTIN_BOSSES;

enum class SightingEvent : std::uint8_t
{
    Seen,
    Killed,
    Left,
};

// "seen", "killed", "left".
[[nodiscard]] std::string_view sighting_event_name(SightingEvent event) noexcept;

// "{square}-{cell}" of a world-map tile, none outside the 180 × 114 tiles.
[[nodiscard]] std::optional<std::string> map_square_label(std::uint32_t x, std::uint32_t y);

// Where the character stands as a text: "клетка {}" on the world map, the
// catalogued town with its building, "Рудник {}, ур. {}" for a mine level of
// the atlas, then the building text; none when it cannot be named.
[[nodiscard]] std::optional<std::string> mine_location_label(
    const stores::player_state::PlayerState& state,
    const std::optional<std::string>& square);

struct WorldArea
{
    std::optional<std::string> tile;
    bool operator==(const WorldArea&) const = default;
};

struct TownArea
{
    std::optional<std::string> town;
    std::optional<std::string> quarter;
    bool operator==(const TownArea&) const = default;
};

struct MineArea
{
    std::uint8_t mine_id = 0;
    std::uint8_t level = 0;
    bool operator==(const MineArea&) const = default;
};

using SightingArea = std::variant<WorldArea, TownArea, MineArea>;

struct SightingPlace
{
    SightingArea area;
    std::optional<std::string> building;
    bool operator==(const SightingPlace&) const = default;
};

struct BossSighting
{
    std::string boss;
    std::string fight_id;
    SightingPlace place;
    SightingEvent event = SightingEvent::Seen;
    bool operator==(const BossSighting&) const = default;
};

// {"boss","fight_id","event","place":{"area":{"kind",…},"building"?}}.
[[nodiscard]] nlohmann::ordered_json sighting_json(const BossSighting& sighting);

struct SightingsState
{
    std::string fight_id;
    std::vector<std::string> seen;
    bool closed = false;
};

// The listed bosses, in list order, that the enemy or a member of its group
// is (names compared normalised; a member name above 18 bytes may be the
// start of the boss's name).
[[nodiscard]] std::vector<std::string> sighted_bosses(std::string_view enemy, const std::vector<std::string>& members);

using ReportedPair = std::pair<std::string, SightingEvent>;

// `seen` pairs join `seen`; any other pair closes the fight.
void record_reported_sightings(SightingsState& state, const std::vector<ReportedPair>& pairs);

struct SightingsPorts
{
    // `battle.reportBosses` of the character, else of the global settings,
    // each only when it is a bool there.
    std::function<std::optional<bool>()> player_report_bosses;
    std::function<std::optional<bool>()> global_report_bosses;
    std::function<stores::player_state::PlayerState()> player_state;
    // Starts the report task with the reports; unset while no service
    // address is configured (nothing is sent then).
    std::function<void(std::vector<BossSighting>)> report;
};

struct SightingsRecord
{
    locks::Mutex<SightingsState> state;
    SightingsPorts ports;
};

// One battle page: the reports it makes, already counted in the state (and
// handed to the report port when set).
std::vector<BossSighting> sightings_step(
    SightingsRecord& record,
    const ruzad_ived::plugins::battle::page::parser::BattlePage& page);

} // namespace rozuz_ovezoz::plugins::boss_sightings
