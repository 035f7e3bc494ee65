// The battle driver after a fight: the settling and its end screen, the
// journal, the automatic logout, the hand-off of the step's commands and
// the watches and resets that follow.

#include <algorithm>
#include <thread>
#include <utility>
#include <variant>

#include "common/log.hpp"
#include "rozuz_ovezoz/plugins/battle/driver.hpp"
#include "rozuz_ovezoz/plugins/battle/driver_internal.hpp"
#include "ruzad_ived/plugins/battle/page/opponents.hpp"
#include "ruzad_ived/plugins/battle/page/parser_ops.hpp"
#include "ruzad_ived/plugins/battle/page/summary.hpp"

namespace rozuz_ovezoz::plugins::battle::driver
{

namespace
{

namespace bp = ruzad_ived::plugins::battle::page::parser;
namespace ph = vocab::phase;
namespace ev = vocab::event;
namespace cmd = vocab::command;
namespace bj = battle_log::journal_events;
using namespace std::chrono_literals;
using detail::is;

// Works through what follows a fight, on a Step that carries the event, the parsed page and the
// records and commands gathered so far. Settling stores a snapshot of the result and asks for the
// page again. The end screen work then reports each fight once and only flags the elixir and heal
// checks, which post_battle_watches acts on later in the same step. Journal records are sorted and
// stripped of repeats before they leave, and commands go out in order. Remembered fight ids
// outlive the step and keep repeated renders of one end screen quiet.
constexpr auto HAND_OFF_SPACING = 50ms;
// Only the warnings in settle print this figure. The settlement stores a confirmation code
// instead, so a change here alters the announced delay and nothing else.
constexpr std::uint32_t END_RETRY_SECS = 60;

// A step's records in the order of the moments they stand for: the pause
// letting go, the opponent, the pause binding, the captcha, a surrender, a
// stop or pause, a skipped pause, the halt or end, the timed resume last.
int journal_rank(const bj::BattleJournalEvent& record)
{
    // The ranks serve only as sort keys, and records of equal rank keep their order of arrival
    // because write_journal sorts stably. A record type without a branch of its own gets 9, which
    // puts it after the end of the fight but before the timed resume's 10.
    return std::visit(
        [](const auto& r) {
            using T = std::decay_t<decltype(r)>;
            if constexpr (std::is_same_v<T, bj::FightPauseLifted>)
                return 1;
            else if constexpr (std::is_same_v<T, bj::FightStarted> || std::is_same_v<T, bj::OpponentChanged>)
                return 2;
            else if constexpr (std::is_same_v<T, bj::FightPaused>)
                return 3;
            else if constexpr (std::is_same_v<T, bj::Captcha>)
                return 4;
            else if constexpr (std::is_same_v<T, bj::Stopped>)
                return std::holds_alternative<vocab::stop::GaveUp>(r.reason) ? 5 : 6;
            else if constexpr (std::is_same_v<T, bj::FirstStepPause>)
                return 6;
            else if constexpr (std::is_same_v<T, bj::PauseSkipped>)
                return 7;
            else if constexpr (std::is_same_v<T, bj::Halted> || std::is_same_v<T, bj::Finished>)
                return 8;
            else if constexpr (std::is_same_v<T, bj::TimedResumeLanded>)
                return 10;
            else
                return 9;
        },
        record);
}

} // namespace

// The returned optional is always filled, which is why end_screen_work dereferences it without a
// test. The number of opponents comes from the driver's running maximum and not from the page, so
// this must run before reset_fight_scope sets it to 0.
std::optional<ruzad_ived::plugins::battle::page::summary::BattleSummary> BattleDriver::summary_of(
    const bp::Settled& page) const
{
    const auto outcome = driver_pieces::fight_outcome(page.log, page.own);
    ruzad_ived::plugins::battle::page::summary::BattleSummary out;
    // 0 is a victory, 1 a defeat and 2 everything else. end_screen_work compares with 1 to pick
    // out lost fights, so the codes must change together.
    out.outcome = outcome == bj::Outcome::Victory ? 0 : outcome == bj::Outcome::Defeat ? 1 : 2;
    out.damage = outcome == bj::Outcome::Victory ? page.own_damage : std::nullopt;
    out.opponents = largest_enemy_count_;
    out.trauma_pct = page.trauma;
    return out;
}

// Replaces settlement_ as a whole, so no field of an earlier fight survives. The phase being left
// is passed in because its vcode goes into the settlement.
void BattleDriver::settle(Step& step, const vocab::BattlePhase& left)
{
    step.frame.reload.reset();
    start_refetch("battle-settled");
    const auto* outcome = std::get_if<ev::ActionOutcome>(step.event);
    // Only an answer that says LeftOpen counts as unconfirmed. An end-battle outcome without a
    // result leaves the confirmation at 0.
    const bool unconfirmed = outcome != nullptr && outcome->kind == vocab::BattleActionKind::EndBattle &&
                             outcome->result && *outcome->result == vocab::EndBattleOutcome::LeftOpen;
    const auto* settled = step.page ? std::get_if<bp::Settled>(&*step.page) : nullptr;
    // 0 means nothing is left to confirm, 1 a wait that the page itself announces, 2 the fixed
    // delay. With protection_sec at 12 the code is 1 and the warning quotes 12 seconds; with 0, or
    // without an end block, it is 2 and the warning quotes 60.
    std::uint8_t confirmation = 0;
    if (unconfirmed)
    {
        if (!step.page)
        {
            common::log::warn(
                LOG_TARGET,
                "battle: end-battle not confirmed for fight {} — keeping it retryable (next attempt in ~{}s)",
                "?",
                END_RETRY_SECS);
            confirmation = 2;
        }
        else if (settled != nullptr && settled->end && settled->end->protection_sec > 0)
        {
            common::log::warn(
                LOG_TARGET,
                "battle: end-battle not confirmed for fight {} — keeping it retryable (next attempt once «Защита от "
                "автобоя» ends, ~{}s)",
                settled->fight_id,
                settled->end->protection_sec);
            confirmation = 1;
        }
        else
        {
            common::log::warn(
                LOG_TARGET,
                "battle: end-battle not confirmed for fight {} — keeping it retryable (next attempt in ~{}s)",
                bp::fight_id(*step.page),
                END_RETRY_SECS);
            confirmation = 2;
        }
    }
    settlement_ = Settlement{
        .fight_id = step.page ? std::optional<std::string>(bp::fight_id(*step.page)) : std::nullopt,
        .kind = settled != nullptr ? std::optional(settled->kind) : std::nullopt,
        .end_vcode = vocab::phase_vcode(left),
        .end_confirmation = confirmation,
        .settled_at = rt::Clock::now(),
    };
    reserved_logged_fight_id_.reset();
}

// May run many times for one fight. Separate remembered ids for the elixir note, the heal note and
// the summary let each happen once, independently of the others.
void BattleDriver::end_screen_work(Step& step)
{
    const auto* page = step.page ? std::get_if<bp::Settled>(&*step.page) : nullptr;
    if (page == nullptr || !driver_pieces::is_end_screen(*page) || page->fight_id.empty())
    {
        return;
    }
    // Later renders of the same screen keep the time of the first one, until reset_fight_scope
    // clears it.
    if (!end_screen_seen_at_)
    {
        end_screen_seen_at_ = rt::Clock::now();
    }
    // Both checks wait for the captcha to go: the slots keep the fight open.
    if (!step.captcha)
    {
        const auto switches = ports_.restore_switches ? ports_.restore_switches() : std::nullopt;
        // The fight is remembered only when a switch is on, so a switch turned on while the end
        // screen is still up is noted at the next step.
        if (switches && (switches->hp_enabled || switches->mp_enabled) && elixir_observed_fight_id_ != page->fight_id)
        {
            elixir_observed_fight_id_ = page->fight_id;
            step.restore_noted = *switches;
        }
        if (heal_checked_fight_id_ != page->fight_id)
        {
            // The fight is used up here even if post_battle_watches then finds that nobody wants
            // the check.
            heal_checked_fight_id_ = page->fight_id;
            step.heal_noted = true;
        }
    }
    // This test comes after the two checks because a captcha can hold them back past the step that
    // gave the summary.
    if (summarized_fight_id_ == page->fight_id)
    {
        return;
    }
    summarized_fight_id_ = page->fight_id;
    const auto summary = *summary_of(*page);
    // The experience picks the route. A figure that parses goes out with the fight through
    // offer_fight and no line is posted here; otherwise the chat line is posted at once without
    // experience.
    const auto exp = page->end ? driver_pieces::parse_u32_text(page->end->fexp) : std::nullopt;
    if (exp && ports_.offer_fight)
    {
        const std::uint64_t local = ports_.now_ms ? ports_.now_ms() : 0;
        ports_.offer_fight(FinishedFight{
            .end_s = ruzad_ived::plugins::battle::exp_match::fight_time_s(
                ports_.server_ms_of_day ? ports_.server_ms_of_day() : std::nullopt,
                local),
            .label = page->fight_id,
            .summary = summary,
            .stored = *exp});
    }
    else if (ports_.chat_line)
    {
        ports_.chat_line(ruzad_ived::plugins::battle::page::summary::battle_summary_text(summary, std::nullopt));
    }
    if (summary.outcome == 1 && ports_.telegram_battle)
    {
        std::string text = "Противник неизвестен.";
        // The remembered key may belong to another fight and would then name the wrong opponent,
        // so the placeholder text stays unless the ids agree.
        if (fight_key_ && fight_key_->fight_id == page->fight_id)
        {
            // The first opponent is named and the others are only counted: a largest count of 3
            // gives 2 more, and the guard keeps 0 at 0.
            text = ruzad_ived::plugins::battle::page::opponents::describe_opponents(
                {.name = driver_pieces::clean_name(fight_key_->enemy),
                 .more = largest_enemy_count_ > 0 ? largest_enemy_count_ - 1 : 0,
                 .level = fight_key_->level});
        }
        ports_.telegram_battle("Бой проигран", std::move(text));
    }
}

// Moves the records out of the step, so it must follow everything that adds one, land_timed_resume
// included, and the records must not be read afterwards.
void BattleDriver::write_journal(Step& step)
{
    // The step collects its records where each is noticed; the journal keeps
    // one order of moments whatever the code path.
    std::ranges::stable_sort(step.records, {}, journal_rank);
    std::vector<BattleJournalEntry> entries;
    // The whole batch shares one time stamp, so the order within it rests on the sort alone.
    const std::uint64_t now = ports_.now_ms ? ports_.now_ms() : 0;
    for (auto& record : step.records)
    {
        if (const auto* finished = std::get_if<bj::Finished>(&record); finished && finished->fid)
        {
            const bool has_exp = finished->exp.has_value();
            // A fight can be reported as finished first without experience and again with it. For
            // one id, a record without experience is written, a later one with it is written too,
            // and anything after that is dropped. Records without an id skip this check.
            if (last_finished_fight_id_ == *finished->fid)
            {
                if (!has_exp || last_finished_had_exp_)
                {
                    continue;
                }
                last_finished_had_exp_ = true;
            }
            else
            {
                last_finished_fight_id_ = *finished->fid;
                last_finished_had_exp_ = has_exp;
            }
        }
        entries.push_back(BattleJournalEntry{.ts_ms = now, .event = std::move(record)});
    }
    if (!entries.empty() && ports_.journal)
    {
        ports_.journal(std::move(entries));
    }
}

// Reads the active group, so it must run before idle_reset moves that group away.
void BattleDriver::auto_logout(const vocab::StopReason& reason)
{
    if (!active_group_ || !active_group_->stop.logout)
    {
        return;
    }
    if (ports_.logout_muted && ports_.logout_muted())
    {
        // The notice is given once per muted stretch: the first muted call sets the flag and the
        // next call that is not muted clears it.
        if (logout_mute_noticed_)
        {
            return;
        }
        logout_mute_noticed_ = true;
        common::log::info(
            LOG_TARGET,
            "battle: auto-logout muted — re-entered the fight ({})",
            vocab::stop_reason_log_form(reason));
        if (ports_.notice)
        {
            ports_.notice(std::string(LOGOUT_MUTED_NOTICE));
        }
        return;
    }
    logout_mute_noticed_ = false;
    if (ports_.start_auto_logout)
    {
        ports_.start_auto_logout(reason);
    }
}

void BattleDriver::hand_off(Step& step)
{
    for (auto& command : step.commands)
    {
        if (auto* turn = std::get_if<cmd::Turn>(&command))
        {
            if (is<ph::Submitting>(phase_))
            {
                if (last_hand_off_)
                {
                    // Spaces turns sent in the Submitting phase. If the last one left 20 ms ago,
                    // the thread blocks for another 30 ms; after 50 ms or more it goes on at once.
                    std::this_thread::sleep_until(*last_hand_off_ + HAND_OFF_SPACING);
                }
                last_hand_off_ = rt::Clock::now();
            }
            // The item ids must be noted before the command is moved into the submit call below.
            // Each id is kept once.
            for (const auto id : turn->items)
            {
                if (std::ranges::find(used_items_, id) == used_items_.end())
                {
                    used_items_.push_back(id);
                }
            }
        }
        else if (std::holds_alternative<cmd::GiveUp>(command))
        {
            surrender_sent_ = true;
        }
        actions::submit_battle_command(ports_.actions, std::move(command), pending_, timed_);
    }
    step.commands.clear();
}

void BattleDriver::post_battle_watches(const Step& step)
{
    if (step.restore_noted && ports_.restore_watch)
    {
        // Stays empty when the page is not a settled one or lacks the own side; the watch is still
        // called then.
        std::optional<ruzad_ived::page::vitals::PageVitals> vitals;
        const auto* settled = step.page ? std::get_if<bp::Settled>(&*step.page) : nullptr;
        if (settled != nullptr && settled->own)
        {
            vitals = ruzad_ived::page::vitals::PageVitals{
                .hp = settled->own->hp,
                .hp_max = settled->own->hp_max,
                .mp = settled->own->mp,
                .mp_max = settled->own->mp_max};
        }
        ports_.restore_watch(*step.restore_noted, vitals);
    }
    if (step.heal_noted && ports_.self_check && ports_.self_check_wanted && ports_.self_check_wanted())
    {
        ports_.self_check();
    }
}

void BattleDriver::land_timed_resume(Step& step)
{
    const auto* outcome = std::get_if<ev::ActionOutcome>(step.event);
    if (outcome == nullptr || outcome->kind != vocab::BattleActionKind::BattleTurn)
    {
        return;
    }
    TimedResumeRecord landed;
    {
        // The record is copied and cleared under one lock, so a single turn outcome consumes it.
        // One that is not armed or not yet woken stays untouched for a later turn.
        auto record = lock_timed_resume_slot(ports_.actions.battle->timed_resume);
        if (!record->armed || !record->woken_at)
        {
            return;
        }
        landed = *record;
        *record = TimedResumeRecord{};
    }
    std::optional<std::uint16_t> minute;
    if (active_group_ && active_group_->stop.start_delay.on)
    {
        minute = active_group_->stop.start_delay.delay_min;
    }
    common::log::info(LOG_TARGET, "{}", driver_pieces::landing_log_text(landed, minute));
    // Without the answer's Date or the target minute there is no error to record.
    if (const auto error = driver_pieces::landing_error_secs(landed))
    {
        step.records.emplace_back(bj::TimedResumeLanded{.error_secs = *error});
    }
}

// Lets go of the group only when the phase is Idle and no running fight is on the page. Idle alone
// is not enough.
void BattleDriver::idle_reset(const Step& step)
{
    if (!is<ph::Idle>(phase_))
    {
        return;
    }
    const bool no_fight = std::holds_alternative<ev::LeftBattlePage>(*step.event) || !step.page ||
                          !driver_pieces::shows_fight_in_progress(*step.page);
    if (!no_fight)
    {
        return;
    }
    if (active_group_ || fight_key_)
    {
        common::log::debug(LOG_TARGET, "battle: active group cleared (idle)");
    }
    if (active_group_)
    {
        // The group stays available as ended_group_, and the explicit reset makes active_group_
        // test empty whatever the move left behind.
        ended_group_ = std::move(active_group_);
        active_group_.reset();
    }
    fight_key_.reset();
    reroute_ = false;
    notified_bosses_.clear();
    reset_fight_scope();
}

// Clears what belongs to one fight. The ids of summarized and journaled fights are left alone, so
// a late render of the old end screen is not reported again.
void BattleDriver::reset_fight_scope()
{
    used_items_.clear();
    tracked_group_size_.reset();
    tracked_uid_.reset();
    largest_enemy_count_ = 0;
    auto_turns_ = 0;
    pause_armed_this_fight_ = false;
    surrender_sent_ = false;
    pause_deadline_.reset();
    start_delay_ = StartDelay::Idle;
    start_deadline_.reset();
    end_screen_seen_at_.reset();
    // Aborted before the handle is dropped, since afterwards the driver would have nothing left to
    // stop the wake with.
    if (pause_wake_)
    {
        pause_wake_->abort();
        pause_wake_.reset();
    }
}

} // namespace rozuz_ovezoz::plugins::battle::driver
