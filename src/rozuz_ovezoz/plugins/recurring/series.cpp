/*
 * Carries a recurring series forward by one repetition per run_series_step call. The step waits
 * until the character may act, sends the action through run_series_repetition, and gets the game's
 * reply mapped by bait_result or attack_result. A connected repetition is saved for resuming, its
 * fight is waited out, and after_connected picks what comes next. Every other result goes to
 * judge_miss, which either asks for a retry inside the same call or ends the step. Progress shown
 * to the user lives in the shared RunContext, while the miss counters live only as long as one
 * call.
 */
#include "rozuz_ovezoz/plugins/recurring/series.hpp"

#include <algorithm>
#include <array>
#include <limits>

#include <fmt/format.h>

#include "common/log.hpp"
#include "rozuz_ovezoz/plugins/fishing/actions/kinds.hpp"
#include "rozuz_ovezoz/plugins/player_actions/actions/kinds.hpp"
#include "rozuz_ovezoz/plugins/recurring/records/recurring.hpp"
#include "rozuz_ovezoz/proxy_state/proxy_state.hpp"
#include "rozuz_ovezoz/session/server_clock.hpp"
#include "rozuz_ovezoz/settings/activation.hpp"
#include "rozuz_ovezoz/settings/settings.hpp"
#include "ruzad_ived/plugins/player_actions/player_actions.hpp"
#include "ruzad_ived/plugins/sequences/texts.hpp"

namespace rozuz_ovezoz::plugins::recurring::series
{

namespace
{

namespace fishing_kinds = rozuz_ovezoz::plugins::fishing::kinds;
namespace player_actions_kinds = rozuz_ovezoz::plugins::player_actions::kinds;
namespace seq = ruzad_ived::plugins::sequences::records;
namespace ra = ruzad_ived::plugins::recurring::settings::recurring_action;
namespace texts = ruzad_ived::plugins::sequences::texts;
using texts::SeriesKind;
namespace outcome = sequences::outcome;
namespace ports = sequences::ports;
namespace waits = sequences::waits;
using sequences::LOG_TARGET;
using sequences::NOT_IN_BUILD;
using sequences::SequencePhase;
using waits::RunContext;
using waits::WaitAnswer;

// Floor for the step's own delay: a delay_ms of 0 or 250 still gives 400 ms, while 1500 stays
// 1500.
constexpr std::chrono::milliseconds MIN_PAUSE{400};
// Both retry delays pass through waits::scaled before the sleep, so the time really waited can
// differ from the constant.
constexpr std::chrono::seconds SHORT_RETRY{5};
constexpr std::chrono::seconds LONG_RETRY{60};

// ActionFailed results in a row a repetition takes, by kind; 0: no limit.
constexpr std::array<std::uint32_t, 4> FAILURE_LIMITS{1, 3, 0, 3};

// Repetitions are numbered from 1, so first = 3 means 2 are done. The guard keeps first = 0 at 0;
// without it the cast would wrap to 65535.
std::uint16_t done_before(const seq::SeriesAction& step)
{
    return step.first > 0 ? static_cast<std::uint16_t>(step.first - 1) : 0;
}

// For texts about a repetition that has not connected: with first = 3 and total = 5 it reports 2
// of 5.
std::string progress_before(const seq::SeriesAction& step)
{
    return texts::series_progress_text(texts::series_kind(step.action), done_before(step), step.total);
}

// Counts step.first itself as done, so it is right only once that repetition has connected.
std::string progress_after(const seq::SeriesAction& step)
{
    return texts::series_progress_text(texts::series_kind(step.action), step.first, step.total);
}

// "«Приманка Для Ботов» 2/5", for log lines.
std::string log_label(const seq::SeriesAction& step)
{
    return fmt::format(
        "«{}» {}",
        texts::series_item_name(step.action),
        ruzad_ived::plugins::player_actions::progress_label(step.first, step.total));
}

// Running, with `text` as the detail; published only on a change.
void show_detail(RunContext& run, std::string_view text)
{
    waits::set_phase_detail(run, SequencePhase::Running, text);
}

// Returns an owned string, so the caller can keep the puid after the settings lock is released;
// none when no player is active.
std::optional<std::string> active_puid(const ports::SequencePorts& ports)
{
    auto active = settings::lock_player_settings(*ports.player);
    if (!*active)
    {
        return std::nullopt;
    }
    return (*active)->puid.text();
}

void save_resume(
    const ports::SequencePorts& run_ports,
    const std::optional<std::string>& puid,
    const seq::SeriesAction& step)
{
    // The settings_changed lambda holds run_ports by reference, so these ports must not outlive
    // this call. The callbacks left empty here are not available while the record is being saved.
    const plugins::recurring::RecurringPorts ports{
        .player = run_ports.player.get(),
        .settings_changed = [&run_ports] { settings::activation::push_and_publish(run_ports.publish); },
        .start = {},
        .fetch_card = {},
        .own_nick = {},
    };
    // The view points into the caller's string and is valid for the length of this call.
    plugins::recurring::save_series_resume(
        ports,
        puid ? std::optional<std::string_view>(*puid) : std::nullopt,
        texts::connected_resume_record(step.action, step.first, step.total));
}

// The bots' break before a bait: none outside it or without a server clock.
std::optional<StepOutcome> wait_out_bot_break(RunContext& run, std::string_view step_label, std::string_view name)
{
    const auto now = rozuz_ovezoz::session::server_clock::server_clock_ms_of_day(*run.ports.clock.clock);
    if (!now)
    {
        return std::nullopt;
    }
    const auto pause = texts::bot_break(*now);
    if (!pause)
    {
        // None tells the caller to go on with the bait, the same answer as for a break that was
        // slept through.
        return std::nullopt;
    }
    common::log::info(LOG_TARGET, "sequence: «{}» waiting out the bot break until {}", name, pause->until);
    show_detail(run, texts::bot_break_detail(step_label, pause->until));
    const StepOutcome waited = waits::sleep_watched(run, std::chrono::seconds(pause->wait_secs));
    // Done from the sleep means the break passed undisturbed. It must not reach the caller as an
    // outcome, or the step would end before the bait was used; any other outcome does end it.
    if (std::holds_alternative<outcome::Done>(waited))
    {
        return std::nullopt;
    }
    return waited;
}

} // namespace

// Sorts the reply by how it should be retried, not just by success: NotUsed is not counted, while
// Refused and ActionFailed each have their own counter in judge_miss. The last branch takes every
// alternative not named above it and needs a text member, so a new alternative without one fails
// to compile.
RepetitionResult bait_result(
    const fishing_kinds::BaitOutcome& reply,
    ruzad_ived::plugins::inventory::page::inventory::BaitKind item)
{
    const std::string_view name = ruzad_ived::plugins::inventory::page::inventory::bait_item_name(item);
    return std::visit(
        [&]<class R>(const R& r) -> RepetitionResult {
            if constexpr (std::is_same_v<R, fishing_kinds::BaitEngaged>)
            {
                return repetition::Connected{};
            }
            else if constexpr (std::is_same_v<R, fishing_kinds::BaitNotCarried>)
            {
                return repetition::OutOfItems{};
            }
            else if constexpr (std::is_same_v<R, fishing_kinds::BaitNotUsable>)
            {
                // Counted against the failure limit of the kind, since waiting alone does not put
                // the button there.
                return repetition::ActionFailed{fmt::format("у «{}» нет кнопки «Использовать» — нужна природа", name)};
            }
            else if constexpr (std::is_same_v<R, fishing_kinds::BaitNotReached>)
            {
                // The inventory was not reached: nothing was spent, a short
                // retry after the wait for whatever came in between.
                return repetition::NotUsed{.reason = r.text, .long_retry = false};
            }
            else if constexpr (std::is_same_v<R, fishing_kinds::BaitNotConsumed>)
            {
                // Kept apart from ActionFailed because nothing was spent: refusals get the
                // minute's delay and a limit of their own.
                return repetition::Refused{fmt::format("игра не приняла «{}», заряды не списаны", name)};
            }
            else
            {
                return repetition::ActionFailed{r.text};
            }
        },
        reply);
}

// The reply alone does not prove a fight, so the caller also passes what page the session is on.
// As in bait_result, the last branch covers the remaining alternatives, which must have a reason
// member.
RepetitionResult attack_result(const player_actions_kinds::PlayerActionOutcome& reply, bool on_battle_page)
{
    return std::visit(
        [&]<class R>(const R& r) -> RepetitionResult {
            if constexpr (std::is_same_v<R, player_actions_kinds::PlayerUsed>)
            {
                // An accepted action counts as connected only if the battle page followed;
                // otherwise it is a failure and uses up one of the allowed attempts.
                if (on_battle_page)
                {
                    return repetition::Connected{};
                }
                return repetition::ActionFailed{"нападение не началось"};
            }
            else if constexpr (std::is_same_v<R, player_actions_kinds::PlayerOutOfStock>)
            {
                return repetition::OutOfItems{};
            }
            else if constexpr (std::is_same_v<R, player_actions_kinds::PlayerBlocked>)
            {
                // A blocked action is retried after the short delay and is not counted as a miss.
                return repetition::NotUsed{.reason = r.reason, .long_retry = false};
            }
            else
            {
                return repetition::ActionFailed{r.reason};
            }
        },
        reply);
}

// Each counter grows only on its own kind of miss, and a miss of one kind leaves the other count
// as it is. The caller must pass the same counters for all tries of one repetition, or the limits
// would not be reached.
MissVerdict judge_miss(const seq::SeriesAction& step, const RepetitionResult& result, MissCounters& counters)
{
    const std::string name = texts::series_item_name(step.action);
    const std::string progress = progress_before(step);
    if (const auto* none = std::get_if<repetition::NotUsed>(&result))
    {
        // No counter is touched here, so a repetition can be put off this way any number of times
        // without ending the series.
        return Retry{.delay = none->long_retry ? LONG_RETRY : SHORT_RETRY, .reason = none->reason};
    }
    if (const auto* refused = std::get_if<repetition::Refused>(&result))
    {
        ++counters.refusals;
        // The comparison is strict: refusal number MAX_SERIES_REFUSALS is still retried and the
        // one after it ends the step.
        if (counters.refusals > texts::MAX_SERIES_REFUSALS)
        {
            return outcome::Failed{texts::series_refused_text(name, progress)};
        }
        return Retry{.delay = LONG_RETRY, .reason = refused->reason};
    }
    if (const auto* failed = std::get_if<repetition::ActionFailed>(&result))
    {
        ++counters.failures;
        // The table is indexed by the position of the alternative in the action variant, so its
        // entries must follow the variant's order. A fifth alternative without an entry would make
        // at() throw.
        const std::uint32_t limit = FAILURE_LIMITS.at(step.action.index());
        // Unlike the refusal check, reaching the limit already ends the step: a limit of 3 allows
        // two retries and fails on the third failure, and a limit of 1 allows none.
        if (limit != 0 && counters.failures >= limit)
        {
            return outcome::Failed{fmt::format("{} ({})", failed->reason, progress)};
        }
        return Retry{.delay = SHORT_RETRY, .reason = failed->reason};
    }
    if (std::holds_alternative<repetition::OutOfItems>(result))
    {
        const std::string text = texts::series_out_of_stock_text(step.action);
        // Running out is a normal end only for an endless series (total 0) with something done.
        // With total = 0 and first = 4 it finishes early after 3 repetitions; with total = 5 and
        // first = 4, or with first = 1, it fails.
        if (step.total != 0 || step.first < 2)
        {
            return outcome::Failed{fmt::format("{} ({})", text, progress)};
        }
        return outcome::FinishEarly{fmt::format("{}, {}", text, progress)};
    }
    // A connected repetition is no miss; the caller does not ask.
    return outcome::Done{};
}

// A total of 0 means no end. With first = 2 of 5 the step is replaced by one with first = 3; with
// first = 5 of 5 the series ends.
StepOutcome after_connected(const seq::SeriesAction& step)
{
    if (step.total == 0 || step.first < step.total)
    {
        seq::SeriesAction next = step;
        // Saturates at 65535 instead of wrapping to 0, so a very long endless series keeps running
        // with its number standing still.
        next.first = step.first == std::numeric_limits<std::uint16_t>::max()
                         ? step.first
                         : static_cast<std::uint16_t>(step.first + 1);
        return outcome::ReplaceStep{std::move(next)};
    }
    // A completed series also ends through FinishEarly, which carries the final progress text.
    return outcome::FinishEarly{progress_after(step)};
}

// Queues the action and waits for its reply. The answer may hold an outcome, a result or both;
// both together mean the step has to end although the game did answer.
RepetitionAnswer run_series_repetition(RunContext& run, const ra::RecurringAction& action)
{
    if (const auto* bait = std::get_if<ra::Bait>(&action))
    {
        auto answer = waits::deferred_action_wait_through_stop<fishing_kinds::BaitOutcome>(run, [&](auto reply) {
            return fishing_kinds::UseBait{.reply = std::move(reply), .kind = bait->item};
        });
        RepetitionAnswer out{.outcome = std::move(answer.outcome), .result = std::nullopt, .performed = false};
        if (answer.reply)
        {
            out.result = bait_result(*answer.reply, bait->item);
        }
        // Set only when an ending outcome and a connected reply come together. An ordinary
        // connected repetition leaves it false, so callers must look at the result to learn
        // whether a fight began.
        out.performed = out.outcome && out.result && std::holds_alternative<repetition::Connected>(*out.result);
        return out;
    }
    // std::get throws for any other kind of action; run_series_step returns before this call for
    // Protect and Totem.
    const auto& attack = std::get<ra::Attack>(action);
    auto answer =
        waits::deferred_action_wait_through_stop<player_actions_kinds::PlayerActionOutcome>(run, [&](auto reply) {
            return player_actions_kinds::PlayerAction{
                .target_nick = attack.nick,
                .action_id = attack.action_id,
                .reply = std::move(reply),
                .mode = 1};
        });
    RepetitionAnswer out{.outcome = std::move(answer.outcome), .result = std::nullopt, .performed = false};
    if (answer.reply)
    {
        // Read after the reply has arrived, so it reflects the page the action led to. An unknown
        // page counts as no battle.
        const auto page = proxy_state::session_page_kind(*run.ports.proxy_state);
        const bool battle = page && page->variant == ruzad_ived::page::PageKind::Variant::Battle;
        out.result = attack_result(*answer.reply, battle);
    }
    out.performed = out.outcome && out.result && std::holds_alternative<repetition::Connected>(*out.result);
    return out;
}

// Loops over the tries of a single repetition; a connected one leaves the loop, and the next
// repetition comes as a new step with fresh counters.
StepOutcome run_series_step(RunContext& run, const seq::SeriesAction& step)
{
    const SeriesKind kind = texts::series_kind(step.action);
    const std::chrono::milliseconds pause = std::max(std::chrono::milliseconds(step.delay_ms), MIN_PAUSE);
    const std::string name = texts::series_item_name(step.action);
    const std::string label = log_label(step);
    // The index is clamped to the last label: with 3 labels and index 5 the third is used. Without
    // labels the item's name stands in.
    const std::string step_label =
        run.run.steps.empty() ? name : run.run.steps.at(std::min(run.run.step_index, run.run.steps.size() - 1));
    const bool pause_after_first = step.first >= 2;
    // The wait still comes first for these kinds, so a step that ends during it returns that
    // outcome and not the failure below.
    if (kind == SeriesKind::Protect || kind == SeriesKind::Totem)
    {
        auto ready = waits::wait_before_repetition(run, pause, step_label, pause_after_first);
        if (auto* ended = std::get_if<StepOutcome>(&ready))
        {
            return std::move(*ended);
        }
        return outcome::Failed{std::string(NOT_IN_BUILD)};
    }
    // Read once before any waiting, so the resume record belongs to the player who was active when
    // the step began.
    const std::optional<std::string> puid = active_puid(run.ports);
    // Left unset for the first repetition, when nothing is done yet; this also clears text from an
    // earlier step.
    run.run.repetition_text = step.first >= 2 ? std::optional<std::string>(progress_before(step)) : std::nullopt;
    MissCounters counters;
    bool pause_always = pause_after_first;
    bool first_wait = true;
    for (;;)
    {
        auto ready = waits::wait_before_repetition(run, pause, step_label, pause_always);
        if (auto* ended = std::get_if<StepOutcome>(&ready))
        {
            return std::move(*ended);
        }
        if (first_wait)
        {
            counters = {};
            first_wait = false;
        }
        // Checked on every pass, so a retry that runs into a break waits it out too.
        if (kind == SeriesKind::Bait)
        {
            if (auto ended = wait_out_bot_break(run, step_label, name))
            {
                return std::move(*ended);
            }
        }
        // Puts the plain label back after a break or retry text.
        show_detail(run, step_label);
        RepetitionAnswer answer = run_series_repetition(run, step.action);
        // The step ends with no fight drawn, so nothing is counted or saved.
        if (answer.outcome && !answer.performed)
        {
            return std::move(*answer.outcome);
        }
        // With neither an outcome nor a result, the try counts as NotUsed with an empty reason: a
        // short retry that is not counted.
        const RepetitionResult result = std::move(answer.result).value_or(repetition::NotUsed{});
        if (std::holds_alternative<repetition::Connected>(result))
        {
            common::log::info(LOG_TARGET, "sequence: {} connected", label);
            run.run.repetition_text = progress_after(step);
            // Saved before the pending outcome is returned and before the fight is waited out, so
            // a stop at either point does not lose the repetition that just connected.
            save_resume(run.ports, puid, step);
            if (answer.outcome)
            {
                return std::move(*answer.outcome);
            }
            // Holds the next repetition back until the fight no longer blocks the character.
            auto settled = waits::wait_while_blocked(run, std::nullopt);
            if (auto* ended = std::get_if<StepOutcome>(&settled))
            {
                return std::move(*ended);
            }
            return after_connected(step);
        }
        // Connected was handled above, so the Done at the end of judge_miss is not reached from
        // here.
        MissVerdict verdict = judge_miss(step, result, counters);
        if (auto* ended = std::get_if<StepOutcome>(&verdict))
        {
            return std::move(*ended);
        }
        const Retry& retry = std::get<Retry>(verdict);
        common::log::info(LOG_TARGET, "sequence: {} not used — retrying", label);
        common::log::debug(LOG_TARGET, "sequence: {} not used: {}", label, retry.reason);
        show_detail(run, fmt::format("{}: повтор — {}", step_label, retry.reason));
        if (waits::sleep_until_watched(run, rt::Clock::now() + waits::scaled(run.ports, retry.delay)) ==
            WaitAnswer::Stopped)
        {
            return outcome::Stopped{};
        }
        // The retry delay has just been waited, so the next pass no longer asks for the pause
        // between repetitions.
        pause_always = false;
    }
}

} // namespace rozuz_ovezoz::plugins::recurring::series
