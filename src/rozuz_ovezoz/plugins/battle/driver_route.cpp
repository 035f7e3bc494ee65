// The battle driver's decisions: which battle group a fight page belongs to,
// the clan boss alert, and the phase a step moves to.

#include <algorithm>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "common/log.hpp"
#include "rozuz_ovezoz/plugins/battle/driver.hpp"
#include "rozuz_ovezoz/plugins/battle/driver_internal.hpp"
#include "rozuz_ovezoz/plugins/boss_sightings/boss_sightings.hpp"
#include "ruzad_ived/page/names.hpp"
#include "ruzad_ived/plugins/battle/page/parser_ops.hpp"
#include "ruzad_ived/plugins/battle/scenario/scenario.hpp"

namespace rozuz_ovezoz::plugins::battle::driver
{

namespace
{

namespace bp = ruzad_ived::plugins::battle::page::parser;
namespace ph = vocab::phase;
namespace ev = vocab::event;
namespace cmd = vocab::command;
namespace sc = ruzad_ived::plugins::battle::scenario;
namespace cfg = sc::config;
namespace bj = battle_log::journal_events;
namespace nt = ruzad_ived::plugins::notifications::notice;
using namespace std::chrono_literals;
using detail::is;
using detail::settling;
using detail::waits_for_action;

// How far ahead `decision_input` reads the clock on a step started by a wake-up. A wake-up that
// comes 300 ms before its deadline then finds the deadline passed instead of a short rest still to
// wait.
constexpr std::uint32_t WAKE_EARLY_MS = 400;

// No deadline gives 0, the same as one that is due; callers that need the difference test the
// deadline first.
std::uint32_t remaining_ms(std::optional<rt::Instant> deadline, rt::Instant now)
{
    if (!deadline)
    {
        return 0;
    }
    return saturating_ms(*deadline - now);
}

// A group takes an enemy that passes every gate in turn: switched on, right kind, level in range,
// name listed. `route` uses the first group that does.
bool group_takes(const cfg::BattleGroup& group, const bp::InProgress& page, bool bot, bool boss)
{
    if (!group.on)
    {
        return false;
    }
    // `bot` and `boss` are found independently, so a boss that is a bot fits both a Bots and a
    // Bosses group, and the order of the groups decides.
    switch (group.enemy_kind)
    {
        case cfg::EnemyKind::Any:
            break;
        case cfg::EnemyKind::Players:
            if (bot)
            {
                return false;
            }
            break;
        case cfg::EnemyKind::Bots:
            if (!bot)
            {
                return false;
            }
            break;
        case cfg::EnemyKind::Bosses:
            if (!boss)
            {
                return false;
            }
            break;
    }
    const auto level = page.enemy.level;
    // Both ends belong to the range: 5-7 takes levels 5 and 7. An inverted range takes no one.
    if (group.range.min > group.range.max || level < group.range.min || level > group.range.max)
    {
        return false;
    }
    const std::string enemy = ruzad_ived::page::names::normalize_name(page.enemy.name);
    bool any_name = false;
    for (const auto& name : group.enemy_names)
    {
        const std::string wanted = ruzad_ived::page::names::normalize_name(name);
        // A blank entry is skipped because an empty text is found inside any name and would make
        // the group take everyone.
        if (wanted.find_first_not_of(" \t\r\n") == std::string::npos)
        {
            continue;
        }
        any_name = true;
        // Part of the name is enough, compared after both sides went through the same
        // normalization.
        if (enemy.find(wanted) != std::string::npos)
        {
            return true;
        }
    }
    // With no usable name listed the group takes any enemy; with at least one listed and none
    // found, it refuses.
    return !any_name;
}

} // namespace

// Keeps the record of whom we fight and picks the battle group when that changes. Pages other than
// a fight in progress leave everything as it was. The steps depend on their order: the comparison
// with the previous page comes before the tracked size and uid are overwritten, and routing comes
// before the new key is stored.
void BattleDriver::track_and_route(Step& step)
{
    const auto* page = step.page ? std::get_if<bp::InProgress>(&*step.page) : nullptr;
    if (page == nullptr)
    {
        return;
    }
    // A new fight straight after another (no idle step between, as from a
    // regeneration or finish wait) starts with nothing of the last one but
    // the bosses announced: those last until the driver goes idle.
    if (fight_key_ && fight_key_->fight_id != page->fight_id)
    {
        reset_fight_scope();
    }
    // Clamped to 32 bits, the width of the counters it goes into.
    const auto group_size = static_cast<std::uint32_t>(std::min<std::size_t>(page->enemy_group.size(), UINT32_MAX));
    largest_enemy_count_ = std::max(largest_enemy_count_, group_size);
    // The key can't tell apart two foes of one fight with the same name and level; the size and
    // uid check below covers that case.
    const FightKey key{.fight_id = page->fight_id, .enemy = page->enemy.name, .level = page->enemy.level};
    const bool same_fight = fight_key_ && fight_key_->fight_id == page->fight_id;
    // Finds a switch between look-alike foes. Say three of one name and level have uids 11, 12 and
    // 13 and 11 is tracked: a page listing just 12 and 13 has the same key, but the group shrank
    // and 11 is gone, so the opponent changed.
    if (same_fight && *fight_key_ == key && tracked_group_size_ && page->enemy_group.size() < *tracked_group_size_)
    {
        // A smaller group alone proves nothing while the tracked foe is still listed: someone else
        // has fallen. With no tracked uid, the shrinking has to do as evidence.
        const bool tracked_gone =
            !tracked_uid_ ||
            std::ranges::none_of(page->enemy_group, [&](const bp::GroupMember& m) { return m.uid == *tracked_uid_; });
        if (tracked_gone)
        {
            // Level 0 is recorded as no level here and in the records below.
            step.records.emplace_back(bj::OpponentChanged{
                .opponent = page->enemy.name,
                .level = page->enemy.level == 0 ? std::nullopt : std::optional<std::uint16_t>(page->enemy.level),
                .is_bot = ruzad_ived::plugins::battle::page::parser_ops::opponent_is_bot(*page)});
        }
    }
    tracked_group_size_ = page->enemy_group.size();
    // Cleared first, so that a uid from the previous page does not survive when both lookups fail.
    tracked_uid_.reset();
    if (const auto it = std::ranges::find_if(
            page->enemy_group,
            [&](const bp::GroupMember& m) { return m.uid == page->turn.enemy; });
        it != page->enemy_group.end())
    {
        // The uid the turn form names is the surest match; the name lookup runs just when the
        // group does not list it.
        tracked_uid_ = it->uid;
    }
    else if (const auto by_name = std::ranges::find_if(
                 page->enemy_group,
                 [&](const bp::GroupMember& m) {
                     // Names can repeat within a group, so current and full hp must agree too. If
                     // several members still match, the first listed is taken.
                     return ruzad_ived::plugins::battle::page::parser_ops::listed_name_matches(
                                m.name,
                                page->enemy.name) &&
                            m.hp == page->enemy.hp && m.hp_max == page->enemy.hp_max;
                 });
             by_name != page->enemy_group.end())
    {
        tracked_uid_ = by_name->uid;
    }

    // True for a new opponent within the same fight as well, since the key holds name and level
    // besides the fight id.
    const bool new_fight = !fight_key_ || *fight_key_ != key;
    if (!new_fight && !reroute_)
    {
        return;
    }
    // Cleared before routing, so one request leads to one extra routing.
    reroute_ = false;
    route(step, *page, new_fight);
    if (new_fight)
    {
        // Read before the key is overwritten: it tells a first opponent, recorded as a fight
        // started, from a change of opponent.
        const bool had_key = fight_key_.has_value();
        fight_key_ = key;
        const std::optional<std::uint16_t> level =
            page->enemy.level == 0 ? std::nullopt : std::optional<std::uint16_t>(page->enemy.level);
        if (had_key)
        {
            step.records.emplace_back(bj::OpponentChanged{
                .opponent = page->enemy.name,
                .level = level,
                .is_bot = ruzad_ived::plugins::battle::page::parser_ops::opponent_is_bot(*page)});
        }
        else
        {
            step.records.emplace_back(bj::FightStarted{
                .opponent = page->enemy.name,
                .level = level,
                .is_bot = ruzad_ived::plugins::battle::page::parser_ops::opponent_is_bot(*page),
                .foes = group_size});
        }
    }
}

// Sets `active_group_` to the first group that takes the enemy, or clears it when none does.
// `new_fight` is false when the same opponent is routed again, which then logs less and raises no
// boss alert.
void BattleDriver::route(Step& step, const bp::InProgress& page, bool new_fight)
{
    (void)step;
    // Read afresh on each routing, so a changed boss list counts from the next one. Without the
    // settings port the lists are empty.
    const auto bosses = driver_pieces::read_bosses(
        ports_.player_battle_setting ? ports_.player_battle_setting("bosses") : std::nullopt);
    const bool bot = ruzad_ived::plugins::battle::page::parser_ops::opponent_is_bot(page);
    const bool boss = ruzad_ived::rules::replies::is_boss_name(page.enemy.name, bosses);
    const std::string_view suffix = new_fight ? "" : " after a settings change";
    // The order of `groups_` is the priority: a broad group placed first hides the narrower ones
    // after it.
    const auto it =
        std::ranges::find_if(groups_, [&](const cfg::BattleGroup& g) { return group_takes(g, page, bot, boss); });
    if (it != groups_.end())
    {
        // Routing the same opponent again to a group with the same id is not logged.
        if (!active_group_ || active_group_->id != it->id || new_fight)
        {
            common::log::info(
                LOG_TARGET,
                "battle: routed to group '{}' (id={}, range={}-{}){} — enemy='{}' lvl={} kind={} boss={} fight={}",
                it->name,
                it->id,
                it->range.min,
                it->range.max,
                suffix,
                page.enemy.name,
                page.enemy.level,
                bot ? "bot" : "player",
                boss,
                page.fight_id);
        }
        // Most fights route to the group held or just ended: a copy only when it differs.
        if (!active_group_ || *active_group_ != *it)
        {
            // Whole groups are compared, not ids, so a group edited under the same id is replaced
            // by its new version.
            if (ended_group_ && *ended_group_ == *it)
            {
                active_group_ = std::move(ended_group_);
                // A moved-from optional still holds a value, so it has to be emptied by hand or
                // the hollow group would be compared next time.
                ended_group_.reset();
            }
            else
            {
                active_group_ = *it;
            }
        }
    }
    else
    {
        // The warning comes once per opponent or when a held group is lost; routing again with
        // still no match is quiet.
        if (active_group_ || new_fight)
        {
            common::log::warn(
                LOG_TARGET,
                "battle: no group matched enemy='{}' lvl={} fight={}{} — driver idle",
                page.enemy.name,
                page.enemy.level,
                page.fight_id,
                suffix);
        }
        active_group_.reset();
    }
    // The insert stands last on purpose of order: a name enters the set just when its alert is
    // raised, and a repeat of it in the set stops a second one.
    if (new_fight && boss && notified_bosses_.insert(page.enemy.name).second)
    {
        boss_alert(page);
    }
}

// Raises two separate alerts: the notification goes out whenever its port is set, and the clan
// line needs the setting switched on as well.
void BattleDriver::boss_alert(const bp::InProgress& page)
{
    if (ports_.notify)
    {
        ports_.notify(nt::BossBattle{.boss = driver_pieces::clean_name(page.enemy.name)});
    }
    std::optional<nlohmann::json> flag =
        ports_.player_battle_setting ? ports_.player_battle_setting("notifyClanOnBoss") : std::nullopt;
    // The player's own setting wins when it is a boolean, so a player's false keeps the clan line
    // silent even if the global one is true. A missing or odd value falls back to the global
    // setting.
    if (!flag || !flag->is_boolean())
    {
        flag = ports_.global_battle_setting ? ports_.global_battle_setting("notifyClanOnBoss") : std::nullopt;
    }
    // The type is tested before `get<bool>`, which throws on a value that is not a boolean.
    if (!flag || !flag->is_boolean() || !flag->get<bool>() || !ports_.clan_alert)
    {
        return;
    }
    std::optional<std::string> location;
    if (ports_.player_state)
    {
        const auto state = ports_.player_state();
        std::optional<std::string> square;
        // Coordinates give a square just on the world map with a known tile; elsewhere the label
        // is made without one.
        if (std::holds_alternative<stores::player_state::OnWorldMap>(state.place) && state.tile_known)
        {
            square = boss_sightings::map_square_label(state.x, state.y);
        }
        location = boss_sightings::mine_location_label(state, square);
    }
    // The raw name goes in here because `clan_alert_text` cleans it itself.
    ports_.clan_alert(driver_pieces::clan_alert_text(page.enemy.name, location, page.fight_id));
}

// Gathers what the step rules need into one snapshot. It points into `step.page` and
// `active_group_`, so it must be used before either changes; `decide` hands it over at once.
sc::DecisionInput BattleDriver::decision_input(const Step& step) const
{
    const rt::Instant now = rt::Clock::now() + (step.woken ? std::chrono::milliseconds(WAKE_EARLY_MS) : 0ms);
    sc::DecisionInput input;
    // With no deadline the field keeps its default instead of being set to 0, which would read as
    // a pause that has run out.
    if (pause_deadline_)
    {
        input.pause_remaining_ms = remaining_ms(pause_deadline_, now);
    }
    if (start_counts() && start_deadline_)
    {
        input.start_remaining_ms = remaining_ms(start_deadline_, now);
    }
    if (end_screen_seen_at_)
    {
        // Measured with the real clock, not the one moved ahead: an early wake-up must not make
        // the end screen look older than it is.
        input.end_screen_ms = saturating_ms(rt::Clock::now() - *end_screen_seen_at_);
    }
    input.groups = groups_;
    input.hp_wait = hp_wait_;
    input.mp_wait = mp_wait_;
    input.used_items = used_items_;
    // Null when the step has no page, and likewise below when no group is active.
    input.page = step.page ? &*step.page : nullptr;
    input.active_group = active_group_ ? &*active_group_ : nullptr;
    if (ports_.player_state)
    {
        input.vitals = ports_.player_state().vitals;
    }
    input.settled_fight.fight_id = settlement_.fight_id;
    input.settled_fight.kind = settlement_.kind;
    input.settled_fight.finalize_vcode = settlement_.end_vcode;
    input.auto_turns = auto_turns_;
    input.automation_active = step.automation_active;
    input.captcha_active = step.captcha;
    input.hunting = ports_.hunting && ports_.hunting();
    input.surrender_sent = surrender_sent_;
    return input;
}

// Runs the step rules from `from`, puts their commands into the step in place of those it held,
// and returns the new phase without storing it.
vocab::BattlePhase BattleDriver::decide(Step& step, const vocab::BattlePhase& from)
{
    // After an «Авто-Ход» the stored page may still be the round it answered;
    // from rest, that round counts as sent until the game shows the next one.
    vocab::BattlePhase start = from;
    // After a manual turn for round A, a page still showing A is judged from AwaitingRound instead
    // of rest, so the same round does not look unanswered. A page with round B, or no fight page
    // at all, drops the mark.
    if (single_turn_vcode_)
    {
        const auto* page = step.page ? std::get_if<bp::InProgress>(&*step.page) : nullptr;
        if (page != nullptr && page->turn.vcode == *single_turn_vcode_)
        {
            if (is<ph::Idle>(from) || is<ph::Stopped>(from))
            {
                start = ph::AwaitingRound{.vcode = *single_turn_vcode_};
            }
        }
        else
        {
            single_turn_vcode_.reset();
        }
    }
    auto decision = sc::decide_battle_step(start, decision_input(step));
    step.commands = std::move(decision.commands);
    return std::move(decision.phase);
}

// Plans and sends one turn at the user's request, and just from rest; in any other phase the
// request changes nothing and gives no notice. It has the active group's scenario planned
// directly, without going through `decide`.
vocab::BattlePhase BattleDriver::single_turn(Step& step)
{
    const bool resting = is<ph::Idle>(phase_) || is<ph::Stopped>(phase_);
    const auto* page = step.page ? std::get_if<bp::InProgress>(&*step.page) : nullptr;
    vocab::BattlePhase next = phase_;
    if (resting && step.page && !step.captcha && page != nullptr && active_group_)
    {
        const sc::PlanInputs inputs{
            .page = *page,
            .scenario = active_group_->scenario,
            .recovery = active_group_->recovery,
            .scrolls = active_group_->scrolls.items,
            .used = used_items_};
        auto plan = sc::plan_turn(inputs);
        if (plan)
        {
            next = ph::SubmittingSingle{.vcode = page->turn.vcode};
            // Potions go before scrolls in the one list the turn carries.
            auto items = plan->potion_codes;
            items.insert(items.end(), plan->scroll_codes.begin(), plan->scroll_codes.end());
            step.commands.emplace_back(cmd::Turn{
                .form = page->turn,
                .inu = plan->strikes_field,
                .inb = plan->block_field,
                .ina = plan->magic_field,
                .items = std::move(items),
                .summary = plan->summary});
        }
        else
        {
            // A plan that can't be made halts the driver with the planner's reason, so the user
            // sees why instead of a silent refusal.
            next = ph::Halted{.reason = plan.error().text};
        }
    }
    // Both results of planning differ from the resting phases, so an unchanged phase means that no
    // turn was planned.
    if (resting && next == phase_)
    {
        // Off the battle screen the step has no page: it is not our turn.
        std::string text;
        // A captcha is named first because it blocks the turn even when page and group are fine.
        if (step.captcha)
        {
            text = fmt::format("{} недоступен: сначала решите каптчу", SINGLE_TURN);
        }
        else if (page != nullptr && !active_group_)
        {
            text = fmt::format("{}: нет группы боя для этого противника", SINGLE_TURN);
        }
        else if (page != nullptr)
        {
            text = "Авто-Ход: нечего выполнить";
        }
        else
        {
            text = fmt::format("{} недоступен: сейчас не ваш ход", SINGLE_TURN);
        }
        // Logged before the notice, which moves the text away.
        common::log::info(LOG_TARGET, "battle: «Авто-Ход» no-op — {}", text);
        if (ports_.notice)
        {
            ports_.notice(std::move(text));
        }
    }
    return next;
}

// Maps one event and the current phase to the next phase. `phase_` itself is left alone, while
// commands and records go into the step and counters and deadlines change here. An event that does
// not fit the phase returns it unchanged, which is how late replies and wake-ups are passed over.
vocab::BattlePhase BattleDriver::next_phase(Step& step)
{
    const vocab::BattleEvent& event = *step.event;
    if (std::holds_alternative<ev::Page>(event))
    {
        if (waits_for_action(phase_))
        {
            // The reply decides how these phases end; judging a page meanwhile could issue a
            // second command beside the one in flight.
            return phase_;
        }
        if (is<ph::WaitingRegen>(phase_) || is<ph::WaitingFinishDelay>(phase_))
        {
            // The same finished fight may be shown again during these waits and must not restart
            // them; a fight in progress ends the wait.
            const bool fresh = step.page && std::holds_alternative<bp::InProgress>(*step.page);
            return fresh ? decide(step, phase_) : phase_;
        }
        return decide(step, phase_);
    }
    if (std::holds_alternative<ev::LeftBattlePage>(event))
    {
        // An action in flight outlives the page, as its reply is still to come; anything else
        // falls back to rest.
        return waits_for_action(phase_) ? phase_ : vocab::BattlePhase(ph::Idle{});
    }
    if (std::holds_alternative<ev::Config>(event) || std::holds_alternative<ev::SetFightPause>(event))
    {
        // A surrender in flight is kept as it is; every other phase is judged again under the new
        // settings or pause.
        return is<ph::Surrendering>(phase_) ? phase_ : decide(step, phase_);
    }
    if (std::holds_alternative<ev::SingleTurn>(event))
    {
        return single_turn(step);
    }
    if (const auto* outcome = std::get_if<ev::ActionOutcome>(&event))
    {
        using K = vocab::BattleActionKind;
        const bool ok = outcome->result.has_value();
        // A lambda, so that the error is read just on the failed paths; a successful result holds
        // none.
        const auto halted = [&] {
            return vocab::BattlePhase(ph::Halted{.reason = outcome->result.error()});
        };
        // Here and below both phase and kind must match, so a reply to an action the driver has
        // moved on from falls through to the unchanged phase.
        if (is<ph::Submitting>(phase_) && outcome->kind == K::BattleTurn)
        {
            if (ok)
            {
                // The increment stands first so that every successful automatic turn is counted,
                // whatever the other conditions say. The first one starts the delay: with
                // `delay_min` 3 the deadline is three minutes from now. This has to precede
                // `decide`, which reads both values.
                if (++auto_turns_ == 1 && start_delay_ == StartDelay::Armed && active_group_ &&
                    active_group_->stop.start_delay.on)
                {
                    start_deadline_ =
                        rt::Clock::now() + std::chrono::minutes(active_group_->stop.start_delay.delay_min);
                }
                return decide(step, phase_);
            }
            // With a captcha up, a failed turn is no reason to halt: the step is judged again as
            // if from rest.
            return step.captcha ? decide(step, ph::Idle{}) : halted();
        }
        if (is<ph::SubmittingSingle>(phase_) && outcome->kind == K::BattleTurn)
        {
            if (!ok)
            {
                return halted();
            }
            // Remembers the answered round for `decide`. The turn is not added to `auto_turns_`,
            // so it does not start the delay.
            single_turn_vcode_ = std::get<ph::SubmittingSingle>(phase_).vcode;
            return ph::Idle{};
        }
        if (is<ph::Surrendering>(phase_) && outcome->kind == K::BattleGiveUp)
        {
            return ok ? decide(step, phase_) : halted();
        }
        if (is<ph::EndingBattle>(phase_) && outcome->kind == K::EndBattle)
        {
            return ok ? vocab::BattlePhase(ph::Idle{}) : halted();
        }
        // One phase covers both claims, victory and draw, so either reply closes it.
        if (is<ph::ClaimingTimeout>(phase_) &&
            (outcome->kind == K::ClaimTimeoutVictory || outcome->kind == K::ClaimDraw))
        {
            return ok ? vocab::BattlePhase(ph::Idle{}) : halted();
        }
        if (is<ph::Finalizing>(phase_) && outcome->kind == K::FinalizeBattle)
        {
            return ok ? vocab::BattlePhase(ph::Idle{}) : halted();
        }
        if (is<ph::Butchering>(phase_) && outcome->kind == K::Carve)
        {
            // A failed carve ends in rest instead of a halt; after a successful one the next step
            // is decided at once.
            return ok ? decide(step, ph::Idle{}) : vocab::BattlePhase(ph::Idle{});
        }
        return phase_;
    }
    if (const auto* change = std::get_if<ev::ModifierChanged>(&event))
    {
        if (change->change == vocab::ModifierChange::Off && is<ph::PausedCaptcha>(phase_))
        {
            return decide(step, phase_);
        }
        // Turns in flight keep their phase and wait for their reply. The settling phases do give
        // way, and their late reply then matches no phase and changes nothing.
        if (change->change == vocab::ModifierChange::On && (is<ph::AwaitingRound>(phase_) || settling(phase_)))
        {
            return ph::PausedCaptcha{.vcode = vocab::phase_vcode(phase_)};
        }
        return phase_;
    }
    if (const auto* resume = std::get_if<ev::Resume>(&event))
    {
        // A resume that comes after a new fight or another event has ended the wait is dropped.
        if (!is<ph::WaitingRegen>(phase_) && !is<ph::WaitingFinishDelay>(phase_))
        {
            return phase_;
        }
        const auto* settled = step.page ? std::get_if<bp::Settled>(&*step.page) : nullptr;
        if (const auto* end = std::get_if<vocab::SettleEnd>(&resume->form))
        {
            // The form on the current page goes before the one stored when the wait began, as its
            // code may have changed since; the stored one serves when the page has none.
            const vocab::EndForm form = settled != nullptr && settled->end ? *settled->end : end->form;
            step.commands.emplace_back(cmd::EndBattle{.form = form});
            return ph::EndingBattle{.vcode = form.vcode};
        }
        const auto& scheduled = std::get<vocab::SettleFinalize>(resume->form);
        // The same preference as for the end form: current page first, scheduled form otherwise.
        const vocab::FinalizeForm form = settled != nullptr && settled->finalize ? *settled->finalize : scheduled.form;
        step.commands.emplace_back(cmd::Finalize{.vcode = form.vcode, .st = form.st});
        return ph::Finalizing{.vcode = form.vcode};
    }
    if (std::holds_alternative<ev::SkipPause>(event))
    {
        if (!is<ph::PausedAfterFirstStep>(phase_))
        {
            return phase_;
        }
        const auto source = std::get<ph::PausedAfterFirstStep>(phase_).source;
        // Both deadlines go before `decide` runs, or its input would still show time left.
        // Resolved instead of Armed keeps a later first turn from starting the delay again.
        pause_deadline_.reset();
        start_delay_ = StartDelay::Resolved;
        start_deadline_.reset();
        if (pause_wake_)
        {
            // The wake-up belonged to the deadline just cleared and has nothing left to end.
            pause_wake_->abort();
            pause_wake_.reset();
        }
        common::log::info(
            LOG_TARGET,
            "battle: {} pause released by hand — resuming now",
            vocab::pause_source_log_form(source));
        step.records.emplace_back(bj::PauseSkipped{.source = source});
        return decide(step, phase_);
    }
    // `PauseWakeup` and `StartDelayResolved`.
    return is<ph::PausedAfterFirstStep>(phase_) ? decide(step, phase_) : phase_;
}

} // namespace rozuz_ovezoz::plugins::battle::driver
