#pragma once

// The game's four siege kinds and the classifier of their chat
// announcements: system lines beginning with "Внимание! " that name an
// attacked outpost, Octal or the watchtower.
//
// Thread: any; pure.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace ruzad_ived::plugins::auto_siege::catalog
{

inline constexpr std::string_view LOG_TARGET = "ruzad_ived::plugins::auto_siege::catalog";
inline constexpr std::size_t SIEGE_KIND_COUNT = 4;

// Labels by kind index.
inline constexpr std::array<std::string_view, SIEGE_KIND_COUNT> SIEGE_LABELS{
    "Форпост без артефактов",
    "Форпост с артефактами",
    "Октал",
    "Дозорная башня",
};

// Where a siege is fought: a town's building, or a map tile.
struct TownBuilding
{
    std::string_view town;
    std::string_view building;
    bool operator==(const TownBuilding&) const = default;
};

struct MapTile
{
    std::string_view tile;
    bool operator==(const MapTile&) const = default;
};

struct TimeOfDay
{
    std::uint8_t hour = 0;
    std::uint8_t minute = 0;
    bool operator==(const TimeOfDay&) const = default;
};

// The small numbers each kind stores beside its label.
struct SiegeNumbers
{
    std::uint8_t index = 0;
    std::uint8_t code = 0;
    std::uint8_t constant = 1;
    std::uint8_t first_shown = 0;
    std::uint8_t second_shown = 0;
    std::uint8_t flag = 0;
    bool operator==(const SiegeNumbers&) const = default;
};

struct SiegeKind
{
    std::string_view label;
    std::variant<TownBuilding, MapTile> place;
    // Game time, in order through the day.
    std::span<const TimeOfDay> times;
    SiegeNumbers numbers;
};

inline constexpr std::array<TimeOfDay, 3> FORPOST_PLAIN_TIMES{{{6, 40}, {10, 40}, {18, 40}}};
inline constexpr std::array<TimeOfDay, 3> FORPOST_ARTIFACT_TIMES{{{2, 40}, {14, 40}, {22, 40}}};
inline constexpr std::array<TimeOfDay, 6> OKTAL_TIMES{{{0, 30}, {4, 30}, {8, 30}, {12, 30}, {16, 30}, {20, 30}}};
inline constexpr std::array<TimeOfDay, 6> TOWER_TIMES{{{3, 30}, {7, 30}, {11, 30}, {15, 30}, {19, 30}, {23, 30}}};

// By kind index; the order of the switches.
inline constexpr std::array<SiegeKind, SIEGE_KIND_COUNT> SIEGE_KINDS{{
    {SIEGE_LABELS[0], TownBuilding{"forpost", "citydef1"}, FORPOST_PLAIN_TIMES, {0, 0, 1, 18, 25, 1}},
    {SIEGE_LABELS[1], TownBuilding{"forpost", "citydef1"}, FORPOST_ARTIFACT_TIMES, {1, 1, 1, 18, 25, 1}},
    {SIEGE_LABELS[2], TownBuilding{"city2", "citydef2"}, OKTAL_TIMES, {2, 2, 1, 23, 26, 0}},
    {SIEGE_LABELS[3], MapTile{"13-349"}, TOWER_TIMES, {3, 0, 1, 27, 255, 0}},
}};

struct SiegeAnnouncement
{
    std::string label;
    std::string text; // without a leading "Внимание! ", trimmed
    bool operator==(const SiegeAnnouncement&) const = default;
};

// One flag per kind index: announcements of that kind are wanted.
using SiegeSwitches = std::array<bool, SIEGE_KIND_COUNT>;

// The kind index a system text announces; none for any other text.
[[nodiscard]] std::optional<std::size_t> siege_announcement_kind(std::string_view text);

// The hits among the system texts of one message, in order.
[[nodiscard]] std::vector<SiegeAnnouncement> classify_siege_announcement(
    const std::vector<std::string>& texts,
    const SiegeSwitches& switches);

} // namespace ruzad_ived::plugins::auto_siege::catalog
