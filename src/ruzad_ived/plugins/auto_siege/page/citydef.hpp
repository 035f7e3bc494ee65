#pragma once

// The city defence tower's auction: places go to the highest requests on a
// board of at most 50, a request rises by 1000 a click. These work out from
// the tower's status whether the character holds a place, how far to raise
// and whether the budget allows it. All pure; sums saturate, never wrap.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "ruzad_ived/plugins/auto_siege/page/siege.hpp"

namespace ruzad_ived::plugins::auto_siege::page::citydef
{

inline constexpr std::size_t BOARD_SIZE = 50;
inline constexpr std::uint64_t CLICK = 1000;

struct BidLimits
{
    // The highest sum the character may bid.
    std::uint64_t budget = 0;
    // The sum to start from.
    std::uint64_t base = 0;
    // The number of top places to be within.
    std::uint32_t places = 0;

    friend bool operator==(const BidLimits&, const BidLimits&) = default;
};

struct BidStanding
{
    enum class Code : std::uint8_t
    {
        Full = 0,
        Open = 1,
        Pending = 2,
        Ranked = 3,
    };

    Code code = Code::Full;
    // `Ranked` only: the other requests above the character's.
    std::optional<std::uint32_t> count;

    friend bool operator==(const BidStanding&, const BidStanding&) = default;
};

struct BidDecision
{
    enum class Code : std::uint8_t
    {
        Bid = 0,
        FreePlace = 1,
        NoBudget = 2,
        TooExpensive = 3,
        Holding = 4,
        Outbid = 5,
    };

    Code code = Code::Holding;
    // The sum for `Bid` and `TooExpensive`; the others above for `Outbid`.
    std::optional<std::uint64_t> value;

    friend bool operator==(const BidDecision&, const BidDecision&) = default;
};

// The smallest whole number of clicks from the effective base that reaches
// the `places`-th highest other request; none when already there.
[[nodiscard]] std::optional<std::uint64_t> bid_to_reach_places(
    std::uint64_t base,
    std::uint32_t places,
    std::span<const siege::FortRequest> requests);

[[nodiscard]] std::uint32_t others_above(std::uint64_t base, std::span<const siege::FortRequest> requests);

[[nodiscard]] std::uint64_t target_bid(const BidLimits& limits, std::span<const siege::FortRequest> requests);

[[nodiscard]] BidStanding bid_standing(std::uint64_t base, const siege::FortStatus& status);

// Never a `Bid` above the budget.
[[nodiscard]] BidDecision bid_decision(const siege::FortStatus& status, const BidLimits& limits);

// The bid board of a building's status object.
using BidBoard = siege::FortStatus;

// The board in one line for the log: "5 queued, board 3/2, bottom 250, mine
// 250 at rank 2 (same bid: 0 above, 1 below)", or "..., mine off the board".
[[nodiscard]] std::string board_summary(const BidBoard& board);

} // namespace ruzad_ived::plugins::auto_siege::page::citydef
