#pragma once

// Battle experience lines of the chat matched to the fights they belong to.
// The battle driver puts fights in the state; each experience line picks
// its fight by the line's time and yields the outcomes the recorder acts on.
// Pure; the state belongs to the caller (behind "battle.exp_match").

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ruzad_ived/plugins/battle/page/summary.hpp"
#include "ruzad_ived/plugins/chat/message.hpp"

namespace ruzad_ived::plugins::battle::exp_match
{

using page::summary::BattleSummary;

// A fight whose experience line is awaited to see whether it was capped.
struct PendingFight
{
    std::optional<std::uint64_t> end_s; // Unix seconds
    std::string label;                  // the fight id
    std::uint32_t value = 0;            // the experience it is worth
};

// A finished fight whose summary waits for its experience line.
struct FinishedFight
{
    std::optional<std::uint64_t> end_s;
    std::string label;
    BattleSummary summary;
    std::uint32_t stored = 0;
};

struct RecentExp
{
    std::uint64_t time_s = 0;
    std::uint32_t exp = 0;
};

inline constexpr std::size_t RECENT_LIMIT = 4;
// How many fights wait for their line, and how many pushed-out ones are kept.
inline constexpr std::size_t FIGHT_LIMIT = 4;
// A line may come this many seconds before its fight's time, or
// `LINE_AFTER_S` after it, and still belong to it.
inline constexpr std::int64_t LINE_BEFORE_S = 40;
inline constexpr std::int64_t LINE_AFTER_S = 2;

struct ExpMatchState
{
    std::vector<PendingFight> pending;
    std::vector<FinishedFight> finished;
    // Unmatched lines, oldest first, at most `RECENT_LIMIT`.
    std::deque<RecentExp> recent;
    std::uint32_t skip = 0;
};

struct ExpGained
{
    std::uint32_t gained = 0;
    std::uint32_t earned = 0; // never below `gained`
    bool operator==(const ExpGained&) const = default;
};

struct ExpSummary
{
    BattleSummary summary;
    std::uint32_t gained = 0;
    std::uint32_t earned = 0;
};

struct ExpCapped
{
    std::string fid;
    std::uint32_t received = 0;
    bool operator==(const ExpCapped&) const = default;
};

using ExpOutcome = std::variant<ExpGained, ExpSummary, ExpCapped>;

// Finishing a fight with (gained, earned), of which `counted` was added to
// the session already: the session's share, the summary, and the cap when
// gained is below earned.
void build_exp_outcomes(
    const FinishedFight& fight,
    std::uint32_t gained,
    std::uint32_t earned,
    std::vector<ExpOutcome>& out,
    std::uint32_t counted = 0);

// A finished fight offered by the battle driver: paired with the nearest
// unmatched line (`LINE_BEFORE_S` before to `LINE_AFTER_S` after its time, at
// most its shown experience; the earlier line on a tie), or kept waiting,
// pushing the oldest waiting fight out (summarised with its own experience)
// when `FIGHT_LIMIT` already wait.
[[nodiscard]] std::vector<ExpOutcome> offer_finished_fight(ExpMatchState& state, FinishedFight fight);

// The fight's time in Unix seconds by the game server's clock: the local
// clock moved by the difference of the two times of day (game time, within
// half a day); none while the server clock is not anchored.
[[nodiscard]] std::optional<std::uint64_t> fight_time_s(
    std::optional<std::uint32_t> server_ms_of_day,
    std::uint64_t local_ms);

inline constexpr std::string_view EXP_MARKER = "боевого опыта:";

struct ExpLine
{
    // None: the marker is there, the number is not readable.
    std::optional<std::uint32_t> exp;
};

// None without the marker; the digits after it and its white space otherwise.
[[nodiscard]] std::optional<ExpLine> read_exp_line(std::string_view text);

// The Unix second nearest to `server_now` (within 12 hours either way) whose
// game time of day (UTC+3) is the line's; none without either.
[[nodiscard]] std::optional<std::uint64_t> experience_time_s(
    const std::optional<chat::message::ServerTime>& stime,
    std::optional<std::uint64_t> server_now);

// One experience line against the state: the outcomes it yields, in order.
[[nodiscard]] std::vector<ExpOutcome> match_experience_line(
    ExpMatchState& state,
    std::uint32_t exp,
    std::optional<std::uint64_t> time_s,
    bool backlog);

// Deactivation: every finished fight closed with its own stored experience,
// the state emptied.
[[nodiscard]] std::vector<ExpOutcome> finish_all(ExpMatchState& state);

} // namespace ruzad_ived::plugins::battle::exp_match
