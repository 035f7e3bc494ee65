/*
 * Keeps the character on a chosen island spot: it walks there, tracks the timed access window, can
 * renew that window with a scroll shortly before it ends, and brings the character back from the
 * gate tile. The task loop at the end feeds commands and two timers into IslandMode. Handlers that
 * need action go through run_step(), which picks the spot due now, acts on the character's
 * position and stores the next wake time. Commands and timers finish in settle(), which brings the
 * claim, the published status and the schedule timer into line with state_. An empty state_ means
 * the mode is off.
 */
#include "rozuz_ovezoz/plugins/movement/island/island.hpp"

#include <algorithm>
#include <chrono>
#include <random>
#include <utility>

#include <fmt/format.h>

#include "common/log.hpp"
#include "rozuz_ovezoz/action_queue/executors/items_kinds.hpp"
#include "runtime/select.hpp"
#include "ruzad_ived/page/text.hpp"
#include "ruzad_ived/plugins/movement/islands.hpp"

namespace rozuz_ovezoz::plugins::movement::island
{

namespace
{

namespace islands = ruzad_ived::plugins::movement::islands;
namespace ms = ruzad_ived::plugins::movement::driver::state;
using channel::LOG_TARGET;
using ruzad_ived::plugins::movement::islands::IslandStopReason;
using std::chrono::seconds;

// The pace while something blocks a step; IDLE_LOOK is the pace when there is nothing to do but
// watch.
constexpr seconds SOON{15};
constexpr seconds IDLE_LOOK{300};
// Length of a retryable park at the gate, after which the attempt counters start again from zero.
constexpr seconds GATE_PARK{600};
constexpr seconds WALK_LOOK{60};
// The last 60 seconds of a window count as the grace phase, and the wake timer starts asking for
// pages from then on.
constexpr seconds GRACE{60};
// Early renewal starts at 120 seconds left. The same span is added to the old deadline when
// renewal is closed.
constexpr seconds RENEW_AHEAD{120};
// Upper limit for the schedule timer, so the server clock is looked at again within 15 minutes
// even when the next edge is hours away or the clock is unknown.
constexpr seconds EDGE_CAP{900};
constexpr std::uint8_t ENGAGE_LIMIT = 10;
// A reading of 240 seconds or less after a scroll means the old window is still running: renewal
// starts at 120 seconds left, so an unchanged window cannot read higher.
constexpr std::uint32_t SHORT_WINDOW = 240;

std::string trimmed(std::string_view text)
{
    return std::string(ruzad_ived::page::text::trim(text));
}

std::string spot_text(std::string_view tile)
{
    const auto* spot = islands::island_by_tile(tile);
    return spot ? islands::spot_label(*spot) : std::string(tile);
}

// The window seconds a successful early renewal is assumed to give.
std::uint32_t assumed_window(std::uint8_t island)
{
    // For an island not listed here the result is 0, which puts the deadline at the present moment
    // unless the scan that follows supplies a real figure.
    switch (island)
    {
        case 6:
            return 28800;
        case 7:
            return 14400;
        default:
            return 0;
    }
}

// Never before the clock's epoch.
rt::Instant saturating_sub(rt::Instant at, seconds by)
{
    return at.time_since_epoch() < by ? rt::Instant{} : at - by;
}

// Whether second `t` of the day lies in [from, to), around midnight when from > to.
bool in_window(std::uint32_t t, std::uint32_t from, std::uint32_t to)
{
    // With from 82800 and to 3600, second 1800 is inside and 43200 is outside. Equal ends take the
    // second branch and cover the whole day.
    return from < to ? from <= t && t < to : t >= from || t < to;
}

std::string wait_text(const GateWait& wait, rt::Instant now)
{
    if (const auto* retry = std::get_if<Retryable>(&wait))
    {
        const auto ahead = std::chrono::duration_cast<seconds>(retry->at - now).count();
        return fmt::format("Retryable(+{}s)", std::max<std::int64_t>(ahead, 0));
    }
    return "Inert";
}

} // namespace

std::string_view island_phase_name(IslandPhase phase)
{
    switch (phase)
    {
        case IslandPhase::Farming:
            return "farming";
        case IslandPhase::Grace:
            return "grace";
        case IslandPhase::Returning:
            return "returning";
        case IslandPhase::Away:
            return "away";
        case IslandPhase::Stuck:
            return "stuck";
        case IslandPhase::Waiting:
            return "waiting";
    }
    // Catches a value the switch does not name, which is possible because phases are also stored
    // as plain bytes and cast back.
    return "waiting";
}

IslandMode::IslandMode(IslandPorts ports)
    : ports_(std::move(ports))
{}

void IslandMode::on_command(channel::IslandCommand command)
{
    std::visit(
        [this](auto& c) {
            using C = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<C, channel::Configure>)
            {
                configure(c.config);
            }
            else if constexpr (std::is_same_v<C, channel::PositionChanged>)
            {
                run_step();
            }
            else if constexpr (std::is_same_v<C, channel::Wake>)
            {
                // A wake counts only if the last step marked itself as waiting; otherwise it is
                // dropped and the timer keeps its pace.
                if (state_ && state_->wake_pending)
                {
                    run_step();
                }
            }
            else
            {
                planar_outcome(c);
            }
        },
        command);
    // Runs after every command, since the command may have armed, replaced or dropped the state.
    settle();
}

void IslandMode::on_wake_timer()
{
    // The timer has fired, so its time is cleared first; run_step() below stores the next one.
    wake_at_.reset();
    bool nudge_blocked = false;
    if (state_)
    {
        const rt::Instant now = ports_.now();
        // A missing deadline counts as near the end, because there is then no known time left to
        // wait for.
        const bool near_end = !state_->deadline || now >= saturating_sub(*state_->deadline, GRACE);
        const auto tile = ports_.player_tile();
        if (near_end && tile && islands::same_area(*tile, state_->spot))
        {
            if (ports_.character_idle() && !ports_.map_cooldown() && ports_.page_ok() && ports_.movement_settled())
            {
                if (ports_.on_info_page())
                {
                    ports_.return_to_map("island-nudge");
                }
                else
                {
                    ports_.fetch_main_page("island-nudge");
                }
            }
            else
            {
                nudge_blocked = true;
            }
        }
    }
    run_step();
    if (nudge_blocked)
    {
        // The step may have chosen a much later wake, such as 300 seconds, so a page request that
        // could not be made pulls it forward to 15 seconds, or sets it if the step chose none.
        const rt::Instant soon = ports_.now() + SOON;
        wake_at_ = wake_at_ ? std::min(*wake_at_, soon) : soon;
    }
    settle();
}

void IslandMode::on_edge_timer()
{
    edge_at_.reset();
    if (!ports_.server_second())
    {
        // Anchoring is tried only while the clock is unknown. A failure is just logged:
        // apply_schedule() can work without a clock, and settle() sets a new edge time for another
        // try.
        if (auto anchored = ports_.anchor_server_clock(); !anchored)
        {
            common::log::debug(LOG_TARGET, "island mode: no server clock at the edge: {}", anchored.error());
        }
    }
    // A step is needed only when the spot has changed; otherwise the wake timer goes on as it was.
    if (apply_schedule())
    {
        run_step();
    }
    settle();
}

void IslandMode::release()
{
    // Gives up the claim but leaves state_ alone; it is meant for the end of the task, after which
    // no step runs.
    ports_.set_claim(false, state_ ? state_->island : 0);
}

void IslandMode::configure(const ruzad_ived::plugins::movement::settings::island::IslandConfig& config)
{
    const std::string target = trimmed(config.target);
    if (!config.enabled || target.empty())
    {
        // Dropping the state is enough here, as settle() then releases the claim, withdraws the
        // status and clears both timers.
        if (state_)
        {
            common::log::info(LOG_TARGET, "island mode: deactivated");
            state_.reset();
        }
        return;
    }
    const auto* spot = islands::island_by_tile(target);
    if (spot == nullptr)
    {
        common::log::warn(LOG_TARGET, "island mode: target {} is not a known island spot — ignoring", target);
        // An unknown target switches the mode off, even if it was armed for a valid spot before.
        state_.reset();
        return;
    }
    // On the same island the window, the renewal state and the gate counters are kept. A new tile
    // there reaches s.spot through apply_schedule(), so the config has to be stored before that
    // call.
    if (state_ && state_->island == spot->island)
    {
        const bool renew_changed = state_->config.renew_early != config.renew_early;
        if (renew_changed)
        {
            common::log::info(LOG_TARGET, "island mode: early renewal {}", config.renew_early ? "on" : "off");
        }
        state_->config = config;
        const bool spot_changed = apply_schedule();
        if (renew_changed || spot_changed)
        {
            run_step();
        }
        return;
    }
    common::log::info(LOG_TARGET, "island mode: armed for {}", islands::spot_label(*spot));
    // Another island gets a wholly new state, so no deadline or counter from the former one
    // survives. The spot starts as the main target, and run_step() may swap it for the scheduled
    // one.
    state_ = IslandState{.config = config, .spot = target, .walk_pending = true, .island = spot->island};
    ports_.set_claim(true, spot->island);
    // The window is read at once only if the character already stands in the target's area;
    // elsewhere that waits for step_on_island().
    if (const auto tile = ports_.player_tile(); tile && islands::same_area(*tile, target))
    {
        const auto got = scan_allowance();
        if (const auto* read = std::get_if<action_queue::executors::items_kinds::Allowances>(&got))
        {
            read_window(*read);
        }
    }
    run_step();
}

void IslandMode::planar_outcome(const channel::PlanarOutcome& outcome)
{
    // An outcome for another island can arrive after the target has changed, and it must not touch
    // the present window.
    if (!state_ || state_->island != outcome.island)
    {
        return;
    }
    IslandState& s = *state_;
    s.window_known = true;
    // A refusal is also an answer: the window is then known and there is no deadline, which
    // differs from a window not yet read.
    s.deadline = outcome.landed ? std::optional(ports_.now() + seconds(outcome.window_secs)) : std::nullopt;
    if (outcome.landed)
    {
        clear_gate_bookkeeping();
        common::log::info(
            LOG_TARGET,
            "island mode: jumped onto island {}, window {}s",
            outcome.island,
            outcome.window_secs);
    }
    else
    {
        // The first refusal asks for a scroll. If a scroll was already used during this stay and
        // the gate still refuses, no second one is spent and the mode parks with no retry time.
        s.scroll_needed = !s.scroll_used_at_gate;
        common::log::info(LOG_TARGET, "island mode: gate refused island {} — scroll needed", outcome.island);
        if (s.scroll_used_at_gate)
        {
            (void)park_at_gate(
                Inert{},
                IslandStopReason{.kind = IslandStopReason::Kind::ScrollUsedStillClosed, .scroll = scroll_name()});
        }
    }
    run_step();
}

void IslandMode::run_step()
{
    (void)apply_schedule();
    // Overwrites the previous wake time; an empty result means no timer, and only a command can
    // bring the next step.
    wake_at_ = step();
}

void IslandMode::settle()
{
    ports_.set_claim(state_.has_value(), state_ ? state_->island : 0);
    // The status is withdrawn once, and only if one was published before.
    if (!state_ && status_shown_)
    {
        status_shown_ = false;
        ports_.publish(std::nullopt);
    }
    if (!state_)
    {
        edge_at_.reset();
        wake_at_.reset();
        return;
    }
    const auto scheduled = islands::scheduled_island_spot(state_->config.schedule, trimmed(state_->config.target));
    if (!scheduled)
    {
        edge_at_.reset();
        return;
    }
    const rt::Instant now = ports_.now();
    rt::Instant candidate = now + EDGE_CAP;
    if (const auto t = ports_.server_second())
    {
        // Inside the second spot's hours the next edge is their end, outside them it is their
        // start. At second 82000 with a start of 3600 the edge lies 3600 + 86400 - 82000 = 8000
        // seconds ahead, which the cap cuts to 900.
        const std::uint32_t edge = in_window(*t, scheduled->from, scheduled->to) ? scheduled->to : scheduled->from;
        const std::uint32_t ahead = edge > *t ? edge - *t : edge + 86400 - *t;
        candidate = now + std::min(seconds(ahead), EDGE_CAP);
    }
    // A running timer is replaced only if it has passed or the new time is earlier. Otherwise
    // frequent commands would keep pushing the capped time ahead and it might never fire.
    if (!edge_at_ || *edge_at_ <= now || candidate < *edge_at_)
    {
        edge_at_ = candidate;
    }
}

bool IslandMode::apply_schedule()
{
    if (!state_)
    {
        return false;
    }
    IslandState& s = *state_;
    const std::string main = trimmed(s.config.target);
    if (main.empty())
    {
        return false;
    }
    const auto scheduled = islands::scheduled_island_spot(s.config.schedule, main);
    std::string desired = main;
    if (const auto t = ports_.server_second())
    {
        if (scheduled && in_window(*t, scheduled->from, scheduled->to))
        {
            desired = std::string(scheduled->tile);
        }
    }
    else if (scheduled && s.spot == scheduled->tile)
    {
        // With no server clock, a character on the second spot stays there; losing the clock alone
        // does not send it back to the main one.
        desired = s.spot;
    }
    if (desired == s.spot)
    {
        return false;
    }
    s.spot = desired;
    s.walk_pending = true;
    // The published status carries the target, so the stored phase is cleared to make the next
    // set_phase() publish even if the phase is the same.
    s.last_phase = NO_PHASE;
    if (desired != main)
    {
        common::log::info(
            LOG_TARGET,
            "island mode: second spot {} until {}",
            spot_text(desired),
            trimmed(s.config.schedule.to));
    }
    else
    {
        common::log::info(LOG_TARGET, "island mode: back to the main spot {}", spot_text(desired));
    }
    return true;
}

std::optional<rt::Instant> IslandMode::step()
{
    if (!state_)
    {
        return std::nullopt;
    }
    // Cleared at the start, so it ends up set only if this step finds something to wait for.
    state_->wake_pending = false;
    const auto tile = ports_.player_tile();
    if (!tile)
    {
        set_phase(IslandPhase::Waiting);
        state_->wake_pending = true;
        return ports_.now() + SOON;
    }
    if (islands::same_area(*tile, state_->spot))
    {
        clear_gate_bookkeeping();
        return step_on_island(*tile);
    }
    if (*tile == PLANAR_GATE_TILE)
    {
        return step_at_gate();
    }
    // Leaving the gate ends the stay, so the next visit starts with new counters and may post its
    // notice again. Away from both places the mode sends no walk and only keeps looking.
    clear_gate_bookkeeping();
    set_phase(IslandPhase::Away);
    return ports_.now() + IDLE_LOOK;
}

std::optional<rt::Instant> IslandMode::step_on_island(const std::string& tile)
{
    IslandState& s = *state_;
    bool blocked = false;
    // The window is read only while unknown. If the scan yields no allowances it stays unknown,
    // and a later step tries again.
    if (!s.window_known)
    {
        if (ports_.page_ok() && !ports_.map_cooldown() && !ports_.movement_busy())
        {
            const auto got = scan_allowance();
            if (const auto* read = std::get_if<action_queue::executors::items_kinds::Allowances>(&got))
            {
                read_window(*read);
            }
        }
        else
        {
            s.wake_pending = true;
        }
    }
    if (s.spot == tile)
    {
        s.walk_pending = false;
    }
    else if (s.walk_pending)
    {
        if (ports_.page_ok() && ports_.movement_settled())
        {
            // A send fails only when the driver is gone: a retry would fail too.
            dispatch_walk();
            // One walk is sent per change of spot, so a character that later moves about within
            // the area is not pulled back to the exact tile.
            s.walk_pending = false;
        }
        else
        {
            blocked = true;
        }
    }
    // Renewal reopens by itself once a new window's deadline lies beyond the closing time.
    const auto renewal_open = [&] {
        return s.config.renew_early && s.deadline && (!s.renewal_closed_until || *s.renewal_closed_until < *s.deadline);
    };
    if (renewal_open() && renew_early(s.deadline))
    {
        blocked = true;
    }
    // Read again here, because the scans and the scroll use above may have taken time and moved
    // the deadline.
    const rt::Instant now = ports_.now();
    if (s.window_known)
    {
        set_phase(!s.deadline || now >= saturating_sub(*s.deadline, GRACE) ? IslandPhase::Grace : IslandPhase::Farming);
    }
    else
    {
        set_phase(IslandPhase::Waiting);
    }
    // A window read that had to wait leaves only the wake pending: the next
    // map page runs the step, the timer keeps its usual pace.
    if (blocked)
    {
        s.wake_pending = true;
        return now + SOON;
    }
    // With 1000 seconds left the next look comes after 940, at the start of the grace phase. If
    // renewal is open, the line below brings it forward to 880, when renewal starts.
    rt::Instant next = !s.deadline || *s.deadline - now <= GRACE ? now + IDLE_LOOK : *s.deadline - GRACE;
    if (renewal_open())
    {
        next = std::min(next, saturating_sub(*s.deadline, RENEW_AHEAD));
    }
    return next;
}

bool IslandMode::renew_early(std::optional<rt::Instant> deadline_at_start)
{
    // Returns true if the caller should come back soon and false if there is nothing more to do
    // for now. The deadline must be set, which renewal_open() ensures. The old deadline is passed
    // by value because the code below may overwrite s.deadline before close_renewal() needs it.
    IslandState& s = *state_;
    const rt::Instant now = ports_.now();
    const auto left = std::chrono::duration_cast<seconds>(*s.deadline - now).count();
    const std::int64_t r = std::max<std::int64_t>(left, 0);
    if (r > RENEW_AHEAD.count())
    {
        return false;
    }
    // With 10 seconds or less left no scroll is tried any more. The notice goes out only if an
    // earlier step had already entered the renewal period.
    if (r <= 10)
    {
        const bool was_started = s.renewal_started;
        close_renewal(deadline_at_start);
        if (was_started)
        {
            common::log::info(
                LOG_TARGET,
                "island mode: early renewal missed the cutoff — the gate takeover will return");
            ports_.post_notice(
                "Не успели продлить доступ заранее — вернём на точку после выброса к Планарным Вратам.",
                0);
        }
        return false;
    }
    // Set before the checks below, so a renewal that stays blocked until the cutoff still counts
    // as missed.
    s.renewal_started = true;
    if (!(ports_.character_idle() && !ports_.map_cooldown() && ports_.page_ok() && ports_.movement_settled()))
    {
        return true;
    }
    // A use reported as failed may have worked all the same, so the window is scanned before
    // another scroll is spent. Two short readings, at least 5 seconds apart, are needed before the
    // next try.
    if (s.renewal_failed)
    {
        if (s.renewal_recheck_at && *s.renewal_recheck_at > now)
        {
            return true;
        }
        switch (check_failed_renewal())
        {
            case 0:
                return false;
            case 1:
                if (s.renewal_failures >= 3)
                {
                    give_up_renewal(deadline_at_start);
                    return false;
                }
                if (!s.renewal_recheck_at)
                {
                    s.renewal_recheck_at = now + seconds(5);
                    return true;
                }
                s.renewal_recheck_at.reset();
                s.renewal_failed = false;
                break;
            default:
                return true;
        }
    }
    const auto used = ports_.use_scroll(s.island);
    if (std::holds_alternative<action_queue::executors::items_kinds::ScrollApplied>(used))
    {
        const std::uint32_t assumed = assumed_window(s.island);
        const std::uint8_t phase = s.last_phase;
        // The assumed window is stored first, so it stays in force if the scan that follows cannot
        // read one.
        window_renewed(assumed);
        const auto window = first_window(scan_allowance());
        if (window && *window <= SHORT_WINDOW)
        {
            common::log::warn(LOG_TARGET, "island mode: renewal scroll used, window did not reset");
            s.deadline = ports_.now() + seconds(*window);
            // Closes against the old deadline. The unchanged window ends at about that time, so it
            // cannot reopen renewal and use up another scroll.
            close_renewal(deadline_at_start);
            const IslandStopReason reason{.kind = IslandStopReason::Kind::RenewalNotApplied, .scroll = scroll_name()};
            ports_.post_notice(ruzad_ived::plugins::movement::islands::island_stop_text(reason), 1);
            ports_.notify(reason);
        }
        else if (window)
        {
            common::log::info(LOG_TARGET, "island mode: renewed early, window {}s", *window);
            s.deadline = ports_.now() + seconds(*window);
        }
        else
        {
            common::log::info(LOG_TARGET, "island mode: renewed early, window unconfirmed — assuming {}s", assumed);
        }
        // Clearing the phase and setting it again forces a publish, since the remaining time has
        // changed while the phase may not have.
        s.last_phase = NO_PHASE;
        if (phase != NO_PHASE)
        {
            set_phase(static_cast<IslandPhase>(phase));
        }
        return false;
    }
    if (std::holds_alternative<action_queue::executors::items_kinds::ScrollNotCarried>(used))
    {
        // Without a scroll a retry is pointless, so renewal is closed for the rest of this window.
        close_renewal(deadline_at_start);
        ports_.post_notice(
            fmt::format(
                "Нет свитка «{}» — продлить доступ заранее нельзя. Пополните запас до конца окна.",
                scroll_name()),
            1);
        return false;
    }
    common::log::warn(
        LOG_TARGET,
        "island mode: renewal scroll use failed: {}",
        std::get<action_queue::executors::items_kinds::ScrollFailed>(used).text);
    s.renewal_failures = static_cast<std::uint8_t>(std::min(s.renewal_failures + 1, 255));
    s.renewal_failed = true;
    s.renewal_recheck_at.reset();
    // The third failure is checked at once. A short window ends the attempts, an unreadable one
    // keeps the caller coming back, and a long one means the scroll worked.
    if (s.renewal_failures > 2)
    {
        switch (check_failed_renewal())
        {
            case 1:
                give_up_renewal(deadline_at_start);
                return false;
            case 2:
                return true;
            default:
                return false;
        }
    }
    return true;
}

// Returns 0 if the scan shows a long window, which is then already stored and published, 1 if the
// window is still short, and 2 if no window for this island could be read.
int IslandMode::check_failed_renewal()
{
    const auto window = first_window(scan_allowance());
    if (!window)
    {
        return 2;
    }
    if (*window <= SHORT_WINDOW)
    {
        return 1;
    }
    common::log::info(LOG_TARGET, "island mode: the failed renewal went through after all");
    window_renewed(*window);
    republish();
    return 0;
}

void IslandMode::window_renewed(std::uint32_t window_secs)
{
    // Counts the window from this moment, whether the figure was scanned or assumed.
    IslandState& s = *state_;
    s.window_known = true;
    s.deadline = ports_.now() + seconds(window_secs);
    s.renewal_started = false;
    s.renewal_failures = 0;
    s.renewal_recheck_at.reset();
    post_scroll_used();
}

void IslandMode::post_scroll_used()
{
    ports_.post_notice(
        fmt::format("Использован свиток «{}» — доступ на «{}» открыт.", scroll_name(), island_name()),
        0);
}

void IslandMode::close_renewal(std::optional<rt::Instant> deadline_at_start)
{
    IslandState& s = *state_;
    // The added 120 seconds absorb small differences between readings. A deadline at 1000 closes
    // renewal until 1120, so the same window read again as 1003 stays closed, while a new one
    // ending at 15400 opens it.
    s.renewal_closed_until = deadline_at_start ? std::optional(*deadline_at_start + RENEW_AHEAD) : std::nullopt;
    s.renewal_started = false;
    s.renewal_failures = 0;
    s.renewal_recheck_at.reset();
}

void IslandMode::give_up_renewal(std::optional<rt::Instant> deadline_at_start)
{
    common::log::warn(LOG_TARGET, "island mode: renewal kept failing — the gate takeover will return");
    close_renewal(deadline_at_start);
    ports_.post_notice("Не успели продлить доступ заранее — вернём на точку после выброса к Планарным Вратам.", 0);
}

std::optional<rt::Instant> IslandMode::step_at_gate()
{
    IslandState& s = *state_;
    const rt::Instant now = ports_.now();
    // An inert park sets no timer. It ends when the character leaves the gate, reaches the island,
    // or the mode is armed for another island.
    if (s.gate_wait && std::holds_alternative<Inert>(*s.gate_wait))
    {
        set_phase(IslandPhase::Stuck);
        return std::nullopt;
    }
    if (s.gate_wait)
    {
        const rt::Instant at = std::get<Retryable>(*s.gate_wait).at;
        if (at > now)
        {
            set_phase(IslandPhase::Stuck);
            return at;
        }
        // The wait is over and the counters start again, but s.parked stays set, so parking again
        // during the same stay posts no second notice.
        s.gate_wait.reset();
        s.gate_scroll_failures = 0;
        s.engage_attempts = 0;
    }
    set_phase(IslandPhase::Returning);
    if (!ports_.character_idle() || ports_.map_cooldown())
    {
        // Marks the step as waiting, so a wake command can bring it back before the 15 seconds are
        // up.
        s.wake_pending = true;
        return now + SOON;
    }
    if (s.scroll_needed)
    {
        if (!(ports_.page_ok() && !ports_.map_cooldown() && !ports_.movement_busy()))
        {
            set_phase(IslandPhase::Waiting);
            s.wake_pending = true;
            return now + SOON;
        }
        ports_.fetch_main_page("island-scroll");
        const auto used = ports_.use_scroll(s.island);
        if (std::holds_alternative<action_queue::executors::items_kinds::ScrollNotCarried>(used))
        {
            return park_at_gate(
                Retryable{ports_.now() + GATE_PARK},
                IslandStopReason{.kind = IslandStopReason::Kind::NoScroll, .scroll = scroll_name()});
        }
        if (const auto* failed = std::get_if<action_queue::executors::items_kinds::ScrollFailed>(&used))
        {
            common::log::warn(LOG_TARGET, "island mode: scroll use failed: {}", failed->text);
            // The next step goes on to the walk instead of trying the scroll again; another
            // refusal at the gate sets the flag once more. The first two failures retry like this,
            // the third parks.
            s.scroll_needed = false;
            s.gate_scroll_failures = static_cast<std::uint8_t>(std::min(s.gate_scroll_failures + 1, 255));
            if (s.gate_scroll_failures <= 2)
            {
                return ports_.now() + SOON;
            }
            return park_at_gate(
                Retryable{ports_.now() + GATE_PARK},
                IslandStopReason{.kind = IslandStopReason::Kind::ScrollUseFailed, .scroll = scroll_name()});
        }
        s.scroll_needed = false;
        // Remembered for this stay, so that planar_outcome() can tell a refusal after a scroll
        // from a first one.
        s.scroll_used_at_gate = true;
        s.gate_scroll_failures = 0;
        post_scroll_used();
    }
    // A walk is still under way, so no second one is sent over it.
    if (!ports_.movement_settled())
    {
        return ports_.now() + WALK_LOOK;
    }
    if (!ports_.page_ok())
    {
        s.wake_pending = true;
        return ports_.now() + SOON;
    }
    if (s.engage_attempts >= ENGAGE_LIMIT)
    {
        common::log::warn(LOG_TARGET, "island mode: route from the gate never arrived — parking");
        return park_at_gate(
            Retryable{ports_.now() + GATE_PARK},
            IslandStopReason{.kind = IslandStopReason::Kind::CannotReachPoint});
    }
    ports_.fetch_main_page("island-engage");
    // Counted before the page is checked, so loads that end off the map also use up the limit of
    // 10.
    ++s.engage_attempts;
    if (ports_.on_map_page())
    {
        dispatch_walk();
        // The walk just sent already leads to the spot, so step_on_island() need not send it again
        // on arrival.
        s.walk_pending = false;
        return ports_.now() + WALK_LOOK;
    }
    common::log::warn(LOG_TARGET, "island mode: takeover landed off the map — retrying");
    s.wake_pending = true;
    return ports_.now() + SOON;
}

std::optional<rt::Instant> IslandMode::park_at_gate(GateWait wait, const IslandStopReason& reason)
{
    if (!state_)
    {
        return std::nullopt;
    }
    IslandState& s = *state_;
    // The wait is replaced on every call, while the log line, notice and notification go out only
    // for the first park of a stay. The return value serves as the next wake time.
    s.gate_wait = wait;
    const bool was_parked = s.parked;
    s.parked = true;
    set_phase(IslandPhase::Stuck);
    if (!was_parked)
    {
        const std::string text = ruzad_ived::plugins::movement::islands::island_stop_text(reason);
        common::log::info(LOG_TARGET, "island mode: parked at the gate ({}) — {}", wait_text(wait, ports_.now()), text);
        ports_.post_notice(text, 1);
        ports_.notify(reason);
    }
    if (const auto* retry = std::get_if<Retryable>(&wait))
    {
        return retry->at;
    }
    return std::nullopt;
}

action_queue::executors::items_kinds::IslandAllowanceOutcome IslandMode::scan_allowance()
{
    // Adds logging around the port and returns the outcome unchanged; storing a window is left to
    // the caller.
    auto outcome = ports_.scan_allowance();
    if (const auto* read = std::get_if<action_queue::executors::items_kinds::Allowances>(&outcome))
    {
        common::log::debug(LOG_TARGET, "island mode: allowance scan → {} entry(ies)", read->entries.size());
    }
    else if (std::holds_alternative<action_queue::executors::items_kinds::NoMapContext>(outcome))
    {
        common::log::debug(
            LOG_TARGET,
            "island mode: allowance scan → no map context (no `inf` button on the cached map page)");
    }
    else
    {
        common::log::warn(
            LOG_TARGET,
            "island mode: allowance scan failed: {}",
            std::get<action_queue::executors::items_kinds::AllowanceFailed>(outcome).text);
    }
    return outcome;
}

std::optional<std::uint32_t> IslandMode::first_window(
    const action_queue::executors::items_kinds::IslandAllowanceOutcome& outcome) const
{
    const auto* read = std::get_if<action_queue::executors::items_kinds::Allowances>(&outcome);
    if (read == nullptr)
    {
        return std::nullopt;
    }
    // Takes the first entry for the armed island with time left. Entries with 0 seconds are
    // skipped, so a spent allowance reads the same as none.
    for (const auto& entry : read->entries)
    {
        if (entry.island == state_->island && entry.seconds > 0)
        {
            return entry.seconds;
        }
    }
    return std::nullopt;
}

void IslandMode::read_window(const action_queue::executors::items_kinds::Allowances& allowances)
{
    IslandState& s = *state_;
    // Marked as known even if no entry fits, which leaves no deadline and so leads to the grace
    // phase.
    s.window_known = true;
    const auto window = first_window(allowances);
    s.deadline = window ? std::optional(ports_.now() + seconds(*window)) : std::nullopt;
}

void IslandMode::dispatch_walk()
{
    // Aims at the spot now in force, which may be the scheduled one. A failed send is only logged,
    // and the callers treat the walk as sent.
    auto sent = ports_.send_walk(ms::event::ScheduledStart{
        .dest = ms::TravelTarget{.value = ms::TravelTarget::Tile{.id = state_->spot}},
        .label = spot_text(state_->spot),
        .origin = ms::WalkOrigin::Automation});
    if (!sent)
    {
        common::log::error(LOG_TARGET, "island mode: walk dispatch failed: {}", sent.error());
    }
}

void IslandMode::clear_gate_bookkeeping()
{
    IslandState& s = *state_;
    // These fields describe a single stay at the gate and have to be cleared together, or an old
    // refusal or park would affect the next stay.
    s.scroll_needed = false;
    s.scroll_used_at_gate = false;
    s.parked = false;
    s.gate_scroll_failures = 0;
    s.engage_attempts = 0;
    s.gate_wait.reset();
}

void IslandMode::set_phase(IslandPhase phase)
{
    // An unchanged phase publishes nothing, so the remaining seconds in a status are those at the
    // time of the phase change, not a running count.
    if (!state_ || state_->last_phase == static_cast<std::uint8_t>(phase))
    {
        return;
    }
    state_->last_phase = static_cast<std::uint8_t>(phase);
    status_shown_ = true;
    ports_.publish(channel::IslandStatus{
        .target = state_->spot,
        .remaining_sec = remaining_secs(),
        .phase = std::string(island_phase_name(phase)),
        .island = state_->island});
}

void IslandMode::republish()
{
    // Forgets the stored phase so that set_phase() does not take it for unchanged; with no phase
    // set yet there is nothing to publish.
    const std::uint8_t phase = state_->last_phase;
    state_->last_phase = NO_PHASE;
    if (phase != NO_PHASE)
    {
        set_phase(static_cast<IslandPhase>(phase));
    }
}

std::uint32_t IslandMode::remaining_secs() const
{
    if (!state_->deadline)
    {
        return 0;
    }
    const auto left = std::chrono::duration_cast<seconds>(*state_->deadline - ports_.now()).count();
    // A deadline already past gives 0 instead of wrapping round to a huge unsigned number.
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(left, 0, UINT32_MAX));
}

std::string IslandMode::scroll_name() const
{
    // Falls back to a general name if the island id is not in the table, so messages still have
    // something to show.
    const auto* island = islands::island_by_id(state_->island);
    return std::string(island ? island->scroll : islands::FALLBACK_SCROLL_NAME);
}

std::string IslandMode::island_name() const
{
    const auto* island = islands::island_by_id(state_->island);
    return std::string(island ? island->name : islands::FALLBACK_ISLAND_NAME);
}

void run_island_mode(IslandPorts ports, rt::Receiver<channel::IslandCommand> commands, rt::StopToken stop)
{
    IslandMode mode(std::move(ports));
    common::log::info(LOG_TARGET, "island mode task started");
    std::minstd_rand turn(std::random_device{}());
    while (!stop.stop_requested())
    {
        // Without a timer the loop waits an hour at most and then simply goes round again.
        const rt::Instant wake = mode.wake_at().value_or(rt::Clock::now() + std::chrono::hours(1));
        const rt::Instant edge = mode.edge_at().value_or(rt::Clock::now() + std::chrono::hours(1));
        // The timer polled first changes each turn, so neither starves the other.
        const bool edge_first = (turn() & 1U) != 0;
        rt::Select select;
        const std::size_t channel = select.add(commands.waitable());
        const rt::WaitOutcome outcome = select.wait_until(std::min(wake, edge), stop);
        if (outcome.kind == rt::WaitOutcome::Kind::Stopped)
        {
            break;
        }
        if (outcome.kind == rt::WaitOutcome::Kind::Deadline)
        {
            const rt::Instant now = rt::Clock::now();
            const bool wake_due = wake <= now && mode.wake_at();
            const bool edge_due = edge <= now && mode.edge_at();
            // If both are due, the random choice decides which handler runs. The other time is
            // read afresh on the next turn, as the handler may have changed it.
            if (edge_due && (edge_first || !wake_due))
            {
                mode.on_edge_timer();
            }
            else if (wake_due)
            {
                mode.on_wake_timer();
            }
            continue;
        }
        if (outcome.index == channel)
        {
            auto got = commands.try_recv();
            // Only a closed channel ends the task here. An empty one falls through and the loop
            // waits again.
            if (!got && got.error() == rt::TryRecvError::Closed)
            {
                mode.release();
                common::log::info(LOG_TARGET, "island mode task: channel closed, exiting");
                return;
            }
            if (got)
            {
                mode.on_command(std::move(*got));
            }
        }
    }
    // Reached when a stop is requested, so the claim is given up on this way out as well.
    mode.release();
}

} // namespace rozuz_ovezoz::plugins::movement::island
