#pragma once

// The auto-siege: once the tower took the character's application it follows
// the queue up to the two draw moments of the siege, 300 s and 360 s after
// the siege's slot began on the server's clock. While bidding it has the
// dispatcher read the queue and raise the bid within the budget, the reads
// coming closer and closer to the draw; after each draw it probes the tower
// to learn whether the character was drawn, then waits through the fight and
// reloads the tower afterwards. The verdicts and texts are plain functions
// below.
//
// Thread: the runner's task; the plain functions are pure.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "rozuz_ovezoz/action_queue/request_estimate.hpp"
#include "rozuz_ovezoz/plugins/auto_siege/actions/kinds.hpp"
#include "rozuz_ovezoz/plugins/battle/records/battle.hpp"
#include "rozuz_ovezoz/sequences/waits.hpp"
#include "ruzad_ived/plugins/auto_siege/catalog.hpp"
#include "ruzad_ived/plugins/auto_siege/page/citydef.hpp"

namespace rozuz_ovezoz::plugins::auto_siege
{

using sequences::SequencePhase;
using sequences::StepOutcome;

inline constexpr std::string_view SIEGE_LOG_TARGET = "rozuz_ovezoz::sequences::siege";
// The kind byte of the siege's own chat lines, whatever the run's.
inline constexpr std::uint8_t SIEGE_LINE_KIND = 1;
inline constexpr std::uint64_t CLICK_NV = 1000;
inline constexpr std::uint32_t MAX_ADVANCE = 25;
// The draws come this long after the slot's start, in this order.
inline constexpr std::uint32_t FIRST_DRAW_S = 300;
inline constexpr std::uint32_t SECOND_DRAW_S = 360;

using ruzad_ived::plugins::auto_siege::catalog::TimeOfDay;

struct AutoSiegeRequest
{
    bool bidding = false;
    // Whole thousands of NV, at least 1000.
    std::uint64_t budget_nv = CLICK_NV;
    // Bid so far; the bid placed with the application at the start.
    std::uint64_t paid_nv = 0;
    // 0 to 25; 0 turns advance bidding off.
    std::uint32_t advance = 0;
    // Index into the catalog's siege kinds.
    std::uint8_t target = 0;
};

// The start of the slot the server time of day `now_s` lies in: the latest
// slot time not after it, counting back across midnight; seconds of day.
[[nodiscard]] std::uint32_t slot_start_of(std::span<const TimeOfDay> times, std::uint32_t now_s);

// The lead before the draw at which the queue is read next, in ms: the first
// read at 300 s (early watch) or 60 s; after a read made `last_to_draw_ms`
// before the draw the next rung of 300, 270, … 90 s (early watch only), then
// 60, 50, 40, 30, 20, 10, 5 and 3 s. None: the ladder is done.
[[nodiscard]] std::optional<std::uint64_t> next_lead_ms(std::optional<std::uint64_t> last_to_draw_ms, bool watch_early);

// What the dispatcher's answer to a bid order came to.
namespace bid
{
enum class Move : std::uint8_t
{
    PaidRows,
    Advance,
    PushedOut,
    TopUp,
};

struct Placed
{
    Move move = Move::PaidRows;
    std::uint64_t bid = 0;
    std::uint32_t defenders = 0;
    std::uint32_t above = 0;
    bool in_first_rows = false;
    std::uint32_t clicks = 0;
    bool operator==(const Placed&) const = default;
};

struct NotBidding
{
    ruzad_ived::plugins::auto_siege::page::citydef::BidDecision plan;
    ruzad_ived::plugins::auto_siege::page::citydef::BidBoard board;
    bool operator==(const NotBidding&) const = default;
};

struct ReadFailed
{
    std::string text;
    bool operator==(const ReadFailed&) const = default;
};

struct OutOfTime
{
    std::uint64_t amount = 0;
    std::uint32_t clicks = 0;
    bool operator==(const OutOfTime&) const = default;
};

struct Unconfirmed
{
    std::string text;
    std::uint32_t clicks = 0;
    bool operator==(const Unconfirmed&) const = default;
};
} // namespace bid

using BidReply = std::variant<bid::Placed, bid::NotBidding, bid::ReadFailed, bid::OutOfTime, bid::Unconfirmed>;

// The dispatcher's rule for one bid order: the budget is the cap, the bid so
// far the base, the advance the number of top places to stay within.
[[nodiscard]] kinds::BidRule bid_rule(std::uint64_t budget_nv, std::uint64_t paid_nv, std::uint32_t advance);

// The tower executor's answer in the auto-siege's terms. A first bid is
// `PaidRows` (`Advance` with advance bidding on); a bid raised from
// `paid_nv` is `PushedOut` (`TopUp` with advance bidding on).
[[nodiscard]] BidReply read_bid_reply(const kinds::SiegeBidReply& reply, std::uint64_t paid_nv, std::uint32_t advance);

// "BoardFull { price: 3000 }", "Capped { above: 2 }", "OnBoard".
[[nodiscard]] std::string plan_debug(const ruzad_ived::plugins::auto_siege::page::citydef::BidDecision& plan);

// The rows not the character's own whose bid is above the larger of
// `paid_nv` and the own row's (the first from the top).
[[nodiscard]] std::uint32_t rows_above(
    const ruzad_ived::plugins::auto_siege::page::citydef::BidBoard& board,
    std::uint64_t paid_nv);

// The bid state that lives through the watches of one auto-siege.
struct BidState
{
    std::uint64_t budget_nv = CLICK_NV;
    std::uint64_t paid_nv = 0;
    bool still_bidding = true;
    // The `Capped` line was posted for this draw moment.
    bool capped_told = false;
};

struct BidVerdict
{
    // The chat line to post, if any.
    std::optional<std::string> line;
    // The watch of this draw goes on.
    bool go_on = false;
};

// Acts on one reply: raises `paid_nv`, clears `still_bidding` where the
// reply ends bidding for good, marks `capped_told`; the line and whether the
// watch goes on.
[[nodiscard]] BidVerdict judge_bid(const BidReply& reply, BidState& state);

// The ending text when neither draw took the character; `last_board` is the
// last queue a probe saw.
[[nodiscard]] std::string not_drawn_text(
    const std::optional<ruzad_ived::plugins::auto_siege::page::citydef::BidBoard>& last_board,
    bool bidding,
    std::uint64_t paid_nv);

// Done after the fight, Incomplete when not drawn or without the server
// clock, Stopped on a Stop; `battle` tells whether the fight still goes on;
// `estimate` discounts the clicks from a queue read's duration.
[[nodiscard]] StepOutcome run_auto_siege(
    sequences::waits::RunContext& run,
    const AutoSiegeRequest& request,
    const plugins::battle::BattleRecord& battle,
    const action_queue::request_estimate::RequestEstimate& estimate);

} // namespace rozuz_ovezoz::plugins::auto_siege
