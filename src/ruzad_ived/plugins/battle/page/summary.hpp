#pragma once

// The one-line summary of a finished fight, and the tracking of which fight
// the battle driver follows. Pure; the tracker's state belongs to the caller.

#include <cstdint>
#include <optional>
#include <string>

#include "ruzad_ived/plugins/battle/page/parser.hpp"

namespace ruzad_ived::plugins::battle::page::summary
{

struct BattleSummary
{
    std::optional<std::uint32_t> damage;
    std::uint32_t opponents = 0;
    // 0 the fight ended, 1 it was lost, 2 and above a draw.
    std::uint8_t outcome = 0;
    std::uint8_t trauma_pct = 0;
};

struct ExpShare
{
    std::uint32_t received = 0;
    // The most that could have been received.
    std::uint32_t cap = 0;
};

// "Бой проигран, противников 3, травматичность 20%, нанесено урона 150,
// получено опыта 40 из 60".
[[nodiscard]] std::string battle_summary_text(const BattleSummary& summary, const std::optional<ExpShare>& exp);

struct FightTracker
{
    // The numbers are those `fight_tracker_step` reports.
    enum class State : std::uint8_t
    {
        Idle = 0,
        Armed = 1,
        Tracking = 2,
    };

    State state = State::Idle;
    // `Tracking` only: the followed fight and whether it was seen settled.
    std::string fight_id;
    bool closed = false;

    friend bool operator==(const FightTracker&, const FightTracker&) = default;
};

// What `fight_tracker_step` reports when the state stays.
inline constexpr std::uint8_t TRACKER_UNCHANGED = 255;

// One page seen (nullptr: none): the new state's number when the state
// changed, `TRACKER_UNCHANGED` otherwise.
[[nodiscard]] std::uint8_t fight_tracker_step(FightTracker& tracker, const parser::BattlePage* page);

} // namespace ruzad_ived::plugins::battle::page::summary
