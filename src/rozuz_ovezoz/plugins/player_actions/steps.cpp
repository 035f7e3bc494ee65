/*
 * Runs one consumable set step of a sequence: it finds the set in the effective settings, turns
 * its items into a queue request and waits for the dispatcher's reply. A blocked reply leads to a
 * pause and another request, while a finished one is judged by its lists and ends the step. The
 * deadline is looked at before each request, so it also bounds the retries; a step without one
 * goes on until it is answered, stopped or ended by the wait.
 */
#include "rozuz_ovezoz/plugins/player_actions/steps.hpp"

#include <fmt/format.h>

#include "common/log.hpp"
#include "rozuz_ovezoz/plugins/player_actions/actions/kinds.hpp"
#include "rozuz_ovezoz/proxy_state/request_window.hpp"
#include "rozuz_ovezoz/sequences/control.hpp"
#include "rozuz_ovezoz/sequences/steps.hpp"
#include "ruzad_ived/plugins/consumable_sets/settings/consumable_sets.hpp"

namespace rozuz_ovezoz::plugins::player_actions::steps
{

namespace
{

namespace control = sequences::control;
namespace outcome = sequences::outcome;
namespace seq = ruzad_ived::plugins::sequences::records;
namespace waits = sequences::waits;
using sequences::LOG_TARGET;
using sequences::StepOutcome;
using sequences::steps::failure;
using sequences::steps::retry_pause_stopped;
using sequences::steps::settle_after;
using waits::RunContext;

using sequences::steps::effective_plugins;

} // namespace

StepOutcome use_set(RunContext& run, const seq::UseSet& step)
{
    // Worked out once, so that each retry asks for the same settling after the trip.
    const bool settle = settle_after(run);
    const auto plugins = effective_plugins(run);
    const auto section = plugins.find("consumable_sets");
    // A missing section is passed as null, and the lookup below decides what the step does.
    // `found` points into `sets`, so `sets` must stay alive and unchanged until the step returns.
    const auto sets = ruzad_ived::plugins::consumable_sets::settings::consumable_sets::parse_consumable_sets(
        section == plugins.end() ? nullptr : &section->second);
    const auto found = std::ranges::find(
        sets,
        step.set_id,
        &ruzad_ived::plugins::consumable_sets::settings::consumable_sets::ConsumableSet::id);
    if (found == sets.end())
    {
        return failure(step.optional, "набор упивки не найден (удалён?)");
    }
    if (found->items.empty())
    {
        common::log::debug(LOG_TARGET, "sequence: set «{}» is empty — nothing to use", found->name);
        // An empty set counts as done, not as a failure, and no inventory trip is queued for it.
        return outcome::Done{};
    }
    std::vector<kinds::ConsumableSetItem> items;
    for (const auto& item : found->items)
    {
        items.push_back(kinds::ConsumableSetItem{.item = item.item, .count = item.count});
    }
    for (;;)
    {
        // The comparison is strict: with a deadline of 1000 the step still runs at 1000 and is
        // skipped at 1001. A request already queued is not checked again here.
        if (step.deadline && proxy_state::request_window::unix_now_ms() > *step.deadline)
        {
            common::log::info(LOG_TARGET, "sequence: set «{}» skipped — past its deadline", found->name);
            control::post_line(
                run.ports,
                fmt::format("Упивка «{}» пропущена — время вышло", found->name),
                run.sequence.chat_kind);
            return outcome::Incomplete{fmt::format("набор «{}» пропущен — время вышло", found->name)};
        }
        auto answer = waits::deferred_action_wait<kinds::SetUseOutcome>(run, [&](auto reply) {
            // `items` is copied, not moved, because a blocked reply sends the loop round again and
            // the next request needs the full list.
            return kinds::UseConsumableSet{.items = items, .reply = std::move(reply), .reload_after = settle};
        });
        // A StepOutcome here means the wait itself ended the step, so there is no set reply to
        // read.
        if (auto* ended = std::get_if<StepOutcome>(&answer))
        {
            return std::move(*ended);
        }
        auto& reply = std::get<kinds::SetUseOutcome>(answer);
        if (const auto* blocked = std::get_if<kinds::SetBlocked>(&reply))
        {
            common::log::debug(LOG_TARGET, "sequence: set «{}» blocked ({}) — retrying", found->name, blocked->reason);
            if (auto stopped = retry_pause_stopped(run))
            {
                return *stopped;
            }
            continue;
        }
        const auto& done = std::get<kinds::SetDone>(reply);
        // One used item is enough: 1 used and 2 failed is still done. With nothing used, the step
        // is also done if only `not_confirmed` or `refused` have entries, or if all lists are
        // empty.
        if (!done.used.empty() || (done.out_of_stock.empty() && done.interrupted.empty() && done.failed.empty()))
        {
            return outcome::Done{};
        }
        // Interrupted and failed items are added up in the text: 2 out of stock, 1 interrupted and
        // 1 failed give «2 нет в инвентаре, 2 сбоев».
        return failure(
            step.optional,
            fmt::format(
                "набор «{}»: ничего не использовано ({} нет в инвентаре, {} сбоев)",
                found->name,
                done.out_of_stock.size(),
                done.interrupted.size() + done.failed.size()));
    }
}

} // namespace rozuz_ovezoz::plugins::player_actions::steps
