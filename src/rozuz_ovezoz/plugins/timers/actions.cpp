/*
 * Translates the replies of queued game actions into results the timer scheduler can act on. There
 * is one pure mapping for items, sets, abilities and complects; apart from logging they touch no
 * state. An empty reply means the action was dropped unanswered, and it becomes a retry in all
 * four. The other replies are split into final results and two kinds of retry, one for failures
 * and lost replies and one for a closed window. The functions are used as the classifiers of
 * deferred timer runs, so they are called on the task that waited for the reply.
 */
#include <utility>

#include <fmt/format.h>

#include "common/log.hpp"
#include "rozuz_ovezoz/action_queue/executors/items_kinds.hpp"
#include "rozuz_ovezoz/plugins/inventory/actions/kinds_complects.hpp"
#include "rozuz_ovezoz/plugins/player_actions/actions/kinds.hpp"
#include "rozuz_ovezoz/plugins/timers/timers.hpp"

namespace rozuz_ovezoz::plugins::timers
{

namespace
{

namespace pt = ruzad_ived::plugins::timers;
namespace r = ruzad_ived::plugins::timers::result;
namespace complects_kinds = rozuz_ovezoz::plugins::inventory::kinds_complects;
namespace items_kinds = rozuz_ovezoz::action_queue::executors::items_kinds;
namespace player_actions_kinds = rozuz_ovezoz::plugins::player_actions::kinds;

// The wait for a lost reply or a failed action, where nothing tells when the next try could
// succeed.
r::RetryAfter retry_later()
{
    return r::RetryAfter{pt::PASSING_RETRY};
}

// The wait for an action turned down because its window is closed at the moment.
r::RetryAfter retry_soon()
{
    return r::RetryAfter{pt::WINDOW_RETRY};
}

} // namespace

// `asked` is what this attempt requested, which is less than the timer's full count when earlier
// attempts already used some.
TimerRunResult item_run_result(
    std::string_view item,
    std::uint8_t asked,
    const std::optional<items_kinds::ConsumableUseOutcome>& reply)
{
    if (!reply)
    {
        common::log::warn(LOG_TARGET, "timers: «{}» use dropped before reply (queue cleared / dispatcher gone)", item);
        return retry_later();
    }
    // The final else takes whatever alternative is not named above and reads its `text`, so a new
    // outcome added to the variant lands there as a retry unless it gets a branch of its own.
    return std::visit(
        [&](const auto& answer) -> TimerRunResult {
            using Answer = std::decay_t<decltype(answer)>;
            if constexpr (std::is_same_v<Answer, items_kinds::ConsumableUsed>)
            {
                // With 3 asked, 3 used is Done and 2 used gives PartlyUsed{2, 3}; a count above
                // the request is Done as well.
                if (answer.uses >= asked)
                {
                    common::log::debug(LOG_TARGET, "timers: «{}» used ×{}", item, answer.uses);
                    return r::Done{};
                }
                common::log::info(LOG_TARGET, "timers: «{}» used ×{} of {}, then stopped", item, answer.uses, asked);
                return r::PartlyUsed{answer.uses, asked};
            }
            else if constexpr (std::is_same_v<Answer, items_kinds::ConsumableInterrupted>)
            {
                common::log::debug(
                    LOG_TARGET,
                    "timers: «{}» used ×{}, interrupted (will retry remainder)",
                    item,
                    answer.uses);
                // The uses already made go along with the result so that a later attempt can ask
                // for the remainder alone.
                return r::Interrupted{answer.uses};
            }
            else if constexpr (std::is_same_v<Answer, items_kinds::ConsumableNotConfirmed>)
            {
                common::log::debug(
                    LOG_TARGET,
                    "timers: «{}» used ×{}, then a use consumed nothing (no retry)",
                    item,
                    answer.uses);
                // Kept apart from an interruption: a use that consumed nothing is not tried again,
                // and only the confirmed uses are passed on.
                return r::Unconfirmed{answer.uses};
            }
            else if constexpr (std::is_same_v<Answer, items_kinds::ConsumableOutOfStock>)
            {
                // Passes on the executor's flag unchanged, so the scheduler can word the two
                // out-of-stock cases differently.
                return r::OutOfStock{answer.only_kept};
            }
            else if constexpr (std::is_same_v<Answer, items_kinds::ConsumableNotUsableNow>)
            {
                return r::UnavailableNow{};
            }
            else if constexpr (std::is_same_v<Answer, items_kinds::ConsumableRefused>)
            {
                common::log::info(
                    LOG_TARGET,
                    "timers: «{}» used ×{}, then refused: {}",
                    item,
                    answer.uses,
                    answer.message);
                // Refusal of an item is a final result with the server's message, unlike a refused
                // ability below, which is retried.
                return r::Refused{answer.message, answer.uses};
            }
            else
            {
                common::log::warn(LOG_TARGET, "timers: «{}» use failed: {}", item, answer.text);
                return retry_later();
            }
        },
        *reply);
}

// Reduces the per-item lists of a set to one result by a fixed priority: used, then interrupted or
// failed, then refused, then not confirmed, then out of stock. The order of the checks is the
// rule, so moving one changes the outcome of mixed sets.
TimerRunResult set_run_result(std::string_view name, const std::optional<player_actions_kinds::SetUseOutcome>& reply)
{
    if (!reply)
    {
        common::log::warn(LOG_TARGET, "timers: set «{}» dropped before reply", name);
        return retry_later();
    }
    if (const auto* blocked = std::get_if<player_actions_kinds::SetBlocked>(&*reply))
    {
        common::log::debug(LOG_TARGET, "timers: set «{}» window closed ({}) — retrying", name, blocked->reason);
        return retry_soon();
    }
    // SetDone is taken as the only other alternative; std::get throws if the variant ever holds a
    // third.
    const auto& done = std::get<player_actions_kinds::SetDone>(*reply);
    common::log::info(
        LOG_TARGET,
        "timers: set «{}» fired — {} used, {} out-of-stock, {} not confirmed, {} refused, {} interrupted, {} failed",
        name,
        done.used.size(),
        done.out_of_stock.size(),
        done.not_confirmed.size(),
        done.refused.size(),
        done.interrupted.size(),
        done.failed.size());
    // One used item settles the run: 1 used and 2 failed is Done. A retry sends the whole set
    // again and would spend the used item a second time.
    if (!done.used.empty())
    {
        return r::Done{};
    }
    // Nothing was used up to here, so repeating the whole set repeats no confirmed use.
    if (!done.interrupted.empty() || !done.failed.empty())
    {
        return retry_later();
    }
    if (!done.refused.empty())
    {
        // The refused entries are joined into one text, as in "potion cap on a, b"; the count is 0
        // because the used list is empty at this point.
        return r::Refused{fmt::format("potion cap on {}", fmt::join(done.refused, ", ")), 0};
    }
    if (!done.not_confirmed.empty())
    {
        return r::Unconfirmed{0};
    }
    // What remains is a set whose items were all out of stock, or one that reported nothing; both
    // end the run without a retry.
    return r::Done{};
}

// A miss and an already active ability are answers in their own right and keep their own results;
// only a closed window, a failure and a lost reply lead to a retry.
TimerRunResult ability_run_result(std::string_view name, const std::optional<items_kinds::AbilityOutcome>& reply)
{
    if (!reply)
    {
        common::log::warn(LOG_TARGET, "timers: абилити «{}» dropped before reply", name);
        return retry_later();
    }
    return std::visit(
        [&](const auto& answer) -> TimerRunResult {
            using Answer = std::decay_t<decltype(answer)>;
            if constexpr (std::is_same_v<Answer, items_kinds::AbilityApplied>)
            {
                common::log::debug(LOG_TARGET, "timers: абилити «{}» — успех", name);
                return r::Done{};
            }
            else if constexpr (std::is_same_v<Answer, items_kinds::AbilityMissed>)
            {
                return r::AbilityFailed{};
            }
            else if constexpr (std::is_same_v<Answer, items_kinds::AbilityAlreadyApplied>)
            {
                return r::AbilityAlreadyActive{};
            }
            else if constexpr (std::is_same_v<Answer, items_kinds::AbilityUnavailable>)
            {
                return r::NotAvailable{};
            }
            else if constexpr (std::is_same_v<Answer, items_kinds::AbilityRefused>)
            {
                // AbilityRefused stands for a closed window here, so it takes the window wait and
                // not a final Refused.
                common::log::debug(LOG_TARGET, "timers: абилити «{}» window closed ({}) — retrying", name, answer.text);
                return retry_soon();
            }
            else
            {
                common::log::warn(LOG_TARGET, "timers: абилити «{}» use failed: {}", name, answer.text);
                return retry_later();
            }
        },
        *reply);
}

// Unlike an item, a complect has no partial result: it is equipped, unknown by that name, or tried
// again.
TimerRunResult complect_run_result(std::string_view name, const std::optional<complects_kinds::ComplectOutcome>& reply)
{
    if (!reply)
    {
        common::log::warn(LOG_TARGET, "timers: комплект «{}» dropped before reply", name);
        return retry_later();
    }
    return std::visit(
        [&](const auto& answer) -> TimerRunResult {
            using Answer = std::decay_t<decltype(answer)>;
            if constexpr (std::is_same_v<Answer, complects_kinds::ComplectEquipped>)
            {
                return r::Done{};
            }
            else if constexpr (std::is_same_v<Answer, complects_kinds::ComplectNotFound>)
            {
                // The name is copied because the result outlives the caller's string_view.
                return r::ComplectNotFound{std::string(name)};
            }
            else if constexpr (std::is_same_v<Answer, complects_kinds::ComplectUnavailable>)
            {
                common::log::debug(
                    LOG_TARGET,
                    "timers: комплект «{}» window closed ({}) — retrying",
                    name,
                    answer.reason);
                return retry_soon();
            }
            else
            {
                // The remaining alternative is treated as a passing failure and must carry a
                // `reason`.
                common::log::warn(LOG_TARGET, "timers: комплект «{}» equip failed: {}", name, answer.reason);
                return retry_later();
            }
        },
        *reply);
}

} // namespace rozuz_ovezoz::plugins::timers
