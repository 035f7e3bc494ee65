/*
 * Performs the step at the run's current index and answers with a StepOutcome. run_step picks the
 * handler by the step's kind: toggles write a setting, items, abilities and scrolls go out as
 * deferred actions whose reply is awaited, and most other kinds call a function held in the run's
 * ports. RunContext is the state they share; it carries the ports, the command channel and the
 * sequence. A wait can itself end a step, so handlers pass such an outcome on before they look at
 * a reply. Refusals and failures come back as outcomes with a text for the player.
 */
#include "rozuz_ovezoz/sequences/steps.hpp"

#include <functional>
#include <type_traits>

#include <fmt/format.h>

#include "common/log.hpp"
#include "rozuz_ovezoz/action_queue/executors/items_kinds.hpp"
#include "rozuz_ovezoz/proxy/self_fetch.hpp"
#include "rozuz_ovezoz/sequences/control.hpp"
#include "rozuz_ovezoz/settings/feature_edits.hpp"
#include "rozuz_ovezoz/settings/settings.hpp"
#include "ruzad_ived/plugins/sequences/texts.hpp"

namespace rozuz_ovezoz::sequences::steps
{

namespace
{

namespace items_kinds = rozuz_ovezoz::action_queue::executors::items_kinds;
namespace seq = ruzad_ived::plugins::sequences::records;
namespace texts = ruzad_ived::plugins::sequences::texts;
using waits::RunContext;
using waits::WaitAnswer;

// Shown while a long feature task winds down after a stop.
constexpr std::string_view SELL_STOP_TEXT = "Останавливаю продажу…";
constexpr std::string_view FEATURE_STOP_TEXT = "Останавливаю…";

} // namespace

// Picks how a step's failure weighs on the run: an optional step gives Incomplete, which is
// remembered while the run goes on, a required one gives Failed. The text is the same in both
// cases.
StepOutcome failure(bool optional, std::string text)
{
    if (optional)
    {
        return outcome::Incomplete{std::move(text)};
    }
    return outcome::Failed{std::move(text)};
}

// True when the step after the current one does not touch the page. Callers use it to decide
// whether this step has to settle the page itself or can leave that to its successor.
bool settle_after(const RunContext& run)
{
    return !seq::next_step_touches_page(run.sequence.steps, run.index);
}

// Takes the settings as they apply to the current player and keeps only the plugins part. They are
// computed anew on each call, so a caller that needs one consistent view should hold on to the
// result.
ruzad_ived::settings::SectionMap effective_plugins(RunContext& run)
{
    return settings::effective_plugin_settings(*run.ports.settings, *run.ports.player).plugins;
}

// Waits out the pause before a retry. An empty result means try again; a value is the outcome the
// caller must return at once. Only the Stopped answer ends the step, any other lets the retry go
// ahead.
std::optional<StepOutcome> retry_pause_stopped(RunContext& run)
{
    if (waits::retry_pause(run) == WaitAnswer::Stopped)
    {
        return outcome::Stopped{};
    }
    return std::nullopt;
}

namespace
{

StepOutcome toggle(RunContext& run, const seq::Toggle& step)
{
    const std::string_view name = texts::toggle_feature_name(step.feature);
    // Must come before the cast below: only 0 to 5 are turned into an AutomationSwitch. The name
    // is looked up first because the failure text needs it too, so the lookup also receives
    // numbers above 5.
    if (step.feature > 5)
    {
        return outcome::Failed{fmt::format("{}: {}", name, NOT_IN_BUILD)};
    }
    auto done = settings::feature_edits::set_automation_switch(
        run.ports.publish,
        static_cast<settings::feature_edits::AutomationSwitch>(step.feature),
        step.on);
    if (done)
    {
        return outcome::Done{};
    }
    // This error is shown as it is, after the feature's name; other errors are wrapped in a text
    // saying the setting was not written.
    if (done.error() == settings::feature_edits::NO_ISLAND_POINT)
    {
        return outcome::Failed{fmt::format("{}: {}", name, done.error())};
    }
    return outcome::Failed{fmt::format("{}: настройка не записана ({})", name, done.error())};
}

// Uses an item the requested number of times, ordering the whole remainder in one action. Only an
// interruption leads to another round, and that round asks just for what is left; the other
// replies end the step.
StepOutcome use_item(RunContext& run, const seq::UseItem& step)
{
    // A count of 0 is treated as 1, so the step orders at least one use.
    std::uint8_t remaining = std::max<std::uint8_t>(step.count, 1);
    for (;;)
    {
        // The lambda reads remaining by reference, so an order made after an interruption carries
        // the reduced count.
        auto answer = waits::deferred_action_wait<items_kinds::ConsumableUseOutcome>(run, [&](auto reply) {
            return items_kinds::UseConsumable{.item_id = step.item, .reply = std::move(reply), .count = remaining};
        });
        // The wait answers with either a finished StepOutcome or the executor's reply. The first
        // means the step is over and no reply exists to be read.
        if (auto* ended = std::get_if<StepOutcome>(&answer))
        {
            return std::move(*ended);
        }
        auto& reply = std::get<items_kinds::ConsumableUseOutcome>(answer);
        // An unconfirmed use counts as done: the item is not ordered a second time.
        if (std::holds_alternative<items_kinds::ConsumableUsed>(reply) ||
            std::holds_alternative<items_kinds::ConsumableNotConfirmed>(reply))
        {
            return outcome::Done{};
        }
        if (const auto* broke = std::get_if<items_kinds::ConsumableInterrupted>(&reply))
        {
            // Keeps the subtraction below from wrapping around and ends the step once nothing is
            // left. With a count of 5, a break after 2 uses leaves 3; a second break after 3 uses
            // meets 3 >= 3 and is done.
            if (broke->uses >= remaining)
            {
                return outcome::Done{};
            }
            common::log::debug(
                LOG_TARGET,
                "sequence: «{}» interrupted at ×{} — retrying remainder",
                step.item,
                broke->uses);
            // A break with 0 uses leaves the count as it was, and the same order is repeated after
            // the pause. The number of retries has no limit here; a stop during the pause ends
            // them.
            remaining = static_cast<std::uint8_t>(remaining - broke->uses);
            if (auto stopped = retry_pause_stopped(run))
            {
                return *stopped;
            }
            continue;
        }
        if (const auto* none = std::get_if<items_kinds::ConsumableOutOfStock>(&reply))
        {
            const std::string name = texts::consumable_display_name(step.item);
            if (none->only_kept)
            {
                return outcome::Failed{fmt::format("«{}» — остался только последний заряд — не тратится", name)};
            }
            return outcome::Failed{fmt::format("«{}» нет в инвентаре", name)};
        }
        if (std::holds_alternative<items_kinds::ConsumableNotUsableNow>(reply))
        {
            return outcome::Failed{
                fmt::format("«{}» есть в сумке, но сейчас недоступен", texts::consumable_display_name(step.item))};
        }
        // A refusal ends the step as done whatever the number of uses, even 0, so the run moves
        // on; the message goes to the log only.
        if (const auto* refused = std::get_if<items_kinds::ConsumableRefused>(&reply))
        {
            common::log::info(
                LOG_TARGET,
                "sequence: «{}» used ×{}, then refused: {}",
                step.item,
                refused->uses,
                refused->message);
            return outcome::Done{};
        }
        // The last kind of reply left. std::get throws if the variant holds something else, so a
        // new reply kind needs its own branch above.
        return outcome::Failed{fmt::format("«{}»: {}", step.item, std::get<items_kinds::ConsumableFailed>(reply).text)};
    }
}

// Orders one use of an ability and repeats it only while the reply is a refusal. A miss or an
// effect already active counts as done, while an unavailable ability fails the step.
StepOutcome use_ability(RunContext& run, const seq::UseAbility& step)
{
    const std::string_view name = texts::ability_name(step.ability);
    for (;;)
    {
        auto answer = waits::deferred_action_wait<items_kinds::AbilityOutcome>(run, [&](auto reply) {
            return items_kinds::UseAbility{.reply = std::move(reply), .ability = step.ability};
        });
        if (auto* ended = std::get_if<StepOutcome>(&answer))
        {
            return std::move(*ended);
        }
        auto& reply = std::get<items_kinds::AbilityOutcome>(answer);
        if (std::holds_alternative<items_kinds::AbilityApplied>(reply))
        {
            return outcome::Done{};
        }
        if (std::holds_alternative<items_kinds::AbilityMissed>(reply))
        {
            common::log::info(LOG_TARGET, "sequence: ability «{}» proc failed", name);
            return outcome::Done{};
        }
        if (std::holds_alternative<items_kinds::AbilityAlreadyApplied>(reply))
        {
            common::log::info(LOG_TARGET, "sequence: ability «{}» already active", name);
            return outcome::Done{};
        }
        if (std::holds_alternative<items_kinds::AbilityUnavailable>(reply))
        {
            return outcome::Failed{fmt::format("абилити «{}» недоступна (откат / заряды / склонность)", name)};
        }
        // Unlike a refused item, a refused ability is tried again after the retry pause, for as
        // long as the refusals last and no stop comes.
        if (const auto* blocked = std::get_if<items_kinds::AbilityRefused>(&reply))
        {
            common::log::debug(LOG_TARGET, "sequence: ability blocked ({}) — retrying", blocked->text);
            if (auto stopped = retry_pause_stopped(run))
            {
                return *stopped;
            }
            continue;
        }
        return outcome::Failed{fmt::format("абилити «{}»: {}", name, std::get<items_kinds::AbilityFailed>(reply).text)};
    }
}

StepOutcome teleport_scroll(RunContext& run, const seq::TeleportScroll& step)
{
    auto answer = waits::deferred_action_wait<items_kinds::ScrollOutcome>(run, [&](auto reply) {
        return items_kinds::UseTeleportScroll{.reply = std::move(reply), .wtelid = step.destination};
    });
    if (auto* ended = std::get_if<StepOutcome>(&answer))
    {
        return std::move(*ended);
    }
    auto& reply = std::get<items_kinds::ScrollOutcome>(answer);
    if (std::holds_alternative<items_kinds::ScrollApplied>(reply))
    {
        return outcome::Done{};
    }
    // The executor answers a failure only for a use that did not happen (the
    // inventory not opened, the form not sent, the use ignored); once used it
    // answers applied. A scroll that was not used is not tried again.
    std::string text = std::holds_alternative<items_kinds::ScrollNotCarried>(reply)
                           ? std::string("нет Свитка Телепорта в инвентаре")
                           : fmt::format("Свиток Телепорта: {}", std::get<items_kinds::ScrollFailed>(reply).text);
    // Done lets the run continue with its next step after the alert. No walk is started here, so
    // the way on foot has to come from the steps that follow.
    if (step.walk_on_failure)
    {
        control::post_alert_line(run.ports, fmt::format("{}; иду пешком", text), 0);
        return outcome::Done{};
    }
    return outcome::Failed{std::move(text)};
}

// The frame of a feature that may take long; this build's features answer at
// their first poll, so only a command seen at that instant changes anything. A
// stop still shows its text before the step ends stopped; a closed channel
// ends it at once.
StepOutcome long_task(RunContext& run, std::string_view stop_text, StepOutcome answer)
{
    // Takes at most one command and does not wait for it; an empty channel gives the prepared
    // answer straight away.
    auto got = run.commands.try_recv();
    if (!got)
    {
        if (got.error() == rt::TryRecvError::Closed)
        {
            return outcome::Stopped{};
        }
        return answer;
    }
    // A stop discards the prepared answer. Other commands go to handle_running_command, whose
    // result is ignored, so the answer stands.
    if (std::holds_alternative<command::Stop>(*got))
    {
        waits::set_phase_detail(run, SequencePhase::Running, stop_text);
        return outcome::Stopped{};
    }
    (void)waits::handle_running_command(run, std::move(*got));
    return answer;
}

// Args is deduced from the runner alone: type_identity_t keeps the trailing arguments out of
// deduction, so they convert to the types the port's signature asks for instead of clashing with
// them.
template <typename... Args>
StepOutcome feature_step(
    RunContext& run,
    const std::function<StepOutcome(RunContext&, Args...)>& runner,
    std::type_identity_t<Args>... args)
{
    // A port left empty would throw when called; here it becomes an ordinary failed step.
    if (!runner)
    {
        return outcome::Failed{std::string(NOT_IN_BUILD)};
    }
    return runner(run, args...);
}

StepOutcome auto_sell_run(RunContext& run)
{
    const bool settle = settle_after(run);
    auto ready = waits::readiness_wait(run);
    // A wait that ended the step never reached the sale: nothing to settle.
    if (auto* ended = std::get_if<StepOutcome>(&ready))
    {
        return std::move(*ended);
    }
    // Incomplete rather than Failed, so the run goes on past this step and the text is kept for
    // its final result.
    StepOutcome result = long_task(run, SELL_STOP_TEXT, outcome::Incomplete{std::string(NOT_IN_BUILD)});
    // Reached for each result of long_task, a stop included. The fetch is left out when the next
    // step touches the page.
    if (settle)
    {
        run.ports.fetch_main_page("auto-sell-run");
    }
    return result;
}

} // namespace

StepOutcome run_step(RunContext& run)
{
    // at() throws if the index is past the end. The step is held by reference, so the sequence's
    // steps must not be changed or moved until the handler returns; a step that wants another in
    // its place answers ReplaceStep instead.
    const seq::ActionStep& step = run.sequence.steps.at(run.index);
    return std::visit(
        [&]<class S>(const S& s) -> StepOutcome {
            if constexpr (std::is_same_v<S, seq::Toggle>)
            {
                return toggle(run, s);
            }
            else if constexpr (std::is_same_v<S, seq::EquipComplect>)
            {
                return feature_step(run, run.ports.feature_steps.equip_complect, s);
            }
            else if constexpr (std::is_same_v<S, seq::BeltPocket>)
            {
                return feature_step(run, run.ports.feature_steps.belt_pocket, s);
            }
            else if constexpr (std::is_same_v<S, seq::UseSet>)
            {
                return feature_step(run, run.ports.feature_steps.use_set, s);
            }
            else if constexpr (std::is_same_v<S, seq::UseItem>)
            {
                return use_item(run, s);
            }
            else if constexpr (std::is_same_v<S, seq::UseAbility>)
            {
                return use_ability(run, s);
            }
            else if constexpr (std::is_same_v<S, seq::DrinkBliss>)
            {
                return feature_step(run, run.ports.feature_steps.drink_bliss, s);
            }
            else if constexpr (std::is_same_v<S, seq::TeleportScroll>)
            {
                return teleport_scroll(run, s);
            }
            else if constexpr (std::is_same_v<S, seq::PauseSeconds>)
            {
                return waits::sleep_watched(run, std::chrono::seconds(s.seconds));
            }
            else if constexpr (std::is_same_v<S, seq::RandomPause>)
            {
                // The length is drawn when the step runs, so running the same step again draws a
                // new one. Both bounds are in milliseconds.
                return waits::sleep_watched(run, waits::random_pause_duration(s.min_ms, s.max_ms));
            }
            else if constexpr (std::is_same_v<S, seq::EnterBuilding>)
            {
                return feature_step(run, run.ports.feature_steps.enter_building, s);
            }
            else if constexpr (std::is_same_v<S, seq::CastleBuff>)
            {
                return feature_step(run, run.ports.feature_steps.castle_buff, s);
            }
            else if constexpr (std::is_same_v<S, seq::LeaveBuilding>)
            {
                return feature_step(run, run.ports.feature_steps.leave_building, s);
            }
            else if constexpr (std::is_same_v<S, seq::AutoSellRun>)
            {
                return auto_sell_run(run);
            }
            else if constexpr (std::is_same_v<S, seq::Unavailable>)
            {
                return outcome::Failed{std::string(NOT_IN_BUILD)};
            }
            else if constexpr (std::is_same_v<S, seq::WalkToTile>)
            {
                using Target = ruzad_ived::plugins::movement::route::TravelTarget;
                // Both walking kinds share the walk port; the Target alternative, Tile here and
                // Building below, tells it which one was asked for.
                return feature_step(run, run.ports.feature_steps.walk, Target{Target::Tile{s.tile}});
            }
            else if constexpr (std::is_same_v<S, seq::WalkToBuilding>)
            {
                using Target = ruzad_ived::plugins::movement::route::TravelTarget;
                return feature_step(run, run.ports.feature_steps.walk, Target{Target::Building{s.town, s.enter}});
            }
            else if constexpr (std::is_same_v<S, seq::SeriesAction>)
            {
                return feature_step(run, run.ports.feature_steps.series_action, s);
            }
            else if constexpr (std::is_same_v<S, seq::CheckFairQuests>)
            {
                return feature_step(run, run.ports.feature_steps.check_fair_quests, s);
            }
            else if constexpr (std::is_same_v<S, seq::FairShopBuy>)
            {
                return feature_step(run, run.ports.feature_steps.fair_shop_buy, s);
            }
            else if constexpr (std::is_same_v<S, seq::CountFairItems>)
            {
                return feature_step(run, run.ports.feature_steps.count_fair_items, s);
            }
            else if constexpr (std::is_same_v<S, seq::TakeFairQuests>)
            {
                return feature_step(run, run.ports.feature_steps.take_fair_quests, s);
            }
            else if constexpr (std::is_same_v<S, seq::HandInFairQuests>)
            {
                // This port also receives the settle flag, since the handler behind it cannot be
                // followed by a fetch from here as the sale is.
                return feature_step(run, run.ports.feature_steps.hand_in_fair_quests, s, settle_after(run));
            }
            else if constexpr (
                std::is_same_v<S, seq::AcceptBattle> || std::is_same_v<S, seq::AttackFort> ||
                std::is_same_v<S, seq::UseStatue>)
            {
                // These kinds fail the run, but a stop already waiting in the channel wins and the
                // step ends as stopped.
                return long_task(run, FEATURE_STOP_TEXT, outcome::Failed{std::string(NOT_IN_BUILD)});
            }
            else if constexpr (std::is_same_v<S, seq::AwaitSiege>)
            {
                return feature_step(run, run.ports.feature_steps.await_siege, s);
            }
            else if constexpr (std::is_same_v<S, seq::JoinCityDefence>)
            {
                return feature_step(run, run.ports.feature_steps.join_city_defence, s);
            }
            else
            {
                // Depends on S, so it is checked only for a kind that no branch above takes:
                // adding a step kind without a branch stops the build here.
                static_assert(std::is_same_v<S, void>, "every step kind has its runner");
            }
        },
        step);
}

} // namespace rozuz_ovezoz::sequences::steps
