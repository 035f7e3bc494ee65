/*
 * Sees one siege through from the bidding to the end of its fight. For each of the two draws it
 * first watches the bid queue, then probes the main page to learn whether a battle has begun, and
 * a battle leads to the wait for the fight's end. Server time decides when to look: the distance
 * to the draw picks the next reading point, a dispatcher action reads the queue and may bid, and
 * its reply is turned into a verdict on whether to go on. The budget, the amount paid and the wish
 * to bid live in one state that carries over from the first draw to the second.
 */
#include "rozuz_ovezoz/plugins/auto_siege/auto_siege.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <limits>

#include <fmt/format.h>

#include "common/log.hpp"
#include "rozuz_ovezoz/action_queue/util.hpp"
#include "rozuz_ovezoz/plugins/auto_siege/actions/kinds.hpp"
#include "rozuz_ovezoz/plugins/battle/records/battle.hpp"
#include "rozuz_ovezoz/plugins/battle/records/page_slot.hpp"
#include "rozuz_ovezoz/sequences/control.hpp"
#include "rozuz_ovezoz/sequences/readers.hpp"
#include "rozuz_ovezoz/session/server_time.hpp"
#include "ruzad_ived/plugins/auto_siege/page/building_object.hpp"

namespace rozuz_ovezoz::plugins::auto_siege
{

namespace
{

namespace aq = action_queue;
namespace bids = ruzad_ived::plugins::auto_siege::page::citydef;
namespace catalog = ruzad_ived::plugins::auto_siege::catalog;
using ruzad_ived::page::PageKind;
using Code = bids::BidDecision::Code;

constexpr std::uint32_t DAY_S = 86400;
constexpr std::uint64_t DAY_MS = std::uint64_t{DAY_S} * 1000;
// The distance to the draw at which its first queue read happens when the queue is watched early;
// otherwise LATE_LEAD_MS applies.
constexpr std::uint64_t EARLY_LEAD_MS = 300000;
constexpr std::uint64_t LATE_LEAD_MS = 60000;
// Both ladders must stay in descending order, because next_lead_ms takes the first rung below the
// previous read.
constexpr std::array<std::uint64_t, 8> EARLY_RUNGS_MS{300000, 270000, 240000, 210000, 180000, 150000, 120000, 90000};
constexpr std::array<std::uint64_t, 7> LATE_RUNGS_MS{60000, 50000, 40000, 30000, 20000, 10000, 5000};
constexpr std::uint64_t LAST_RUNG_MS = 3000;
// Below this the draw is too close for another read.
constexpr std::uint64_t MIN_TO_DRAW_MS = 2001;
// Eleven probes with a one-second sleep between them spread over at least ten seconds.
constexpr int PROBES = 11;
// Used through waits::scaled, so the real time waited may differ from this figure.
constexpr std::chrono::seconds QUIET_FIGHT{30};

// An index outside the catalog throws from at() instead of reading past its end.
std::string_view target_name(std::uint8_t target)
{
    return catalog::SIEGE_KINDS.at(target).label;
}

// Ms from now to the draw `draw_s` seconds after the slot's start; none once
// it has passed.
std::optional<std::uint64_t> ms_to_draw(std::uint32_t slot_start_s, std::uint32_t draw_s, std::uint32_t now_ms)
{
    // Adding a day before subtracting keeps the unsigned difference from wrapping, and the
    // remainder carries a slot across midnight. For a slot at 23:50 and a time of 00:01, 60000 +
    // 86400000 - 85800000 is 660000 ms elapsed, so a draw 900 s after the start is 240000 ms away.
    const std::uint64_t elapsed = (std::uint64_t{now_ms} + DAY_MS - std::uint64_t{slot_start_s} * 1000) % DAY_MS;
    const std::uint64_t draw = std::uint64_t{draw_s} * 1000;
    if (elapsed >= draw)
    {
        return std::nullopt;
    }
    return draw - elapsed;
}

// Widened before the multiplication, so a large click count does not wrap at 32 bits.
std::uint64_t nv_of_clicks(std::uint32_t clicks)
{
    return std::uint64_t{clicks} * CLICK_NV;
}

// The first two moves are first bids, which can fail to show up; the others raise an existing bid,
// which can fail to rise.
const char* unseen_word(bid::Move move)
{
    return move == bid::Move::PaidRows || move == bid::Move::Advance ? "не видна" : "не поднялась";
}

std::string placed_line(const bid::Placed& placed)
{
    switch (placed.move)
    {
        case bid::Move::PaidRows:
            return fmt::format(
                "Авто-Осада: защитников уже {}, беру платные ряды — ставка {} NV",
                placed.defenders,
                placed.bid);
        case bid::Move::Advance:
            return fmt::format(
                "Авто-Осада: защитников {}, ставлю заранее — ставка {} NV",
                placed.defenders,
                placed.bid);
        case bid::Move::PushedOut:
            return fmt::format("Авто-Осада: вытеснили из первых рядов — ставка поднята до {} NV", placed.bid);
        case bid::Move::TopUp:
            return fmt::format(
                "Авто-Осада: выше моей ставки уже {} — доплачиваю заранее, ставка {} NV",
                placed.above,
                placed.bid);
    }
    // Reached just by a value outside the four moves.
    return {};
}

// Clears still_bidding, so run() skips the queue watch of the following draw as well. A verdict
// with go_on false but the flag left set ends the current watch alone.
BidVerdict end_bidding(BidState& state, std::optional<std::string> line)
{
    state.still_bidding = false;
    return BidVerdict{.line = std::move(line), .go_on = false};
}

// Goes on while more than one click's worth of budget is left.
BidVerdict on_board(BidState& state, std::optional<std::string> line)
{
    // The limit is compared as a whole, without subtracting what was paid. A budget of exactly one
    // click ends the bidding here.
    if (state.budget_nv > CLICK_NV)
    {
        return BidVerdict{.line = std::move(line), .go_on = true};
    }
    return end_bidding(state, std::move(line));
}

// Decides whether it is worth looking at the queue again after a read that led to no bid, and
// which line, if any, the player gets.
BidVerdict judge_not_bidding(const bid::NotBidding& reply, BidState& state)
{
    switch (reply.plan.code)
    {
        case Code::NoBudget:
            return end_bidding(
                state,
                fmt::format("Авто-Осада: вытеснили из первых рядов, лимит {} NV исчерпан", state.budget_nv));
        case Code::TooExpensive:
        {
            const std::uint64_t price = reply.plan.value.value_or(0);
            // Having paid before means the character was pushed out; otherwise the rows were full
            // before a first bid. Both end the bidding, with different words.
            if (state.paid_nv != 0)
            {
                return end_bidding(
                    state,
                    fmt::format(
                        "Авто-Осада: вытеснили из первых рядов — место стоит от {} NV, лимит {} NV, не повышаю",
                        price,
                        state.budget_nv));
            }
            return end_bidding(
                state,
                fmt::format(
                    "Авто-Осада: платные ряды заполнены, место стоит от {} NV — выше лимита {} NV, ставку не делаю",
                    price,
                    state.budget_nv));
        }
        case Code::Outbid:
        {
            std::optional<std::string> line;
            // The queue is read repeatedly, so without this flag the same line would be posted
            // after each read. queue_watch clears it, which allows one line per draw.
            if (!state.capped_told)
            {
                state.capped_told = true;
                line = fmt::format(
                    "Авто-Осада: выше моей ставки {}, лимит {} NV исчерпан — дальше не повышаю",
                    reply.plan.value.value_or(0),
                    state.budget_nv);
            }
            return on_board(state, std::move(line));
        }
        case Code::Holding:
            return on_board(state, std::nullopt);
        case Code::FreePlace:
            // Goes on whatever the budget, since a place that is free now may be taken by the next
            // read.
            return BidVerdict{.line = std::nullopt, .go_on = true};
        case Code::Bid:
            // A reply that reports no bid is not expected to carry this plan; it ends the bidding
            // without a line.
            break;
    }
    return end_bidding(state, std::nullopt);
}

// What the next round needs from the previous read: its distance to the draw picks the following
// rung, and its duration tells whether another read still fits.
struct LastRead
{
    std::uint64_t to_draw_ms = 0;
    std::uint64_t took_ms = 0;
};

// Done covers every ordinary end of a draw's watch, including a missing clock, and the draw is
// still probed afterwards. Stopped ends the whole sequence.
enum class Ended : std::uint8_t
{
    Done,
    Stopped,
};

// One object serves one run, as run() uses up its state. The run context, the battle record and
// the estimate are kept by reference and must outlive it; the request is copied.
class AutoSiege
{
public:
    AutoSiege(
        sequences::waits::RunContext& run,
        const AutoSiegeRequest& request,
        const plugins::battle::BattleRecord& battle,
        const action_queue::request_estimate::RequestEstimate& estimate)
        : run_(run)
        , battle_(battle)
        , estimate_(estimate)
        , request_(request)
        , name_(target_name(request.target))
        , state_{
              .budget_nv = request.budget_nv,
              .paid_nv = request.paid_nv,
              .still_bidding = true,
              .capped_told = false}
    {}

    // The second draw is tried just when the first did not produce a battle. Losing both gives
    // Incomplete with a text built from the last board seen.
    StepOutcome run()
    {
        // Without server time the slot cannot be found, so nothing else is attempted.
        auto now = session::server_time::server_clock_now(run_.ports.clock);
        if (!now)
        {
            return sequences::outcome::Incomplete{"не знаю серверное время: " + now.error()};
        }
        // Fixed once for the whole run, so both draws are measured from the same start even when
        // midnight falls between them.
        slot_start_s_ = slot_start_of(catalog::SIEGE_KINDS.at(request_.target).times, *now / 1000);
        for (const std::uint32_t draw_s : {FIRST_DRAW_S, SECOND_DRAW_S})
        {
            // The watch runs under these two conditions, but the probe below runs regardless: a
            // character may be drawn without bidding.
            if (request_.bidding && state_.still_bidding && queue_watch(draw_s) == Ended::Stopped)
            {
                return sequences::outcome::Stopped{};
            }
            const Probe probe = draw_probe(draw_s);
            if (probe == Probe::Stopped)
            {
                return sequences::outcome::Stopped{};
            }
            if (probe == Probe::Drawn)
            {
                return fight();
            }
        }
        if (!last_board_)
        {
            common::log::info(SIEGE_LOG_TARGET, "auto-siege: not drawn — no probe saw the board before the draw");
        }
        else
        {
            common::log::info(
                SIEGE_LOG_TARGET,
                "auto-siege: not drawn — the last board before the draw: {}",
                bids::board_summary(*last_board_));
            // The projection finds the first row marked as holding the player, here and in the
            // functions below.
            const auto own = std::ranges::find_if(
                last_board_->requests,
                &ruzad_ived::plugins::auto_siege::page::siege::FortRequest::has_player);
            if (own != last_board_->requests.end())
            {
                common::log::warn(
                    SIEGE_LOG_TARGET,
                    "auto-siege: not drawn although our {} NV row was on the last board the probes saw — the paid "
                    "board did not fight first",
                    own->money);
            }
        }
        return sequences::outcome::Incomplete{not_drawn_text(last_board_, request_.bidding, state_.paid_nv)};
    }

private:
    enum class Probe : std::uint8_t
    {
        Drawn,
        NotDrawn,
        Stopped,
    };

    void detail(std::string text)
    {
        sequences::waits::set_phase_detail(run_, SequencePhase::Running, text);
    }

    // False means the run was stopped. The duration is taken as given, without waits::scaled as in
    // fight(), because it is measured against the draw on the server clock.
    bool sleep_real(std::chrono::milliseconds duration)
    {
        return sequences::waits::sleep_until_watched(run_, rt::Clock::now() + duration) !=
               sequences::waits::WaitAnswer::Stopped;
    }

    // Each round reads the clock afresh, then sleeps to the next reading point or sends one bid
    // action. It ends when the draw is too near, no reading point is left, or the verdict says so.
    Ended queue_watch(std::uint32_t draw_s)
    {
        // Something is already paid and the limit covers no more than one click, so the queue is
        // not watched for this draw or the next.
        if (state_.paid_nv != 0 && state_.budget_nv <= CLICK_NV)
        {
            state_.still_bidding = false;
            return Ended::Done;
        }
        std::optional<LastRead> last;
        state_.capped_told = false;
        for (;;)
        {
            // Recomputed each round because paid_nv grows with the bids. With clicks of 1000 and a
            // budget of 5000, a paid 4000 still allows early watching and a paid 4500 does not.
            const bool watch_early = request_.advance != 0 && state_.budget_nv >= state_.paid_nv + CLICK_NV;
            const auto now = session::server_time::server_clock_now(run_.ports.clock);
            if (!now)
            {
                common::log::debug(SIEGE_LOG_TARGET, "auto-siege: no server clock — not watching the queue");
                state_.still_bidding = false;
                return Ended::Done;
            }
            const auto to_draw = ms_to_draw(slot_start_s_, draw_s, *now);
            if (!to_draw || *to_draw < MIN_TO_DRAW_MS)
            {
                return Ended::Done;
            }
            // Depends on the previous read, not on the present time, so the answer stays the same
            // across the sleep below.
            const auto lead = next_lead_ms(last ? std::optional(last->to_draw_ms) : std::nullopt, watch_early);
            if (!lead)
            {
                return Ended::Done;
            }
            if (*to_draw > *lead)
            {
                if (!sleep_real(std::chrono::milliseconds(*to_draw - *lead)))
                {
                    return Ended::Stopped;
                }
                // Goes back to read the clock again instead of trusting the sleep's length; the
                // bid action then gets the distance measured after waking.
                continue;
            }
            // The next read is expected to last about as long as the previous one, and three times
            // that must fit before the draw. After a read of 4000 ms with 10000 ms left, 12000
            // exceeds 10000 and the watch ends.
            if (last && 3 * last->took_ms >= *to_draw)
            {
                common::log::info(
                    SIEGE_LOG_TARGET,
                    "auto-siege: the last queue read took {} ms and the draw is {} ms out — not looking again",
                    last->took_ms,
                    *to_draw);
                return Ended::Done;
            }
            // The base for both the draw's instant and the duration of the read. Adding the
            // distance turns server time into the local clock that the action's deadline uses.
            const rt::Instant sent = rt::Clock::now();
            const kinds::BidRule rule = bid_rule(state_.budget_nv, state_.paid_nv, request_.advance);
            auto answer = sequences::waits::direct_action_wait<kinds::SiegeBidReply>(
                run_,
                "citydef-bid",
                false,
                [&](auto sender) {
                    return kinds::CitydefBid{
                        .rule = rule,
                        .reply = std::move(sender),
                        .draw_at = sent + std::chrono::milliseconds(*to_draw)};
                });
            if (std::holds_alternative<StepOutcome>(answer))
            {
                return Ended::Stopped;
            }
            const auto took = static_cast<std::uint64_t>(
                std::chrono::duration_cast<std::chrono::milliseconds>(rt::Clock::now() - sent).count());
            if (const auto* error = std::get_if<std::string>(&answer))
            {
                common::log::warn(SIEGE_LOG_TARGET, "auto-siege: the queue read was dropped: {}", *error);
                // Must be recorded even though no reply came: it moves the next attempt down to a
                // later rung. Otherwise the same rung would apply and the action would be sent
                // again at once.
                last = LastRead{.to_draw_ms = *to_draw, .took_ms = took};
                continue;
            }
            const BidReply reply =
                read_bid_reply(std::get<kinds::SiegeBidReply>(answer), state_.paid_nv, request_.advance);
            // Reply types without a `clicks` member count as zero, which the requires expression
            // settles at compile time.
            const std::uint32_t clicks = std::visit(
                []<class R>(const R& r) -> std::uint32_t {
                    if constexpr (requires { r.clicks; })
                    {
                        return r.clicks;
                    }
                    return 0;
                },
                reply);
            // The clicks past the first are the dispatcher's own requests, not the read.
            const std::uint64_t clicking = clicks > 1 ? std::uint64_t{clicks - 1} * estimate_.current_ms() : 0;
            // A reply after 1500 ms with three clicks and an estimate of 400 ms leaves 1500 - 800
            // = 700 ms for the read. An estimate larger than the measured time gives 0 instead of
            // wrapping around.
            last = LastRead{.to_draw_ms = *to_draw, .took_ms = took > clicking ? took - clicking : 0};
            if (const auto* failed = std::get_if<bid::ReadFailed>(&reply))
            {
                common::log::warn(
                    SIEGE_LOG_TARGET,
                    "auto-siege: the queue read failed ({}) — trying again",
                    failed->text);
            }
            if (const auto* idle = std::get_if<bid::NotBidding>(&reply))
            {
                // Logged before judge_bid, which may raise paid_nv, so the line shows the amount
                // known when the read was sent.
                log_board(*idle, *to_draw);
            }
            const BidVerdict verdict = judge_bid(reply, state_);
            if (verdict.line)
            {
                sequences::control::post_line(run_.ports, *verdict.line, SIEGE_LINE_KIND);
            }
            if (!verdict.go_on)
            {
                return Ended::Done;
            }
        }
    }

    void log_board(const bid::NotBidding& reply, std::uint64_t to_draw) const
    {
        const std::string line = fmt::format(
            "auto-siege: {} — {}, {} bid above ours, budget {}/{} (advance {}, {} ms to the draw)",
            bids::board_summary(reply.board),
            plan_debug(reply.plan),
            rows_above(reply.board, state_.paid_nv),
            state_.paid_nv,
            state_.budget_nv,
            request_.advance,
            to_draw);
        // With an advance set the board matters to the player's plan on each read, so it goes to
        // the normal log; otherwise it is debug detail.
        if (request_.advance != 0)
        {
            common::log::info(SIEGE_LOG_TARGET, "{}", line);
        }
        else
        {
            common::log::debug(SIEGE_LOG_TARGET, "{}", line);
        }
    }

    // Sleeps until the draw, then loads the main page repeatedly until a battle shows up or the
    // probes run out. Boards met on the way are kept for the final report.
    Probe draw_probe(std::uint32_t draw_s)
    {
        // Stays 0 when the clock is unavailable or the draw has passed, and the probing then
        // starts at once.
        std::uint64_t remaining = 0;
        if (const auto now = session::server_time::server_clock_now(run_.ports.clock))
        {
            // Rounded up so that the sleep does not end before the draw: 1200 ms becomes 2 s,
            // while 0 stays 0.
            remaining = (ms_to_draw(slot_start_s_, draw_s, *now).value_or(0) + 999) / 1000;
        }
        if (remaining > 0)
        {
            detail(fmt::format("{}: бой через {} с", name_, remaining));
            if (!sleep_real(std::chrono::seconds(remaining)))
            {
                return Probe::Stopped;
            }
        }
        detail(fmt::format("{}: жду начала боя", name_));
        bool board_seen = false;
        for (int probe = 0; probe < PROBES; ++probe)
        {
            // No sleep before the first probe, as the wait for the draw has just ended.
            if (probe > 0 && !sleep_real(std::chrono::seconds(1)))
            {
                return Probe::Stopped;
            }
            auto got = sequences::waits::fetch_page_watched(run_, "main.php", "auto-siege-probe", false);
            if (std::holds_alternative<StepOutcome>(got))
            {
                return Probe::Stopped;
            }
            const auto& fetched = std::get<proxy::self_fetch::FetchOutcome>(got);
            if (!fetched.page)
            {
                // A failed load uses up one probe and leaves the remaining ones to try again.
                continue;
            }
            if (fetched.page->variant == PageKind::Variant::Battle)
            {
                return Probe::Drawn;
            }
            if (fetched.page->variant != PageKind::Variant::CityDef)
            {
                continue;
            }
            auto tower = ruzad_ived::plugins::auto_siege::page::building_object::parse_obj_info(fetched.body);
            // An empty board does not replace one seen earlier, so last_board_ keeps the latest
            // board that had something on it.
            if (tower && (!tower->board.requests.empty() || tower->board.total_requests != 0))
            {
                last_board_ = tower->board;
                board_seen = true;
            }
        }
        // No usable board during the whole probing turns the bidding off, and the second draw is
        // then just probed.
        if (!board_seen)
        {
            state_.still_bidding = false;
        }
        return Probe::NotDrawn;
    }

    // The outer loop runs once per reload, the inner one once per tick while the battle's waiting
    // screen lasts. The reload after the fight decides: landing on a battle starts the wait again,
    // anything else finishes the sequence.
    StepOutcome fight()
    {
        auto& ports = run_.ports;
        for (;;)
        {
            // Copies the value, so the lock is released at the end of the statement and is not
            // held through the ticks below.
            auto activity = *locks::lock_named(ports.proxy_state->last_activity, proxy_state::slot::LAST_ACTIVITY);
            auto pages = battle_.page.battle_page_version.load();
            // The quiet period counts from here and restarts with each change of the activity or
            // of the battle page's version.
            rt::Instant changed = rt::Clock::now();
            std::string_view label;
            for (;;)
            {
                if (!sequences::readers::battle_wait_status(ports))
                {
                    // The two labels tell the reasons for a reload apart: the waiting status is
                    // over, or the screen has been quiet for too long.
                    label = "auto-siege-after-fight";
                    break;
                }
                const auto seen =
                    *locks::lock_named(ports.proxy_state->last_activity, proxy_state::slot::LAST_ACTIVITY);
                const auto version = battle_.page.battle_page_version.load();
                if (seen != activity || version != pages)
                {
                    activity = seen;
                    pages = version;
                    changed = rt::Clock::now();
                }
                else if (
                    rt::Clock::now() - changed >= sequences::waits::scaled(ports, QUIET_FIGHT) &&
                    plugins::battle::page_slot::battle_in_progress(battle_.page, *ports.proxy_state))
                {
                    common::log::info(
                        SIEGE_LOG_TARGET,
                        "auto-siege: no page for {} s on the fight's waiting screen — reloading",
                        QUIET_FIGHT.count());
                    label = "auto-siege-fight-poll";
                    break;
                }
                sequences::waits::wait_reason_detail(run_);
                const rt::Instant tick = rt::Clock::now() + sequences::waits::scaled(ports, std::chrono::seconds(1));
                if (sequences::waits::sleep_until_watched(run_, tick) == sequences::waits::WaitAnswer::Stopped)
                {
                    return sequences::outcome::Stopped{};
                }
            }
            auto got = sequences::waits::fetch_page_watched(run_, "main.php", label, false);
            if (auto* ended = std::get_if<StepOutcome>(&got))
            {
                // Passes on the outcome the fetch ended with, as it is.
                return std::move(*ended);
            }
            const auto& page = std::get<proxy::self_fetch::FetchOutcome>(got).page;
            common::log::debug(
                SIEGE_LOG_TARGET,
                "auto-siege: tower reloaded after the fight — landed {}",
                aq::util::page_kind_label(page, "nothing"));
            if (page && page->variant == PageKind::Variant::Battle)
            {
                common::log::info(
                    SIEGE_LOG_TARGET,
                    "auto-siege: the reload after the fight landed on a battle — waiting again");
                continue;
            }
            sequences::waits::wait_reason_detail(run_);
            // Also reached when the reload brought no page: the end of the waiting status is taken
            // as the end of the fight.
            return sequences::outcome::Done{};
        }
    }

    sequences::waits::RunContext& run_;
    const plugins::battle::BattleRecord& battle_;
    const action_queue::request_estimate::RequestEstimate& estimate_;
    AutoSiegeRequest request_;
    std::string_view name_;
    BidState state_;
    // Seconds after midnight. run() must set it before either the watch or the probe is called.
    std::uint32_t slot_start_s_ = 0;
    // Shared by both draws and not cleared between them; empty means that no probe has seen a
    // filled board so far.
    std::optional<bids::BidBoard> last_board_;
};

} // namespace

// The latest slot at or before `now_s`, looking back over midnight. With slots at 12:00 and 20:00
// and a time of 01:00 the gaps are 46800 and 18000 s, so yesterday's 20:00 wins. An empty list
// gives 0.
std::uint32_t slot_start_of(std::span<const TimeOfDay> times, std::uint32_t now_s)
{
    now_s %= DAY_S;
    std::uint32_t best = 0;
    std::uint32_t best_gap = std::numeric_limits<std::uint32_t>::max();
    for (const auto& time : times)
    {
        const std::uint32_t slot = std::uint32_t{time.hour} * 3600 + std::uint32_t{time.minute} * 60;
        // The slot is reduced below a day first, which keeps the unsigned subtraction from
        // wrapping. Each gap is then under a day, so the first slot beats the initial maximum.
        const std::uint32_t gap = (now_s + DAY_S - slot % DAY_S) % DAY_S;
        if (gap < best_gap)
        {
            best_gap = gap;
            best = slot;
        }
    }
    return best;
}

// The distance to the draw at which to read next. The result is strictly below the previous
// distance, so the reads come closer to the draw and the ladder runs out.
std::optional<std::uint64_t> next_lead_ms(std::optional<std::uint64_t> last_to_draw_ms, bool watch_early)
{
    if (!last_to_draw_ms)
    {
        return watch_early ? EARLY_LEAD_MS : LATE_LEAD_MS;
    }
    const std::uint64_t p = *last_to_draw_ms;
    if (watch_early)
    {
        // Early watching at 270000 gives 240000. At 90000 or less no early rung is below, and the
        // search falls through to the late ladder, which gives 60000 for 90000.
        for (const std::uint64_t rung : EARLY_RUNGS_MS)
        {
            if (rung < p)
            {
                return rung;
            }
        }
    }
    for (const std::uint64_t rung : LATE_RUNGS_MS)
    {
        if (p > rung)
        {
            return rung;
        }
    }
    // After a read at 5000 the next is at 3000, and after one at 3000 or nearer there is none.
    if (p > LAST_RUNG_MS)
    {
        return LAST_RUNG_MS;
    }
    return std::nullopt;
}

// The cap is the whole limit, not the remainder, because it travels together with the bid already
// paid. The place is held to MAX_ADVANCE.
kinds::BidRule bid_rule(std::uint64_t budget_nv, std::uint64_t paid_nv, std::uint32_t advance)
{
    return kinds::BidRule{.cap = budget_nv, .bid = paid_nv, .place = std::min(advance, MAX_ADVANCE)};
}

// Translates the executor's outcome into the terms judge_bid works with. `paid_nv` has to be the
// amount from before the burst, since it decides whether the bid was a first one or a raise.
BidReply read_bid_reply(const kinds::SiegeBidReply& reply, std::uint64_t paid_nv, std::uint32_t advance)
{
    return std::visit(
        [&]<class R>(const R& r) -> BidReply {
            if constexpr (std::is_same_v<R, kinds::SiegeBidVerdict>)
            {
                return bid::NotBidding{.plan = r.verdict, .board = r.board};
            }
            else if constexpr (std::is_same_v<R, kinds::SiegeBidFinished>)
            {
                bid::Move move = bid::Move::PaidRows;
                if (paid_nv == 0)
                {
                    move = advance != 0 ? bid::Move::Advance : bid::Move::PaidRows;
                }
                else
                {
                    move = advance != 0 ? bid::Move::TopUp : bid::Move::PushedOut;
                }
                // Without a rank the bid counts as outside the first rows, and the number of rows
                // above is left at 0.
                const bool ranked = r.standing.code == bids::BidStanding::Code::Ranked;
                // When the reply does not name our bid it is worked out from the clicks: with
                // clicks of 1000, a paid 2000 and three clicks give 5000.
                return bid::Placed{
                    .move = move,
                    .bid = r.my_bid.value_or(paid_nv + nv_of_clicks(r.clicks)),
                    .defenders = r.total,
                    .above = ranked ? r.standing.count.value_or(0) : 0,
                    .in_first_rows = ranked,
                    .clicks = r.clicks};
            }
            else if constexpr (std::is_same_v<R, kinds::SiegeBidOutOfTime>)
            {
                return bid::OutOfTime{.amount = r.price, .clicks = r.clicks};
            }
            else if constexpr (std::is_same_v<R, kinds::SiegeBidBurstEnded>)
            {
                return bid::Unconfirmed{.text = r.text, .clicks = r.clicks};
            }
            else
            {
                // The remaining alternative, SiegeBidFailed, is the one that lets the watch try
                // again.
                return bid::ReadFailed{.text = r.text};
            }
        },
        reply);
}

// Text for the log alone. Several words differ from the enumerators, so a FreePlace plan has to be
// searched for as "NoDraw" and Holding as "OnBoard".
std::string plan_debug(const bids::BidDecision& plan)
{
    switch (plan.code)
    {
        case Code::Bid:
            return "Bid";
        case Code::FreePlace:
            return "NoDraw";
        case Code::NoBudget:
            return "OverBudget";
        case Code::TooExpensive:
            return fmt::format("BoardFull {{ price: {} }}", plan.value.value_or(0));
        case Code::Holding:
            return "OnBoard";
        case Code::Outbid:
            return fmt::format("Capped {{ above: {} }}", plan.value.value_or(0));
    }
    return "?";
}

// Counts other players' rows with strictly more money than ours, where ours is the larger of the
// paid amount and our row. With 2000 paid, an own row of 3000 and others at 2500, 3000 and 4000,
// the result is 1.
std::uint32_t rows_above(const bids::BidBoard& board, std::uint64_t paid_nv)
{
    const auto own =
        std::ranges::find_if(board.requests, &ruzad_ived::plugins::auto_siege::page::siege::FortRequest::has_player);
    const std::uint64_t floor = own == board.requests.end() ? paid_nv : std::max(paid_nv, own->money);
    const auto count = std::ranges::count_if(
        board.requests,
        [&](const ruzad_ived::plugins::auto_siege::page::siege::FortRequest& row) {
            return !row.has_player && row.money > floor;
        });
    return static_cast<std::uint32_t>(count);
}

// Updates the state from one reply and says whether to keep watching. The amount paid can rise
// here but not fall, so a board that shows less does not undo a known bid.
BidVerdict judge_bid(const BidReply& reply, BidState& state)
{
    if (std::holds_alternative<bid::ReadFailed>(reply))
    {
        return BidVerdict{.line = std::nullopt, .go_on = true};
    }
    if (const auto* placed = std::get_if<bid::Placed>(&reply))
    {
        // Saved before the update, because the test below asks whether this burst raised the bid
        // at all.
        const std::uint64_t paid_before = state.paid_nv;
        state.paid_nv = std::max(state.paid_nv, placed->bid);
        if (placed->in_first_rows && placed->bid > paid_before)
        {
            if (state.budget_nv >= CLICK_NV + 1)
            {
                return BidVerdict{.line = placed_line(*placed), .go_on = true};
            }
            return end_bidding(state, placed_line(*placed));
        }
        const std::string where =
            placed->in_first_rows ? fmt::format("на доске {} NV", placed->bid) : std::string("в первых рядах её нет");
        // The clicks were made, but the bid is not in the first rows or is no higher than before.
        // Paying more without a visible effect is not continued.
        return end_bidding(
            state,
            fmt::format(
                "Авто-Осада: ставка {} ({}, доплачено {} NV) — дальше не повышаю",
                unseen_word(placed->move),
                where,
                nv_of_clicks(placed->clicks)));
    }
    if (const auto* late = std::get_if<bid::OutOfTime>(&reply))
    {
        // Nothing was paid, so still_bidding is left alone and the second draw may be tried. After
        // some clicks the bidding ends for both draws.
        if (late->clicks == 0)
        {
            return BidVerdict{
                .line =
                    fmt::format("Авто-Осада: до отбора не успеваю докликать до {} NV — ставку не делаю", late->amount),
                .go_on = false};
        }
        return end_bidding(
            state,
            fmt::format(
                "Авто-Осада: до отбора не успеваю докликать до {} NV — доплачено {} NV, дальше не повышаю",
                late->amount,
                nv_of_clicks(late->clicks)));
    }
    if (const auto* refused = std::get_if<bid::Unconfirmed>(&reply))
    {
        std::string line = "Авто-Осада: ставка не подтверждена — " + refused->text;
        if (refused->clicks != 0)
        {
            line += fmt::format("; до этого уже доплачено {} NV", nv_of_clicks(refused->clicks));
        }
        return end_bidding(state, std::move(line));
    }
    // The four other alternatives have returned by now. A new one added to BidReply would make
    // this get throw until it has a branch above.
    const auto& idle = std::get<bid::NotBidding>(reply);
    const auto own = std::ranges::find_if(
        idle.board.requests,
        &ruzad_ived::plugins::auto_siege::page::siege::FortRequest::has_player);
    if (own != idle.board.requests.end())
    {
        // Takes over a bid shown on the board that the state did not know of. It must happen
        // before judge_not_bidding, whose wording depends on whether anything was paid.
        state.paid_nv = std::max(state.paid_nv, own->money);
    }
    return judge_not_bidding(idle, state);
}

// Picks the most specific explanation the data supports. Our row on the last board comes first,
// then a paid bid that is gone from it, and without a board the bare statement remains.
std::string not_drawn_text(const std::optional<bids::BidBoard>& last_board, bool bidding, std::uint64_t paid_nv)
{
    const std::string base = "в бой не отобрали";
    if (!last_board)
    {
        return base;
    }
    const auto own = std::ranges::find_if(
        last_board->requests,
        &ruzad_ived::plugins::auto_siege::page::siege::FortRequest::has_player);
    if (own != last_board->requests.end())
    {
        return fmt::format("{}, хотя ставка {} NV была в первых рядах", base, own->money);
    }
    if (bidding && paid_nv != 0)
    {
        return fmt::format("{} — ставку {} NV вытеснили из первых рядов", base, paid_nv);
    }
    return base;
}

// The object lives for this one call, which returns when the siege has ended or been stopped.
StepOutcome run_auto_siege(
    sequences::waits::RunContext& run,
    const AutoSiegeRequest& request,
    const plugins::battle::BattleRecord& battle,
    const action_queue::request_estimate::RequestEstimate& estimate)
{
    return AutoSiege(run, request, battle, estimate).run();
}

} // namespace rozuz_ovezoz::plugins::auto_siege
