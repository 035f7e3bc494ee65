// The battle driver's step: one event in, the phase it moves to applied,
// the state published, and the timers that wake it.

#include "rozuz_ovezoz/plugins/battle/driver.hpp"

#include <algorithm>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "common/log.hpp"
#include "rozuz_ovezoz/plugins/battle/driver_internal.hpp"
#include "rozuz_ovezoz/plugins/battle/settle.hpp"
#include "ruzad_ived/plugins/battle/page/opponents.hpp"
#include "ruzad_ived/plugins/battle/page/parser_ops.hpp"
#include "ruzad_ived/plugins/battle/scenario/scenario.hpp"

namespace rozuz_ovezoz::plugins::battle::driver
{

namespace
{

namespace bp = ruzad_ived::plugins::battle::page::parser;
namespace ph = vocab::phase;
namespace ev = vocab::event;
namespace sc = ruzad_ived::plugins::battle::scenario;
namespace cfg = sc::config;
namespace bj = battle_log::journal_events;
namespace nt = ruzad_ived::plugins::notifications::notice;
using SettleVariant = bp::SettleKind::Variant;
using detail::is;
using detail::settling;
using detail::waits_for_action;

constexpr std::string_view SETTLE_TARGET = settle::LOG_TARGET;

// The phases that follow the end of a fight. apply journals the finish on entering this group from
// outside it, so moving between these phases adds no second record.
bool end_group(const vocab::BattlePhase& p)
{
    return settling(p) || is<ph::HoldingEndBattle>(p) || is<ph::WaitingRegen>(p) || is<ph::WaitingFinishDelay>(p);
}

std::string_view fight_pause_log(vocab::FightPause pause)
{
    switch (pause)
    {
        case vocab::FightPause::Off:
            return "Off";
        case vocab::FightPause::Armed:
            return "Armed";
        case vocab::FightPause::Bound:
            return "Bound";
    }
    return "Off";
}

// Counts only the enabled sequence steps and magic picks. A switched-off group "A" for 3 to 7 with
// two enabled steps and one pick prints as "A[3-7 seq:2 magic:1]:off".
std::string group_summary(const cfg::BattleGroup& group)
{
    const auto steps = std::ranges::count_if(group.scenario.seq, [](const cfg::SeqStep& s) { return s.enabled; });
    const auto magic = std::ranges::count_if(group.scenario.magic, [](const cfg::MagicPick& m) { return m.on; });
    return fmt::format(
        "{}[{}-{} seq:{} magic:{}]{}",
        group.name,
        group.range.min,
        group.range.max,
        steps,
        magic,
        group.on ? "" : ":off");
}

// The phases for which apply asks for a Replay of the frame and not a Fresh load once an action is
// left.
bool frame_holds(const vocab::BattlePhase& p)
{
    return is<ph::Stopped>(p) || is<ph::PausedAfterFirstStep>(p) || is<ph::WaitingRegen>(p) ||
           is<ph::WaitingFinishDelay>(p) || is<ph::Butchering>(p) || is<ph::PausedCaptcha>(p) || is<ph::Halted>(p);
}

} // namespace

// ---- The driver --------------------------------------------------------------

BattleDriver::BattleDriver(DriverPorts ports)
    : ports_(std::move(ports))
    , groups_(cfg::read_battle_settings(nullptr).groups)
{
    common::log::info(LOG_TARGET, "battle driver started");
}

// Replaces the settings wholesale. It runs early in handle, before the page is read and the phase
// chosen, so the step that brings a new configuration already works by it.
void BattleDriver::take_config(const ev::Config& config)
{
    if (common::log::enabled(common::log::Level::Trace, LOG_TARGET))
    {
        std::vector<std::string> summaries;
        for (const auto& group : config.groups)
        {
            summaries.push_back(group_summary(group));
        }
        common::log::trace(
            LOG_TARGET,
            "battle: settings — autobattle={} groups=[{}]",
            config.auto_battle,
            fmt::join(summaries, ", "));
    }
    groups_ = config.groups;
    hp_wait_ = config.hp_wait;
    mp_wait_ = config.mp_wait;
    auto_battle_ = config.auto_battle;
    // With a fight already tracked, the groups that led to the current choice may have changed, so
    // a new routing is requested.
    if (fight_key_)
    {
        reroute_ = true;
    }
    if (active_group_)
    {
        // The active group is a copy, so it is refreshed by id from the new list. If that group is
        // gone or switched off, none stays active.
        const auto it =
            std::ranges::find_if(groups_, [&](const cfg::BattleGroup& g) { return g.on && g.id == active_group_->id; });
        active_group_ = it == groups_.end() ? std::nullopt : std::optional(*it);
    }
}

// Moves the fight pause between Off, Armed and Bound. Only Bound suspends the automation; an Armed
// pause still lets the driver act until it binds. The result, automation_active, is read by the
// later parts of the same step.
void BattleDriver::step_fight_pause(Step& step)
{
    const auto before = fight_pause_.kind;
    driver_pieces::PauseCause cause = driver_pieces::PauseCause::None;
    const BattlePage* page = step.page ? &*step.page : nullptr;
    if (!auto_battle_)
    {
        // Switching auto-battle off discards any pause and takes precedence over the event, so a
        // request to pause is ignored in that state. The cause stays None, hence no journal
        // record.
        fight_pause_ = driver_pieces::FightPauseState{};
    }
    else if (std::holds_alternative<ev::LeftBattlePage>(*step.event))
    {
        // Leaving the battle page lifts only a bound pause whose fight is over. An armed pause, or
        // one bound to a running fight, survives the visit elsewhere.
        if (fight_pause_.kind == vocab::FightPause::Bound && fight_pause_.fight_over)
        {
            fight_pause_ = driver_pieces::FightPauseState{};
            cause = driver_pieces::PauseCause::LiftedFightEnded;
        }
    }
    else if (const auto* set = std::get_if<ev::SetFightPause>(step.event))
    {
        if (set->on)
        {
            // Asking for a pause that is already armed or bound changes nothing. A new one is
            // checked against the current page at once, so it can go from Off to Bound within this
            // step.
            if (fight_pause_.kind == vocab::FightPause::Off)
            {
                fight_pause_.kind = vocab::FightPause::Armed;
                cause = driver_pieces::update_fight_pause(fight_pause_, page);
            }
        }
        else
        {
            // The cause depends on the old kind, so it is worked out before the reset below.
            // Cancelling a pause that was only armed never held the driver and journals no lift.
            cause = fight_pause_.kind == vocab::FightPause::Bound ? driver_pieces::PauseCause::LiftedResumed
                                                                  : driver_pieces::PauseCause::None;
            fight_pause_ = driver_pieces::FightPauseState{};
        }
    }
    else
    {
        cause = driver_pieces::update_fight_pause(fight_pause_, page);
    }
    if (fight_pause_.kind != before)
    {
        common::log::info(
            LOG_TARGET,
            "battle: fight pause {} → {} ({})",
            fight_pause_log(before),
            fight_pause_log(fight_pause_.kind),
            driver_pieces::pause_cause_log_form(cause));
    }
    if (cause == driver_pieces::PauseCause::Paused)
    {
        step.records.emplace_back(bj::FightPaused{});
    }
    else if (cause == driver_pieces::PauseCause::LiftedResumed || cause == driver_pieces::PauseCause::LiftedFightEnded)
    {
        step.records.emplace_back(bj::FightPauseLifted{
            .reason = cause == driver_pieces::PauseCause::LiftedResumed ? bj::PauseLiftReason::Resumed
                                                                        : bj::PauseLiftReason::FightEnded});
    }
    step.automation_active = auto_battle_ && fight_pause_.kind != vocab::FightPause::Bound;
}

// Carries out the move to the next phase: logs, frame advice, settling, notices and journal
// records. phase_ keeps the old value until near the end, so the code before that point compares
// old with next.
void BattleDriver::apply(Step& step, vocab::BattlePhase next)
{
    const vocab::BattlePhase old = phase_;
    // Compares only the alternative, not its contents. A pause whose remaining time went from
    // 120000 to 60000 ms is a different phase value but the same alternative, so its notice and
    // record are not repeated.
    const bool variant_changed = old.index() != next.index();
    if (old != next)
    {
        common::log::debug(
            LOG_TARGET,
            "battle driver: state {} -> {}",
            vocab::phase_log_form(old),
            vocab::phase_log_form(next));
    }
    const auto* page_settled = step.page ? std::get_if<bp::Settled>(&*step.page) : nullptr;
    // Entering Finalizing without a new page event, for the same fight whose recorded settlement
    // is already a finalize, means the earlier attempt is being repeated. This only decides the
    // log line.
    if (is<ph::Finalizing>(next) && !is<ph::Finalizing>(old) && !std::holds_alternative<ev::Page>(*step.event) &&
        step.page && settlement_.kind && settlement_.kind->variant == SettleVariant::finalize &&
        settlement_.fight_id == bp::fight_id(*step.page))
    {
        common::log::info(LOG_TARGET, "battle: finalize did not take (vcode rotated) — retrying act=5");
    }
    if (variant_changed)
    {
        if (const auto* stopped = std::get_if<ph::Stopped>(&next))
        {
            common::log::info(
                LOG_TARGET,
                "battle: stop condition holds the driver — no turn ({})",
                vocab::stop_reason_log_form(stopped->reason));
        }
        else if (const auto* paused = std::get_if<ph::PausedAfterFirstStep>(&next))
        {
            const auto source_log = vocab::pause_source_log_form(paused->source);
            std::optional<std::uint32_t> minutes;
            if (paused->eta_ms)
            {
                minutes = driver_pieces::whole_minutes(*paused->eta_ms);
                common::log::info(
                    LOG_TARGET,
                    "battle: {} pause holds the driver — resuming in ~{} min",
                    source_log,
                    *minutes);
            }
            else
            {
                common::log::info(LOG_TARGET, "battle: {} pause holds the driver until the fight ends", source_log);
            }
            if (ports_.notice)
            {
                ports_.notice(driver_pieces::pause_notice_text(paused->source, paused->eta_ms));
            }
            step.records.emplace_back(bj::FirstStepPause{.minutes = minutes, .source = paused->source});
        }
        else if (is<ph::HoldingEndBattle>(next))
        {
            common::log::info(LOG_TARGET, "battle: fight over — holding end screen (stop.never)");
        }
        else if (is<ph::PausedCaptcha>(next))
        {
            common::log::info(LOG_TARGET, "battle: captcha up — driver paused until it's solved");
        }
        else if (const auto* halted = std::get_if<ph::Halted>(&next))
        {
            common::log::warn(LOG_TARGET, "battle: turn composition failed — driver halted: {}", halted->reason);
        }
    }

    // The frame advice.
    const bool active = step.automation_active;
    // Posting a turn or giving up covers the frame regardless of the automation. Settling and
    // butchering cover it only while the automation is active.
    step.frame.cover = is<ph::Submitting>(next) || is<ph::SubmittingSingle>(next) || is<ph::Surrendering>(next) ||
                       (active && (settling(next) || is<ph::Butchering>(next)));
    // The old phase is judged by the automation flag of the previous step, since that flag decided
    // whether the frame was covered then. Butchering that ends in Idle counts as leaving an action
    // either way.
    const bool left_action = is<ph::Submitting>(old) || is<ph::SubmittingSingle>(old) || is<ph::Surrendering>(old) ||
                             (step.automation_was_active && (settling(old) || is<ph::Butchering>(old))) ||
                             (is<ph::Butchering>(old) && is<ph::Idle>(next));
    // A reload is asked for only once the driver is through: not while the frame stays covered,
    // nor when settling comes next. Submitting to AwaitingRound gives Fresh, Submitting to Stopped
    // gives Replay.
    if (left_action && !step.frame.cover && !settling(next))
    {
        const bool holds = frame_holds(next) || (is<ph::Idle>(next) && is<ph::Butchering>(old));
        step.frame.reload =
            holds ? events::frame_reload::FrameReloadKind::Replay : events::frame_reload::FrameReloadKind::Fresh;
    }
    const bool settled_now = settling(old) && is<ph::Idle>(next);
    if (settled_now)
    {
        settle(step, old);
    }

    // User notices.
    std::optional<ruzad_ived::plugins::battle::page::opponents::OpponentSummary> opponent;
    // Only a turn page names the enemy here, so notices sent on a settled page or without a page
    // carry no opponent.
    if (step.page)
    {
        if (const auto* fight = std::get_if<bp::InProgress>(&*step.page))
        {
            opponent = ruzad_ived::plugins::battle::page::opponents::OpponentSummary{
                .name = driver_pieces::clean_name(fight->enemy.name),
                .more = 0,
                .level = fight->enemy.level};
        }
    }
    // Leaving Surrendering counts as having given up, with two exceptions: the driver halted, or
    // it stopped because giving up was unavailable. In those cases the fight was not surrendered
    // and must not be reported so.
    const bool gave_up = is<ph::Surrendering>(old) && !is<ph::Surrendering>(next) && !is<ph::Halted>(next) &&
                         !(is<ph::Stopped>(next) &&
                           std::holds_alternative<vocab::stop::GiveUpUnavailable>(std::get<ph::Stopped>(next).reason));
    if (gave_up)
    {
        if (ports_.notify)
        {
            ports_.notify(nt::BattleStopped{.opponents = opponent, .reason = vocab::stop::GaveUp{}});
        }
        step.records.emplace_back(bj::Stopped{.reason = vocab::stop::GaveUp{}});
    }
    if (variant_changed)
    {
        if (const auto* stopped = std::get_if<ph::Stopped>(&next))
        {
            if (ports_.notify)
            {
                ports_.notify(nt::BattleStopped{.opponents = opponent, .reason = stopped->reason});
            }
            step.records.emplace_back(bj::Stopped{.reason = stopped->reason});
        }
        if (is<ph::PausedCaptcha>(next))
        {
            if (ports_.notify)
            {
                ports_.notify(nt::CaptchaInBattle{});
            }
            step.records.emplace_back(bj::Captcha{});
        }
        if (const auto* halted = std::get_if<ph::Halted>(&next))
        {
            step.records.emplace_back(bj::Halted{.reason = halted->reason});
        }
        // The end is journalled from the page at hand on the first step into the end phases.
        // Without a page there is nothing to take the outcome from, and no record is written.
        if (end_group(next) && !end_group(old) && step.page)
        {
            const BattlePage& page = *step.page;
            const auto* settled = std::get_if<bp::Settled>(&page);
            const std::vector<bp::LogLine>& log = std::visit(
                [](const auto& p) -> const auto& { return p.log; },
                page);
            // A settled page may lack our own combatant, while a turn page has one, so the two are
            // brought to one optional type for fight_outcome.
            const std::optional<bp::Combatant> own =
                settled != nullptr ? settled->own : std::optional(std::get<bp::InProgress>(page).own);
            bj::Finished finished;
            finished.outcome = driver_pieces::fight_outcome(log, own);
            // A page without a fight id journals the end without one.
            if (const std::string& fid = bp::fight_id(page); !fid.empty())
            {
                finished.fid = fid;
            }
            if (settled != nullptr && settled->end)
            {
                finished.exp = driver_pieces::parse_u32_text(settled->end->fexp);
            }
            // Damage is recorded only for a victory with a known fight id; otherwise the field
            // keeps its default.
            if (settled != nullptr && finished.outcome == bj::Outcome::Victory && finished.fid)
            {
                finished.damage = settled->own_damage;
            }
            step.records.emplace_back(std::move(finished));
        }
    }

    // The re-served end screen of a settled fight.
    if (is<ph::Idle>(next) && page_settled != nullptr && page_settled->kind.variant == SettleVariant::finished &&
        settlement_.fight_id && *settlement_.fight_id == page_settled->fight_id && !settled_now &&
        reserved_logged_fight_id_ != page_settled->fight_id)
    {
        // Remembering the id limits this message to once per fight, however often the same end
        // screen is served again.
        reserved_logged_fight_id_ = page_settled->fight_id;
        const bool rotated =
            page_settled->end && settlement_.end_vcode && page_settled->end->vcode != *settlement_.end_vcode;
        common::log::info(
            SETTLE_TARGET,
            "battle: Finished re-serve for already-finalized fight {} (guard-dropped) — verified={} rotated={} "
            "Δt={}ms",
            page_settled->fight_id,
            settlement_.end_confirmation == 0,
            rotated,
            saturating_ms(rt::Clock::now() - settlement_.settled_at));
    }

    const auto* failed_give_up = std::get_if<ev::ActionOutcome>(step.event);
    if (failed_give_up != nullptr && failed_give_up->kind == vocab::BattleActionKind::BattleGiveUp &&
        !failed_give_up->result)
    {
        surrender_sent_ = false;
    }
    // This must be worked out before the move below, which leaves next unusable for the test.
    const bool entered_stop = is<ph::Stopped>(next) && !is<ph::Stopped>(old);
    phase_ = std::move(next);
    // Runs after the assignment, so it works with the new phase and not the one being left.
    end_screen_work(step);
    if (entered_stop)
    {
        // The reason is read from phase_ because next has been moved into it.
        auto_logout(std::get<ph::Stopped>(phase_).reason);
    }
}

void BattleDriver::publish(const Step& step)
{
    BattleStatePayload payload;
    payload.phase = phase_;
    if (active_group_)
    {
        payload.active_group_id = active_group_->id;
        payload.active_group_name = active_group_->name;
    }
    payload.frame = step.frame;
    payload.settling = settling(phase_);
    payload.fight_pause = fight_pause_.kind;
    // The reload request goes out before the payload that carries the same advice. Either port may
    // be unset and is then skipped.
    if (step.frame.reload && ports_.frame_reload)
    {
        ports_.frame_reload(*step.frame.reload);
    }
    if (ports_.publish)
    {
        ports_.publish(std::move(payload));
    }
}

// The start deadline holds the driver when the group's delay is on and,
// with "first turn", once a turn went out.
bool BattleDriver::start_counts() const
{
    // With no group there are no delay settings to consult, so the deadline counts once at least
    // one automatic turn has gone out.
    if (!active_group_)
    {
        return auto_turns_ > 0;
    }
    const auto& sd = active_group_->stop.start_delay;
    return sd.on && sd.delay_min > 0 && (!sd.first_turn || auto_turns_ > 0);
}

// Arms a single wakeup for the earlier of two deadlines. With the start delay due in 5 minutes and
// the first-step pause in 3, the wakeup is set for 3 and governs is false. Call it again after
// changing a deadline or a setting that makes one count.
void BattleDriver::rearm_wakeup()
{
    std::optional<rt::Instant> start = start_counts() ? start_deadline_ : std::nullopt;
    std::optional<rt::Instant> pause;
    if (pause_deadline_)
    {
        // The stored pause deadline is left untouched when the group's settings rule it out. It is
        // merely ignored, so it counts again if the settings return before it is cleared.
        const bool counts = !active_group_ || (active_group_->stop.first_step.on &&
                                               active_group_->stop.first_step.mode == cfg::FirstStepMode::Pause &&
                                               active_group_->stop.first_step.pause_min > 0);
        pause = counts ? pause_deadline_ : std::nullopt;
    }
    std::optional<rt::Instant> deadline = start;
    if (pause && (!deadline || *pause < *deadline))
    {
        deadline = pause;
    }
    // On a tie the start delay governs. Without a pause any counting start deadline does, and with
    // no deadline at all this is false.
    const bool governs = start && (!pause || *start <= *pause);
    actions::arm_pause_wakeup(ports_.actions, deadline, governs, pause_wake_);
}

// Takes the start delay from Idle to Armed, which needs a turn page, active automation and a group
// with a non-zero delay. The Idle test keeps later pages from starting a second lookup.
void BattleDriver::arm_start_delay(const Step& step)
{
    const auto* fight = step.page ? std::get_if<bp::InProgress>(&*step.page) : nullptr;
    if (fight == nullptr || start_delay_ != StartDelay::Idle || !step.automation_active || !active_group_)
    {
        return;
    }
    const auto sd = active_group_->stop.start_delay;
    if (!sd.on || sd.delay_min == 0)
    {
        return;
    }
    start_delay_ = StartDelay::Armed;
    // Until the lookup answers, the full delay counted from now serves as a provisional deadline;
    // StartDelayResolved replaces it. With "first turn" no deadline is set here, so the driver may
    // act in the meantime.
    if (!sd.first_turn)
    {
        start_deadline_ = rt::Clock::now() + std::chrono::minutes(sd.delay_min);
        rearm_wakeup();
    }
    if (ports_.actions.spawn)
    {
        // The task captures copies of the ports, fight id and delay, and not the driver, so it
        // does not depend on this step's page or on the driver's members.
        ports_.actions.spawn(
            "battle-start-delay",
            [ports = ports_.actions, fight_id = fight->fight_id, delay = sd.delay_min]() {
                actions::resolve_start_delay(ports, fight_id, delay, [stop = ports.stop](std::chrono::milliseconds ms) {
                    return rt::sleep_for(ms, stop);
                });
            });
    }
    common::log::info(
        LOG_TARGET,
        "battle: start-delay armed — fetching fight start (resume at minute {}, first turn: {})",
        sd.delay_min,
        sd.first_turn);
}

// At most one refetch is kept: a running one is aborted before the next starts. The slow flag
// records which tick owns it, which drop_unwanted_refetch relies on.
void BattleDriver::start_refetch(std::string_view reason, bool slow)
{
    if (refetch_)
    {
        refetch_->handle.abort();
    }
    refetch_.reset();
    refetch_slow_ = slow;
    if (ports_.refetch)
    {
        refetch_ = ports_.refetch(reason);
    }
}

// A finished refetch stays in the member until it is replaced or dropped, so its presence alone
// does not mean it is running.
bool BattleDriver::refetch_running() const
{
    return refetch_ && !refetch_->done->load();
}

// The same rule as automation_active in a step, but computed from the members so that the ticks
// can ask between steps.
bool BattleDriver::slow_tick_active() const
{
    return auto_battle_ && fight_pause_.kind != vocab::FightPause::Bound;
}

// The settled and the awaiting-round refetches answer a step of their own;
// only the slow tick's ends with the reason it was started for.
void BattleDriver::drop_unwanted_refetch()
{
    // The reason is asked for again with the phase just entered. If it is still given, the refetch
    // goes on; if it has lapsed, the request is aborted below.
    if (!refetch_slow_ || !refetch_running() || !ports_.refresh_reason ||
        ports_.refresh_reason(phase_, slow_tick_active()))
    {
        return;
    }
    refetch_->handle.abort();
    refetch_.reset();
    refetch_slow_ = false;
}

// Runs one whole step, and its order matters: configuration, page, fight pause and routing come
// first, then the deadlines, then the choice and application of the phase, and last the clean-up
// and publishing. Each part reads what the earlier ones left in the step or the members.
void BattleDriver::handle(vocab::BattleEvent event)
{
    Step step;
    // The step points at this call's own parameter, so it must not be kept beyond the call.
    step.event = &event;
    step.automation_was_active = automation_was_active_;
    step.woken = std::holds_alternative<ev::PauseWakeup>(event);
    if (step.woken)
    {
        auto record = lock_timed_resume_slot(ports_.actions.battle->timed_resume);
        // Only the first wakeup of an armed record is stamped; later ones leave the original time
        // in place.
        if (record->armed && !record->woken_at)
        {
            record->woken_at = rt::Clock::now();
        }
    }
    land_timed_resume(step);
    if (const auto* config = std::get_if<ev::Config>(&event))
    {
        take_config(*config);
    }
    // Away from the battle page step.page stays empty, so the stored page is not acted on. Without
    // the port the driver assumes it is on the battle page.
    if (!ports_.on_battle_page || ports_.on_battle_page())
    {
        step.page = page_slot::shared_battle_page(ports_.actions.battle->page);
    }
    // Must come before the first-step trigger, the start delay and apply, which read the
    // automation flag set here.
    step_fight_pause(step);
    track_and_route(step);
    if (active_group_ && !pause_armed_this_fight_)
    {
        const auto& fs = active_group_->stop.first_step;
        const auto* fight = step.page ? std::get_if<bp::InProgress>(&*step.page) : nullptr;
        bool trigger = false;
        if (fs.count == cfg::FirstStepCount::Turn)
        {
            trigger = auto_turns_ > 0;
        }
        else if (fight != nullptr && step.automation_active)
        {
            // When the page does not tell the damage, an automatic turn already sent stands in for
            // it. A known damage of 0 does not trigger, however many turns went out.
            trigger = fight->damage_dealt ? *fight->damage_dealt != 0 : auto_turns_ > 0;
        }
        if (trigger)
        {
            // The trigger is spent even when the pause is off in the settings, so enabling the
            // pause later does not arm it while this flag is set.
            pause_armed_this_fight_ = true;
            if (fs.on && fs.mode == cfg::FirstStepMode::Pause && fs.pause_min > 0)
            {
                pause_deadline_ = rt::Clock::now() + std::chrono::minutes(fs.pause_min);
                common::log::info(
                    LOG_TARGET,
                    "battle: first-step pause armed ({}, {} auto turn(s))",
                    fs.count == cfg::FirstStepCount::Turn ? "Turn" : "Damage",
                    auto_turns_);
                rearm_wakeup();
            }
        }
    }
    arm_start_delay(step);
    if (std::holds_alternative<ev::Config>(event))
    {
        // Covers a configuration that turns "first turn" off while the lookup is still running:
        // the provisional deadline that arm_start_delay left out is set now, counted from this
        // moment.
        if (start_delay_ == StartDelay::Armed && active_group_ && active_group_->stop.start_delay.on &&
            !active_group_->stop.start_delay.first_turn && !start_deadline_)
        {
            start_deadline_ = rt::Clock::now() + std::chrono::minutes(active_group_->stop.start_delay.delay_min);
        }
        // Done for each new configuration, since the settings decide which stored deadlines count
        // even when the deadlines themselves have not changed.
        rearm_wakeup();
    }
    // An answer is accepted only while the delay is Armed, so a second or late one cannot move the
    // deadline.
    if (const auto* resolved = std::get_if<ev::StartDelayResolved>(&event);
        resolved && start_delay_ == StartDelay::Armed)
    {
        start_delay_ = StartDelay::Resolved;
        // A wait of 90000 ms puts the deadline 90 seconds from now. No wait clears the provisional
        // deadline, and the start delay then holds nothing.
        start_deadline_ = resolved->wait_ms
                              ? std::optional(rt::Clock::now() + std::chrono::milliseconds(*resolved->wait_ms))
                              : std::nullopt;
        {
            auto record = lock_timed_resume_slot(ports_.actions.battle->timed_resume);
            if (record->armed && record->armed_at)
            {
                record->delivered_after_ms = saturating_ms(rt::Clock::now() - *record->armed_at);
            }
        }
        rearm_wakeup();
    }
    // Sampled once, so the parts of the step that read it agree even if the captcha state changes
    // meanwhile.
    step.captcha = ports_.captcha_active && ports_.captcha_active();

    vocab::BattlePhase next = next_phase(step);
    apply(step, std::move(next));
    write_journal(step);
    hand_off(step);
    post_battle_watches(step);

    // A pending action is of use only to phases that wait for its outcome; in other phases it is
    // dropped.
    if (!waits_for_action(phase_))
    {
        pending_.reset();
    }
    // The scheduled event belongs to the regeneration and finish-delay waits. Cancelling it
    // elsewhere keeps an old timer from waking a later phase.
    if (!is<ph::WaitingRegen>(phase_) && !is<ph::WaitingFinishDelay>(phase_))
    {
        actions::cancel_scheduled_event(timed_, *ports_.actions.battle);
    }
    drop_unwanted_refetch();
    // The wakeup has been used up, yet the pause still has time left. Without a new one no timer
    // would end it.
    if (step.woken && is<ph::PausedAfterFirstStep>(phase_) && std::get<ph::PausedAfterFirstStep>(phase_).eta_ms)
    {
        rearm_wakeup();
    }
    idle_reset(step);
    const bool delay_configured = active_group_ && active_group_->stop.start_delay.on;
    const bool delay_running =
        start_delay_ == StartDelay::Armed || (start_delay_ == StartDelay::Resolved && start_deadline_);
    // The shared resume record is cleared only when no delay is configured and none is under way,
    // so switching the delay off does not wipe the record of one still running.
    if (!delay_configured && !delay_running)
    {
        *lock_timed_resume_slot(ports_.actions.battle->timed_resume) = TimedResumeRecord{};
    }
    // Kept for the next step, where apply needs to know whether the phase it leaves was covered.
    automation_was_active_ = step.automation_active;
    publish(step);
}

// Plans the turn for the current page without sending it or changing the driver. The refusals are
// ordered: an unsolved captcha first, then no turn page, then no group for this opponent, and last
// the planner's own error.
PreviewAnswer BattleDriver::preview() const
{
    if (ports_.captcha_active && ports_.captcha_active())
    {
        return std::unexpected(fmt::format("{} недоступен: сначала решите каптчу", PREVIEW));
    }
    const auto page = page_slot::shared_battle_page(ports_.actions.battle->page);
    const auto* fight = page ? std::get_if<bp::InProgress>(&*page) : nullptr;
    if (fight != nullptr && active_group_)
    {
        const sc::PlanInputs inputs{
            .page = *fight,
            .scenario = active_group_->scenario,
            .recovery = active_group_->recovery,
            .scrolls = active_group_->scrolls.items,
            .used = used_items_};
        auto plan = sc::plan_turn(inputs);
        if (plan)
        {
            return std::move(*plan);
        }
        return std::unexpected(std::move(plan.error().text));
    }
    if (fight != nullptr)
    {
        return std::unexpected(fmt::format("{}: нет группы боя для этого противника", PREVIEW));
    }
    return std::unexpected(fmt::format("{} недоступен: сейчас не ваш ход", PREVIEW));
}

void BattleDriver::fast_tick()
{
    // A running refetch is left alone, because starting another would abort it, and quick ticks
    // could then keep any from finishing.
    if (is<ph::AwaitingRound>(phase_) && !refetch_running())
    {
        start_refetch("battle-awaiting-round");
    }
}

void BattleDriver::slow_tick()
{
    if (refetch_running() || !ports_.refresh_reason)
    {
        return;
    }
    // The port chooses whether the current phase deserves a refresh. The refetch is marked as slow
    // so that a later step can drop it when the reason lapses.
    if (const auto reason = ports_.refresh_reason(phase_, slow_tick_active()))
    {
        start_refetch(*reason, true);
    }
}

// Aborts the refetch, the timed event and the pause wakeup if they exist, then drops the pending
// action. The handles are not cleared, so this is meant as the driver's last call.
void BattleDriver::shut_down()
{
    if (refetch_)
    {
        refetch_->handle.abort();
    }
    if (timed_)
    {
        timed_->handle.abort();
    }
    if (pause_wake_)
    {
        pause_wake_->abort();
    }
    pending_.reset();
}

} // namespace rozuz_ovezoz::plugins::battle::driver
