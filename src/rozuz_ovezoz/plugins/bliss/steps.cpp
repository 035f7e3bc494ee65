/*
 * Runs a sequence's bliss step: it first decides from the player state whether a drink is needed,
 * then queues a UseBliss request and waits for its answer. The answer is turned into a step
 * result: a drunk item is Done, and a missing, refused or failed one goes through failure with the
 * step's optional flag and a text for the player.
 */
#include "rozuz_ovezoz/plugins/bliss/steps.hpp"

#include <fmt/format.h>

#include "common/log.hpp"
#include "rozuz_ovezoz/plugins/bliss/actions/kinds.hpp"
#include "rozuz_ovezoz/proxy_state/proxy_state.hpp"
#include "rozuz_ovezoz/sequences/steps.hpp"
#include "rozuz_ovezoz/stores/tiredness.hpp"
#include "ruzad_ived/plugins/bliss/items.hpp"

namespace rozuz_ovezoz::plugins::bliss::steps
{

namespace
{

namespace outcome = sequences::outcome;
namespace seq = ruzad_ived::plugins::sequences::records;
namespace waits = sequences::waits;
using sequences::LOG_TARGET;
using sequences::StepOutcome;
using sequences::steps::failure;
using waits::RunContext;

using sequences::steps::effective_plugins;

} // namespace

StepOutcome drink_bliss(RunContext& run, const seq::DrinkBliss& step)
{
    namespace bliss = ruzad_ived::plugins::bliss::items;
    const auto plugins = effective_plugins(run);
    const auto settings = bliss::read_bliss_settings(&plugins);
    if (step.check_tiredness)
    {
        // Unknown tiredness does not count as rested, so the step then goes on to ask for the
        // drink.
        const auto rested = [](const auto& state) {
            return state.fatigue_known && state.fatigue == 0;
        };
        auto state = proxy_state::snapshot_player_state(*run.ports.proxy_state);
        // Only an estimate above 0 is worth a refresh: a value of 0 already ends the step. With an
        // estimated 12, the refresh runs and the state is read again, since the first snapshot
        // does not change by itself; if it now says 0, nothing is drunk.
        if (!rested(state) && state.fatigue_estimated)
        {
            stores::tiredness::refresh_tiredness(run.ports.tiredness, "sequence", std::chrono::seconds(5));
            state = proxy_state::snapshot_player_state(*run.ports.proxy_state);
        }
        if (rested(state))
        {
            common::log::info(LOG_TARGET, "sequence: tiredness is 0%, bliss not needed — step skipped");
            return outcome::Done{};
        }
    }
    auto answer = waits::deferred_action_wait<kinds::BlissOutcome>(run, [&](auto reply) {
        return kinds::UseBliss{
            .choice = kinds::BlissChoice{.kind = bliss::BlissDrink::Kind::Blazh, .order = settings.order},
            .reply = std::move(reply)};
    });
    // The wait can end with a step result of its own in place of a reply. It is handed on as it
    // is, and the reply must not be read in that case.
    if (auto* ended = std::get_if<StepOutcome>(&answer))
    {
        return std::move(*ended);
    }
    auto& reply = std::get<kinds::BlissOutcome>(answer);
    if (const auto* drank = std::get_if<kinds::BlissDrank>(&reply))
    {
        common::log::info(LOG_TARGET, "sequence: drank «{}»", bliss::bliss_item_display_name(drank->item));
        return outcome::Done{};
    }
    if (std::holds_alternative<kinds::BlissMissing>(reply))
    {
        return failure(
            step.optional,
            fmt::format(
                "нет ни Зелья, ни Эликсира Блаженства{}",
                settings.keep_last_bliss_potion ? " (последний заряд «Зелья Блаженства» не тратится)" : ""));
    }
    if (std::holds_alternative<kinds::BlissRefused>(reply))
    {
        return failure(step.optional, "игра не приняла блаж — возможно, он ещё действует");
    }
    // BlissFailed is the one alternative left after the three checks above, so this get cannot
    // throw. A new outcome in the variant needs its own branch before this line.
    return failure(step.optional, fmt::format("не удалось выпить блаж: {}", std::get<kinds::BlissFailed>(reply).text));
}

} // namespace rozuz_ovezoz::plugins::bliss::steps
