#include "rozuz_ovezoz/plugins/battle/driver.hpp"

#include <algorithm>
#include <array>
#include <random>
#include <thread>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "common/debug_text.hpp"
#include "common/log.hpp"
#include "rozuz_ovezoz/engine/task_loop.hpp"
#include "rozuz_ovezoz/plugins/battle/settle.hpp"
#include "runtime/select.hpp"
#include "ruzad_ived/page/battle/opponents.hpp"
#include "ruzad_ived/page/battle/parser_ops.hpp"
#include "ruzad_ived/page/battle/summary.hpp"
#include "ruzad_ived/page/names.hpp"
#include "ruzad_ived/plugins/battle/scenario/scenario.hpp"

namespace rozuz_ovezoz::plugins::battle::driver
{

namespace
{

namespace bp = ruzad_ived::page::battle::parser;
namespace ph = vocab::phase;
namespace ev = vocab::event;
namespace cmd = vocab::command;
namespace sc = ruzad_ived::plugins::battle::scenario;
namespace cfg = sc::config;
namespace bj = events::battle_journal;
namespace nt = ruzad_ived::plugins::notifications::notice;
using SettleVariant = bp::SettleKind::Variant;
using namespace std::chrono_literals;

constexpr std::string_view SETTLE_TARGET = settle::LOG_TARGET;
constexpr auto HAND_OFF_SPACING = 50ms;
constexpr std::uint32_t WAKE_EARLY_MS = 400;
constexpr std::uint32_t END_RETRY_SECS = 60;
constexpr std::size_t SHORT_NAME = 18;

template <class T>
bool is(const vocab::BattlePhase& phase)
{
    return std::holds_alternative<T>(phase);
}

bool waits_for_action(const vocab::BattlePhase& p)
{
    return is<ph::Submitting>(p) || is<ph::SubmittingSingle>(p) || is<ph::Surrendering>(p) || is<ph::EndingBattle>(p) ||
           is<ph::ClaimingTimeout>(p) || is<ph::Finalizing>(p) || is<ph::Butchering>(p);
}

bool settling(const vocab::BattlePhase& p)
{
    return is<ph::EndingBattle>(p) || is<ph::ClaimingTimeout>(p) || is<ph::Finalizing>(p);
}

bool end_group(const vocab::BattlePhase& p)
{
    return settling(p) || is<ph::HoldingEndBattle>(p) || is<ph::WaitingRegen>(p) || is<ph::WaitingFinishDelay>(p);
}

std::uint32_t remaining_ms(std::optional<rt::Instant> deadline, rt::Instant now)
{
    if (!deadline)
    {
        return 0;
    }
    return saturating_ms(*deadline - now);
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

// The game shortens long names in its lists: a listed name above 18 bytes
// stands for every full name it begins.
bool listed_name_matches(std::string_view listed, std::string_view full)
{
    return listed == full || (listed.size() > SHORT_NAME && full.starts_with(listed));
}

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

bool group_takes(const cfg::BattleGroup& group, const bp::InProgress& page, bool bot, bool boss)
{
    if (!group.on)
    {
        return false;
    }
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
    if (group.range.min > group.range.max || level < group.range.min || level > group.range.max)
    {
        return false;
    }
    const std::string enemy = ruzad_ived::names::normalize_name(page.enemy.name);
    bool any_name = false;
    for (const auto& name : group.enemy_names)
    {
        const std::string wanted = ruzad_ived::names::normalize_name(name);
        if (wanted.find_first_not_of(" \t\r\n") == std::string::npos)
        {
            continue;
        }
        any_name = true;
        if (enemy.find(wanted) != std::string::npos)
        {
            return true;
        }
    }
    return !any_name;
}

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
    if (fight_key_)
    {
        reroute_ = true;
    }
    if (active_group_)
    {
        const auto it =
            std::ranges::find_if(groups_, [&](const cfg::BattleGroup& g) { return g.on && g.id == active_group_->id; });
        active_group_ = it == groups_.end() ? std::nullopt : std::optional(*it);
    }
}

void BattleDriver::step_fight_pause(Step& step)
{
    const auto before = fight_pause_.kind;
    PauseCause cause = PauseCause::None;
    const BattlePage* page = step.page ? &*step.page : nullptr;
    if (!auto_battle_)
    {
        fight_pause_ = FightPauseState{};
    }
    else if (std::holds_alternative<ev::LeftBattlePage>(*step.event))
    {
        if (fight_pause_.kind == vocab::FightPause::Bound && fight_pause_.fight_over)
        {
            fight_pause_ = FightPauseState{};
            cause = PauseCause::LiftedFightEnded;
        }
    }
    else if (const auto* set = std::get_if<ev::SetFightPause>(step.event))
    {
        if (set->on)
        {
            if (fight_pause_.kind == vocab::FightPause::Off)
            {
                fight_pause_.kind = vocab::FightPause::Armed;
                cause = update_fight_pause(fight_pause_, page);
            }
        }
        else
        {
            cause = fight_pause_.kind == vocab::FightPause::Bound ? PauseCause::LiftedResumed : PauseCause::None;
            fight_pause_ = FightPauseState{};
        }
    }
    else
    {
        cause = update_fight_pause(fight_pause_, page);
    }
    if (fight_pause_.kind != before)
    {
        common::log::info(
            LOG_TARGET,
            "battle: fight pause {} → {} ({})",
            fight_pause_log(before),
            fight_pause_log(fight_pause_.kind),
            pause_cause_log_form(cause));
    }
    if (cause == PauseCause::Paused)
    {
        step.records.emplace_back(bj::FightPaused{});
    }
    else if (cause == PauseCause::LiftedResumed || cause == PauseCause::LiftedFightEnded)
    {
        step.records.emplace_back(bj::FightPauseLifted{
            .reason =
                cause == PauseCause::LiftedResumed ? bj::PauseLiftReason::Resumed : bj::PauseLiftReason::FightEnded});
    }
    step.automation_active = auto_battle_ && fight_pause_.kind != vocab::FightPause::Bound;
}

void BattleDriver::track_and_route(Step& step)
{
    const auto* page = step.page ? std::get_if<bp::InProgress>(&*step.page) : nullptr;
    if (page == nullptr)
    {
        return;
    }
    // A new fight straight after another (no idle step between, as from a
    // regeneration or finish wait) starts with nothing of the last one.
    if (fight_key_ && fight_key_->fight_id != page->fight_id)
    {
        reset_fight_scope();
    }
    const auto group_size = static_cast<std::uint32_t>(std::min<std::size_t>(page->enemy_group.size(), UINT32_MAX));
    largest_enemy_count_ = std::max(largest_enemy_count_, group_size);
    const FightKey key{.fight_id = page->fight_id, .enemy = page->enemy.name, .level = page->enemy.level};
    const bool same_fight = fight_key_ && fight_key_->fight_id == page->fight_id;
    if (same_fight && *fight_key_ == key && tracked_group_size_ && page->enemy_group.size() < *tracked_group_size_)
    {
        const bool tracked_gone =
            !tracked_uid_ ||
            std::ranges::none_of(page->enemy_group, [&](const bp::GroupMember& m) { return m.uid == *tracked_uid_; });
        if (tracked_gone)
        {
            step.records.emplace_back(bj::OpponentChanged{
                .opponent = page->enemy.name,
                .level = page->enemy.level == 0 ? std::nullopt : std::optional<std::uint16_t>(page->enemy.level),
                .is_bot = bp::opponent_is_bot(*page)});
        }
    }
    tracked_group_size_ = page->enemy_group.size();
    tracked_uid_.reset();
    if (const auto it = std::ranges::find_if(
            page->enemy_group,
            [&](const bp::GroupMember& m) { return m.uid == page->turn.enemy; });
        it != page->enemy_group.end())
    {
        tracked_uid_ = it->uid;
    }
    else if (const auto by_name = std::ranges::find_if(
                 page->enemy_group,
                 [&](const bp::GroupMember& m) {
                     return listed_name_matches(m.name, page->enemy.name) && m.hp == page->enemy.hp &&
                            m.hp_max == page->enemy.hp_max;
                 });
             by_name != page->enemy_group.end())
    {
        tracked_uid_ = by_name->uid;
    }

    const bool new_fight = !fight_key_ || *fight_key_ != key;
    if (!new_fight && !reroute_)
    {
        return;
    }
    reroute_ = false;
    route(step, *page, new_fight);
    if (new_fight)
    {
        const bool had_key = fight_key_.has_value();
        fight_key_ = key;
        const std::optional<std::uint16_t> level =
            page->enemy.level == 0 ? std::nullopt : std::optional<std::uint16_t>(page->enemy.level);
        if (had_key)
        {
            step.records.emplace_back(bj::OpponentChanged{
                .opponent = page->enemy.name,
                .level = level,
                .is_bot = bp::opponent_is_bot(*page)});
        }
        else
        {
            step.records.emplace_back(bj::FightStarted{
                .opponent = page->enemy.name,
                .level = level,
                .is_bot = bp::opponent_is_bot(*page),
                .foes = group_size});
        }
    }
}

void BattleDriver::route(Step& step, const bp::InProgress& page, bool new_fight)
{
    (void)step;
    const auto bosses =
        read_bosses(ports_.player_battle_setting ? ports_.player_battle_setting("bosses") : std::nullopt);
    const bool bot = bp::opponent_is_bot(page);
    const bool boss = ruzad_ived::plugins::replies::is_boss_name(page.enemy.name, bosses);
    const std::string_view suffix = new_fight ? "" : " after a settings change";
    const auto it =
        std::ranges::find_if(groups_, [&](const cfg::BattleGroup& g) { return group_takes(g, page, bot, boss); });
    if (it != groups_.end())
    {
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
        active_group_ = *it;
    }
    else
    {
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
    if (new_fight && boss && notified_bosses_.insert(page.enemy.name).second)
    {
        boss_alert(page);
    }
}

void BattleDriver::boss_alert(const bp::InProgress& page)
{
    if (ports_.notify)
    {
        ports_.notify(nt::BossBattle{.boss = clean_name(page.enemy.name)});
    }
    std::optional<nlohmann::json> flag =
        ports_.player_battle_setting ? ports_.player_battle_setting("notifyClanOnBoss") : std::nullopt;
    if (!flag || !flag->is_boolean())
    {
        flag = ports_.global_battle_setting ? ports_.global_battle_setting("notifyClanOnBoss") : std::nullopt;
    }
    if (!flag || !flag->is_boolean() || !flag->get<bool>() || !ports_.clan_alert)
    {
        return;
    }
    std::optional<std::string> location;
    if (ports_.player_state)
    {
        const auto state = ports_.player_state();
        std::optional<std::string> square;
        if (std::holds_alternative<player_state::OnWorldMap>(state.place) && state.tile_known)
        {
            square = map_square_label(state.x, state.y);
        }
        location = mine_location_label(state, square);
    }
    ports_.clan_alert(clan_alert_text(page.enemy.name, location, page.fight_id));
}

sc::DecisionInput BattleDriver::decision_input(const Step& step) const
{
    const rt::Instant now = rt::Clock::now() + (step.woken ? std::chrono::milliseconds(WAKE_EARLY_MS) : 0ms);
    sc::DecisionInput input;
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
        input.end_screen_ms = saturating_ms(rt::Clock::now() - *end_screen_seen_at_);
    }
    input.groups = groups_;
    input.hp_wait = hp_wait_;
    input.mp_wait = mp_wait_;
    input.used_items = used_items_;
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

vocab::BattlePhase BattleDriver::decide(Step& step, const vocab::BattlePhase& from)
{
    // After an «Авто-Ход» the stored page may still be the round it answered;
    // from rest, that round counts as sent until the game shows the next one.
    vocab::BattlePhase start = from;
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
            next = ph::Halted{.reason = plan.error().text};
        }
    }
    if (resting && next == phase_)
    {
        // The text names what the stored page shows, also off the battle screen.
        const auto stored = page_slot::battle_page_snapshot(ports_.actions.battle->page);
        page = stored ? std::get_if<bp::InProgress>(&*stored) : nullptr;
        std::string text;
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
        common::log::info(LOG_TARGET, "battle: «Авто-Ход» no-op — {}", text);
        if (ports_.notice)
        {
            ports_.notice(std::move(text));
        }
    }
    return next;
}

vocab::BattlePhase BattleDriver::next_phase(Step& step)
{
    const vocab::BattleEvent& event = *step.event;
    if (std::holds_alternative<ev::Page>(event))
    {
        if (waits_for_action(phase_))
        {
            return phase_;
        }
        if (is<ph::WaitingRegen>(phase_) || is<ph::WaitingFinishDelay>(phase_))
        {
            const bool fresh = step.page && std::holds_alternative<bp::InProgress>(*step.page);
            return fresh ? decide(step, phase_) : phase_;
        }
        return decide(step, phase_);
    }
    if (std::holds_alternative<ev::LeftBattlePage>(event))
    {
        return waits_for_action(phase_) ? phase_ : vocab::BattlePhase(ph::Idle{});
    }
    if (std::holds_alternative<ev::Config>(event) || std::holds_alternative<ev::SetFightPause>(event))
    {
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
        const auto halted = [&] {
            return vocab::BattlePhase(ph::Halted{.reason = outcome->result.error()});
        };
        if (is<ph::Submitting>(phase_) && outcome->kind == K::BattleTurn)
        {
            if (ok)
            {
                if (++auto_turns_ == 1 && start_delay_ == StartDelay::Armed && active_group_ &&
                    active_group_->stop.start_delay.on)
                {
                    start_deadline_ =
                        rt::Clock::now() + std::chrono::minutes(active_group_->stop.start_delay.delay_min);
                }
                return decide(step, phase_);
            }
            return step.captcha ? decide(step, ph::Idle{}) : halted();
        }
        if (is<ph::SubmittingSingle>(phase_) && outcome->kind == K::BattleTurn)
        {
            if (!ok)
            {
                return halted();
            }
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
        if (change->change == vocab::ModifierChange::On && (is<ph::AwaitingRound>(phase_) || settling(phase_)))
        {
            return ph::PausedCaptcha{.vcode = vocab::phase_vcode(phase_)};
        }
        return phase_;
    }
    if (const auto* resume = std::get_if<ev::Resume>(&event))
    {
        if (!is<ph::WaitingRegen>(phase_) && !is<ph::WaitingFinishDelay>(phase_))
        {
            return phase_;
        }
        // No end goes out while the game asks for the captcha.
        if (step.captcha)
        {
            return ph::PausedCaptcha{.vcode = vocab::phase_vcode(phase_)};
        }
        const auto* settled = step.page ? std::get_if<bp::Settled>(&*step.page) : nullptr;
        if (const auto* end = std::get_if<vocab::SettleEnd>(&resume->form))
        {
            const vocab::EndForm form = settled != nullptr && settled->end ? *settled->end : end->form;
            step.commands.emplace_back(cmd::EndBattle{.form = form});
            return ph::EndingBattle{.vcode = form.vcode};
        }
        const auto& scheduled = std::get<vocab::SettleFinalize>(resume->form);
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
        pause_deadline_.reset();
        start_delay_ = StartDelay::Resolved;
        start_deadline_.reset();
        if (pause_wake_)
        {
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

std::optional<ruzad_ived::page::battle::summary::BattleSummary> BattleDriver::summary_of(const bp::Settled& page) const
{
    const auto outcome = fight_outcome(page.log, page.own);
    ruzad_ived::page::battle::summary::BattleSummary out;
    out.outcome = outcome == bj::Outcome::Victory ? 0 : outcome == bj::Outcome::Defeat ? 1 : 2;
    out.damage = outcome == bj::Outcome::Victory ? page.own_damage : std::nullopt;
    out.opponents = largest_enemy_count_;
    out.trauma_pct = page.trauma;
    return out;
}

void BattleDriver::settle(Step& step, const vocab::BattlePhase& left)
{
    step.frame.reload.reset();
    start_refetch("battle-settled");
    const auto* outcome = std::get_if<ev::ActionOutcome>(step.event);
    const bool unconfirmed = outcome != nullptr && outcome->kind == vocab::BattleActionKind::EndBattle &&
                             outcome->result && *outcome->result == vocab::EndBattleOutcome::LeftOpen;
    const auto* settled = step.page ? std::get_if<bp::Settled>(&*step.page) : nullptr;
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

void BattleDriver::end_screen_work(Step& step)
{
    const auto* page = step.page ? std::get_if<bp::Settled>(&*step.page) : nullptr;
    if (page == nullptr || !is_end_screen(*page) || page->fight_id.empty())
    {
        return;
    }
    if (!end_screen_seen_at_)
    {
        end_screen_seen_at_ = rt::Clock::now();
    }
    // Both checks wait for the captcha to go: the slots keep the fight open.
    if (!step.captcha)
    {
        const auto switches = ports_.restore_switches ? ports_.restore_switches() : std::nullopt;
        if (switches && (switches->hp_enabled || switches->mp_enabled) && elixir_observed_fight_id_ != page->fight_id)
        {
            elixir_observed_fight_id_ = page->fight_id;
            step.restore_noted = *switches;
        }
        if (heal_checked_fight_id_ != page->fight_id)
        {
            heal_checked_fight_id_ = page->fight_id;
            step.heal_noted = true;
        }
    }
    if (summarized_fight_id_ == page->fight_id)
    {
        return;
    }
    summarized_fight_id_ = page->fight_id;
    const auto summary = *summary_of(*page);
    const auto exp = page->end ? parse_u32_text(page->end->fexp) : std::nullopt;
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
        ports_.chat_line(ruzad_ived::page::battle::summary::battle_summary_text(summary, std::nullopt));
    }
    if (summary.outcome == 1 && ports_.telegram_battle)
    {
        std::string text = "Противник неизвестен.";
        if (fight_key_ && fight_key_->fight_id == page->fight_id)
        {
            text = ruzad_ived::page::battle::opponents::describe_opponents(
                {.name = clean_name(fight_key_->enemy),
                 .more = largest_enemy_count_ > 0 ? largest_enemy_count_ - 1 : 0,
                 .level = fight_key_->level});
        }
        ports_.telegram_battle("Бой проигран", std::move(text));
    }
}

void BattleDriver::write_journal(Step& step)
{
    std::vector<BattleJournalEntry> entries;
    const std::uint64_t now = ports_.now_ms ? ports_.now_ms() : 0;
    for (auto& record : step.records)
    {
        if (const auto* finished = std::get_if<bj::Finished>(&record); finished && finished->fid)
        {
            const bool has_exp = finished->exp.has_value();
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

void BattleDriver::auto_logout(const vocab::StopReason& reason)
{
    if (!active_group_ || !active_group_->stop.logout)
    {
        return;
    }
    if (ports_.logout_muted && ports_.logout_muted())
    {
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

void BattleDriver::apply(Step& step, vocab::BattlePhase next)
{
    const vocab::BattlePhase old = phase_;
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
                minutes = whole_minutes(*paused->eta_ms);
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
                ports_.notice(pause_notice_text(paused->source, paused->eta_ms));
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
    step.frame.cover = is<ph::Submitting>(next) || is<ph::SubmittingSingle>(next) || is<ph::Surrendering>(next) ||
                       (active && (settling(next) || is<ph::Butchering>(next)));
    const bool left_action = is<ph::Submitting>(old) || is<ph::SubmittingSingle>(old) || is<ph::Surrendering>(old) ||
                             (step.automation_was_active && (settling(old) || is<ph::Butchering>(old))) ||
                             (is<ph::Butchering>(old) && is<ph::Idle>(next));
    if (left_action && !step.frame.cover && !settling(next))
    {
        const bool holds = frame_holds(next) || (is<ph::Idle>(next) && is<ph::Butchering>(old));
        step.frame.reload = holds ? frame_reload::FrameReloadKind::Replay : frame_reload::FrameReloadKind::Fresh;
    }
    const bool settled_now = settling(old) && is<ph::Idle>(next);
    if (settled_now)
    {
        settle(step, old);
    }

    // User notices.
    std::optional<ruzad_ived::page::battle::opponents::OpponentSummary> opponent;
    if (step.page)
    {
        if (const auto* fight = std::get_if<bp::InProgress>(&*step.page))
        {
            opponent = ruzad_ived::page::battle::opponents::OpponentSummary{
                .name = clean_name(fight->enemy.name),
                .more = 0,
                .level = fight->enemy.level};
        }
    }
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
        if (end_group(next) && !end_group(old) && step.page)
        {
            const BattlePage& page = *step.page;
            const auto* settled = std::get_if<bp::Settled>(&page);
            const std::vector<bp::LogLine>& log = std::visit(
                [](const auto& p) -> const auto& { return p.log; },
                page);
            const std::optional<bp::Combatant> own =
                settled != nullptr ? settled->own : std::optional(std::get<bp::InProgress>(page).own);
            bj::Finished finished;
            finished.outcome = fight_outcome(log, own);
            finished.fid = bp::fight_id(page);
            if (settled != nullptr && settled->end)
            {
                finished.exp = parse_u32_text(settled->end->fexp);
            }
            if (settled != nullptr && finished.outcome == bj::Outcome::Victory)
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
    const bool entered_stop = is<ph::Stopped>(next) && !is<ph::Stopped>(old);
    phase_ = std::move(next);
    end_screen_work(step);
    if (entered_stop)
    {
        auto_logout(std::get<ph::Stopped>(phase_).reason);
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
                    std::this_thread::sleep_until(*last_hand_off_ + HAND_OFF_SPACING);
                }
                last_hand_off_ = rt::Clock::now();
            }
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
    common::log::info(LOG_TARGET, "{}", landing_log_text(landed, minute));
    // Without the answer's Date or the target minute there is no error to record.
    if (const auto error = landing_error_secs(landed))
    {
        step.records.emplace_back(bj::TimedResumeLanded{.error_secs = *error});
    }
}

void BattleDriver::idle_reset(const Step& step)
{
    if (!is<ph::Idle>(phase_))
    {
        return;
    }
    const bool no_fight =
        std::holds_alternative<ev::LeftBattlePage>(*step.event) || !step.page || !shows_fight_in_progress(*step.page);
    if (!no_fight)
    {
        return;
    }
    if (active_group_ || fight_key_)
    {
        common::log::debug(LOG_TARGET, "battle: active group cleared (idle)");
    }
    active_group_.reset();
    fight_key_.reset();
    reroute_ = false;
    reset_fight_scope();
}

void BattleDriver::reset_fight_scope()
{
    notified_bosses_.clear();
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
    if (pause_wake_)
    {
        pause_wake_->abort();
        pause_wake_.reset();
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
    if (!active_group_)
    {
        return auto_turns_ > 0;
    }
    const auto& sd = active_group_->stop.start_delay;
    return sd.on && sd.delay_min > 0 && (!sd.first_turn || auto_turns_ > 0);
}

void BattleDriver::rearm_wakeup()
{
    std::optional<rt::Instant> start = start_counts() ? start_deadline_ : std::nullopt;
    std::optional<rt::Instant> pause;
    if (pause_deadline_)
    {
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
    const bool governs = start && (!pause || *start <= *pause);
    actions::arm_pause_wakeup(ports_.actions, deadline, governs, pause_wake_);
}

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
    if (!sd.first_turn)
    {
        start_deadline_ = rt::Clock::now() + std::chrono::minutes(sd.delay_min);
        rearm_wakeup();
    }
    if (ports_.actions.spawn)
    {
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

void BattleDriver::start_refetch(std::string_view reason)
{
    if (refetch_)
    {
        refetch_->handle.abort();
    }
    refetch_.reset();
    if (ports_.refetch)
    {
        refetch_ = ports_.refetch(reason);
    }
}

bool BattleDriver::refetch_running() const
{
    return refetch_ && !refetch_->done->load();
}

void BattleDriver::handle(vocab::BattleEvent event)
{
    Step step;
    step.event = &event;
    step.automation_was_active = automation_was_active_;
    step.woken = std::holds_alternative<ev::PauseWakeup>(event);
    if (step.woken)
    {
        auto record = lock_timed_resume_slot(ports_.actions.battle->timed_resume);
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
    if (!ports_.on_battle_page || ports_.on_battle_page())
    {
        step.page = page_slot::battle_page_snapshot(ports_.actions.battle->page);
    }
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
            trigger = fight->damage_dealt ? *fight->damage_dealt != 0 : auto_turns_ > 0;
        }
        if (trigger)
        {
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
        if (start_delay_ == StartDelay::Armed && active_group_ && active_group_->stop.start_delay.on &&
            !active_group_->stop.start_delay.first_turn && !start_deadline_)
        {
            start_deadline_ = rt::Clock::now() + std::chrono::minutes(active_group_->stop.start_delay.delay_min);
        }
        rearm_wakeup();
    }
    if (const auto* resolved = std::get_if<ev::StartDelayResolved>(&event);
        resolved && start_delay_ == StartDelay::Armed)
    {
        start_delay_ = StartDelay::Resolved;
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
    step.captcha = ports_.captcha_active && ports_.captcha_active();

    vocab::BattlePhase next = next_phase(step);
    apply(step, std::move(next));
    write_journal(step);
    hand_off(step);
    post_battle_watches(step);

    if (!waits_for_action(phase_))
    {
        pending_.reset();
    }
    if (!is<ph::WaitingRegen>(phase_) && !is<ph::WaitingFinishDelay>(phase_))
    {
        actions::cancel_scheduled_event(timed_, *ports_.actions.battle);
    }
    if (step.woken && is<ph::PausedAfterFirstStep>(phase_) && std::get<ph::PausedAfterFirstStep>(phase_).eta_ms)
    {
        rearm_wakeup();
    }
    idle_reset(step);
    const bool delay_configured = active_group_ && active_group_->stop.start_delay.on;
    const bool delay_running =
        start_delay_ == StartDelay::Armed || (start_delay_ == StartDelay::Resolved && start_deadline_);
    if (!delay_configured && !delay_running)
    {
        *lock_timed_resume_slot(ports_.actions.battle->timed_resume) = TimedResumeRecord{};
    }
    automation_was_active_ = step.automation_active;
    publish(step);
}

PreviewAnswer BattleDriver::preview() const
{
    if (ports_.captcha_active && ports_.captcha_active())
    {
        return std::unexpected(fmt::format("{} недоступен: сначала решите каптчу", PREVIEW));
    }
    const auto page = page_slot::battle_page_snapshot(ports_.actions.battle->page);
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
    const bool active = auto_battle_ && fight_pause_.kind != vocab::FightPause::Bound;
    if (const auto reason = ports_.refresh_reason(phase_, active))
    {
        start_refetch(*reason);
    }
}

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
