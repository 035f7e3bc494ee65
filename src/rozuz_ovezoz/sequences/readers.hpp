#pragma once

// What keeps a sequence step from acting now (a captcha, a fight, a route
// held at a dig), where the character stands and whether a trip may start.
//
// Thread: any; each reader takes one named lock at a time, for a copy.

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "rozuz_ovezoz/sequences/ports.hpp"
#include "rozuz_ovezoz/sequences/sequences.hpp"
#include "runtime/wait.hpp"

namespace rozuz_ovezoz::sequences::readers
{

namespace wait
{
struct Captcha
{
    bool operator==(const Captcha&) const = default;
};

struct InBattle
{
    bool operator==(const InBattle&) const = default;
};
enum class SelfEndCause : std::uint8_t
{
    Regen,
    FinishDelay,
};

struct BattleEndsItself
{
    rt::Instant deadline{};
    SelfEndCause after = SelfEndCause::Regen;
    bool operator==(const BattleEndsItself&) const = default;
};

struct RouteAwaitsDig
{
    bool operator==(const RouteAwaitsDig&) const = default;
};
} // namespace wait

using ActionWait = std::variant<wait::Captcha, wait::InBattle, wait::BattleEndsItself, wait::RouteAwaitsDig>;

// None when the character may act.
[[nodiscard]] std::optional<ActionWait> battle_wait_status(const ports::SequencePorts& ports);

// The run's detail text for a wait.
[[nodiscard]] std::string_view wait_detail_text(const ActionWait& wait);
// "капча не решена за 15 мин" and the like.
[[nodiscard]] std::string wait_limit_text(const ActionWait& wait);

// Where the character stands, as the walk steps read it.
struct CharacterWhereabouts
{
    // The tile code of the last map page's position.
    std::optional<std::string> map_page_tile;
    // The tile of the player state.
    std::optional<std::string> player_tile;
    bool on_map_page = false;
    bool operator==(const CharacterWhereabouts&) const = default;
};

[[nodiscard]] CharacterWhereabouts locate_character(const ports::SequencePorts& ports);

// The code of the movement map's tile at the last map page's position; none
// without a page or for a position off the grid.
[[nodiscard]] std::optional<std::string> map_page_tile(const ports::SequencePorts& ports);
// The player state's tile while it names one.
[[nodiscard]] std::optional<std::string> player_state_tile(const ports::SequencePorts& ports);

// True when a trip, treasury or staff run must not start now.
[[nodiscard]] bool trip_start_blocked(const ports::SequencePorts& ports, std::string_view label);

} // namespace rozuz_ovezoz::sequences::readers
