/*
 * Pairs experience lines with fights whichever of the two comes first, and turns the result into
 * outcomes. A fight goes through offer_finished_fight, which tries the lines kept in `recent` and
 * otherwise queues it in `finished`; when that queue is full, its oldest fight is closed with its
 * stored value and moves to `pending`, where only a cap can still be reported. A line goes through
 * match_experience_line, which lets choose pick from both queues. The queues keep the order in
 * which fights were offered, and code here relies on `pending` being the older part.
 */
#include "ruzad_ived/plugins/battle/exp_match.hpp"

#include <algorithm>
#include <limits>

namespace ruzad_ived::plugins::battle::exp_match
{

namespace
{

constexpr std::int64_t DAY_MS = 86'400'000;
constexpr std::int64_t HALF_DAY_MS = 43'200'000;
constexpr std::int64_t GAME_OFFSET_MS = 10'800'000;
// A fight may end this many seconds after its line's time and still own it.
constexpr std::int64_t EARLY_LINE_S = 2;

// The % operator keeps the sign of its left side, so a negative remainder is lifted by a day: -1
// gives 86'399'999.
std::int64_t modulo_day(std::int64_t value)
{
    const std::int64_t r = value % DAY_MS;
    return r < 0 ? r + DAY_MS : r;
}

struct Choice
{
    // Counts through `pending` first and then `finished`: with two pending fights, index 2 is the
    // first finished one.
    std::size_t index = 0;
    bool by_time = false;
};

std::optional<Choice> choose(const ExpMatchState& state, std::optional<std::uint64_t> time_s)
{
    const std::size_t total = state.pending.size() + state.finished.size();
    if (total == 0)
    {
        return std::nullopt;
    }
    auto end_of = [&](std::size_t i) {
        return i < state.pending.size() ? state.pending[i].end_s : state.finished[i - state.pending.size()].end_s;
    };
    bool any_timed = false;
    for (std::size_t i = 0; i < total; ++i)
    {
        any_timed = any_timed || end_of(i).has_value();
    }
    // Without a time on the line, or on at least one fight, only order is left to go by, so the
    // oldest fight is chosen.
    if (!time_s || !any_timed)
    {
        return Choice{.index = 0, .by_time = false};
    }
    std::optional<Choice> best;
    std::uint64_t best_distance = 0;
    const auto line = static_cast<std::int64_t>(std::min<std::uint64_t>(*time_s, INT64_MAX / 2));
    for (std::size_t i = 0; i < total; ++i)
    {
        const auto end = end_of(i);
        if (!end)
        {
            continue;
        }
        const auto fight = static_cast<std::int64_t>(std::min<std::uint64_t>(*end, INT64_MAX / 2));
        const std::int64_t delta = line - fight;
        // There is no upper limit on how late a line may come. A line at 100 can take a fight that
        // ended at 102 but not one at 103; if no timed fight qualifies the result is none, even
        // when untimed fights wait.
        if (delta < -EARLY_LINE_S)
        {
            continue;
        }
        const auto distance = static_cast<std::uint64_t>(delta < 0 ? -delta : delta);
        if (!best || distance < best_distance)
        {
            best = Choice{.index = i, .by_time = true};
            best_distance = distance;
        }
    }
    return best;
}

} // namespace

void build_exp_outcomes(
    const FinishedFight& fight,
    std::uint32_t gained,
    std::uint32_t earned,
    std::vector<ExpOutcome>& out,
    std::uint32_t counted)
{
    // These two clamps keep the subtractions below from wrapping around zero.
    earned = std::max(earned, gained);
    counted = std::min(counted, gained);
    out.emplace_back(ExpGained{.gained = gained - counted, .earned = earned - counted});
    out.emplace_back(ExpSummary{.summary = fight.summary, .gained = gained, .earned = earned});
    if (gained < earned)
    {
        out.emplace_back(ExpCapped{.fid = fight.label, .received = gained});
    }
}

std::optional<ExpLine> read_exp_line(std::string_view text)
{
    const auto at = text.find(EXP_MARKER);
    if (at == std::string_view::npos)
    {
        return std::nullopt;
    }
    std::size_t pos = at + EXP_MARKER.size();
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t' || text[pos] == '\n' || text[pos] == '\r'))
    {
        ++pos;
    }
    std::uint64_t value = 0;
    std::size_t digits = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9')
    {
        value = value * 10 + static_cast<std::uint64_t>(text[pos] - '0');
        ++digits;
        ++pos;
        if (value > std::numeric_limits<std::uint32_t>::max())
        {
            return ExpLine{};
        }
    }
    if (digits == 0)
    {
        return ExpLine{};
    }
    return ExpLine{.exp = static_cast<std::uint32_t>(value)};
}

std::optional<std::uint64_t> experience_time_s(
    const std::optional<chat::message::ServerTime>& stime,
    std::optional<std::uint64_t> server_now)
{
    if (!stime || !server_now)
    {
        return std::nullopt;
    }
    const auto& [h, m, s] = *stime;
    const std::int64_t line_tod = (static_cast<std::int64_t>(h) * 3600 + m * 60 + s) * 1000;
    const auto now = static_cast<std::int64_t>(std::min<std::uint64_t>(*server_now, INT64_MAX / 2));
    const std::int64_t whole = now - now % 1000;
    const std::int64_t server_tod = modulo_day(whole + GAME_OFFSET_MS);
    // Shifting by half a day around the modulo picks the nearest day, from -12 h up to but not
    // including +12 h. A line of 23:59:58 read at 00:00:03 comes out 5 seconds back, not almost a
    // day ahead.
    const std::int64_t instant = whole + modulo_day(line_tod - server_tod + HALF_DAY_MS) - HALF_DAY_MS;
    if (instant < 0)
    {
        return 0;
    }
    return static_cast<std::uint64_t>(instant / 1000);
}

std::vector<ExpOutcome> match_experience_line(
    ExpMatchState& state,
    std::uint32_t exp,
    std::optional<std::uint64_t> time_s,
    bool backlog)
{
    std::vector<ExpOutcome> out;
    const auto choice = choose(state, time_s);
    // `skip` counts fights that offer_finished_fight dropped from a full `pending`. Their lines
    // may still come and would otherwise be given to a later fight, so each uses up one line
    // unless a match by time overrules it.
    if (state.skip > 0 && (!choice || !choice->by_time))
    {
        --state.skip;
        return out;
    }
    if (choice)
    {
        state.skip = 0;
        const std::size_t k = choice->index;
        if (k < state.pending.size())
        {
            const PendingFight fight = state.pending[k];
            // Fights ahead of the chosen one leave too, their lines being taken as past. `fight`
            // is a copy because this erases the original.
            state.pending.erase(state.pending.begin(), state.pending.begin() + static_cast<std::ptrdiff_t>(k + 1));
            // The fight's stored value was already reported when it was pushed out, so the line
            // adds no gain and only a shortfall is told.
            if (exp < fight.value)
            {
                out.emplace_back(ExpCapped{.fid = fight.label, .received = exp});
            }
            return out;
        }
        // Must be worked out before `pending` is cleared, since `k` counts its fights.
        const std::size_t j = k - state.pending.size();
        state.pending.clear();
        for (std::size_t i = 0; i < j; ++i)
        {
            const auto& ahead = state.finished[i];
            build_exp_outcomes(ahead, ahead.stored, ahead.stored, out);
        }
        const auto& chosen = state.finished[j];
        build_exp_outcomes(chosen, exp, std::max(exp, chosen.stored), out);
        state.finished.erase(state.finished.begin(), state.finished.begin() + static_cast<std::ptrdiff_t>(j + 1));
        return out;
    }
    if (backlog)
    {
        return out;
    }
    // Counted at once, with no fight known. If the fight is offered later, offer_finished_fight
    // finds the line in `recent`; a line without a time cannot be paired that way and is not kept.
    out.emplace_back(ExpGained{.gained = exp, .earned = exp});
    if (time_s)
    {
        state.recent.push_back(RecentExp{.time_s = *time_s, .exp = exp});
        while (state.recent.size() > RECENT_LIMIT)
        {
            state.recent.pop_front();
        }
    }
    return out;
}

std::vector<ExpOutcome> offer_finished_fight(ExpMatchState& state, FinishedFight fight)
{
    std::vector<ExpOutcome> out;
    if (fight.end_s)
    {
        const auto at = static_cast<std::int64_t>(std::min<std::uint64_t>(*fight.end_s, INT64_MAX / 2));
        std::optional<std::size_t> best;
        std::int64_t best_distance = 0;
        for (std::size_t i = 0; i < state.recent.size(); ++i)
        {
            const auto& line = state.recent[i];
            const std::int64_t delta =
                static_cast<std::int64_t>(std::min<std::uint64_t>(line.time_s, INT64_MAX / 2)) - at;
            if (line.exp > fight.stored || delta < -LINE_BEFORE_S || delta > LINE_AFTER_S)
            {
                continue;
            }
            const std::int64_t distance = delta < 0 ? -delta : delta;
            if (!best || distance < best_distance)
            {
                best = i;
                best_distance = distance;
            }
        }
        if (best)
        {
            const std::uint32_t exp = state.recent[*best].exp;
            state.recent.erase(state.recent.begin() + static_cast<std::ptrdiff_t>(*best));
            // The line was added to the session when it arrived, so it is passed as `counted` too:
            // 80 for a fight worth 100 yields a gain of 0 out of 20, a summary of 80 out of 100
            // and a cap at 80.
            build_exp_outcomes(fight, exp, std::max(fight.stored, exp), out, exp);
            return out;
        }
    }
    if (state.finished.size() >= FIGHT_LIMIT)
    {
        const FinishedFight oldest = std::move(state.finished.front());
        state.finished.erase(state.finished.begin());
        if (state.pending.size() >= FIGHT_LIMIT)
        {
            state.pending.erase(state.pending.begin());
            // With both queues full at 4, a ninth fight drops the oldest pending one, whose line
            // must then be swallowed by position.
            ++state.skip;
        }
        state.pending.push_back(PendingFight{.end_s = oldest.end_s, .label = oldest.label, .value = oldest.stored});
        build_exp_outcomes(oldest, oldest.stored, oldest.stored, out);
    }
    state.finished.push_back(std::move(fight));
    return out;
}

std::optional<std::uint64_t> fight_time_s(std::optional<std::uint32_t> server_ms_of_day, std::uint64_t local_ms)
{
    if (!server_ms_of_day)
    {
        return std::nullopt;
    }
    const auto local = static_cast<std::int64_t>(std::min<std::uint64_t>(local_ms, INT64_MAX / 2));
    const std::int64_t local_day = modulo_day(local + GAME_OFFSET_MS);
    // The loops below bring this within half a day. A server time of 00:00:10 against a local
    // 23:59:50 gives -86'380 s, and adding a day makes it +20 s, so the fight lands just after
    // midnight.
    std::int64_t offset = static_cast<std::int64_t>(*server_ms_of_day) - local_day;
    while (offset >= HALF_DAY_MS)
    {
        offset -= DAY_MS;
    }
    while (offset < -HALF_DAY_MS)
    {
        offset += DAY_MS;
    }
    const std::int64_t at = local + offset;
    return at < 0 ? 0 : static_cast<std::uint64_t>(at / 1000);
}

std::vector<ExpOutcome> finish_all(ExpMatchState& state)
{
    std::vector<ExpOutcome> out;
    // `pending` yields nothing here, as its fights were summarised when they were pushed out.
    for (const auto& fight : state.finished)
    {
        build_exp_outcomes(fight, fight.stored, fight.stored, out);
    }
    state = ExpMatchState{};
    return out;
}

} // namespace ruzad_ived::plugins::battle::exp_match
