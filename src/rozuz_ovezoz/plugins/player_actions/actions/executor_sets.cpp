/*
 * Uses a list of consumables one after another as a single set and sorts what became of each into
 * the lists of one SetDone. use_consumable_set checks once that the character is free to act, then
 * runs the items in order. Each result passes through file_set_item, which both updates the lists
 * and words the chat line. A run that fails outright ends the set, and the items behind it are
 * filed as interrupted. The frame is settled once at the end, from the last page that a run
 * brought back.
 */
#include "rozuz_ovezoz/plugins/player_actions/actions/executor_sets.hpp"

#include <type_traits>
#include <utility>

#include <fmt/format.h>

#include "common/log.hpp"
#include "rozuz_ovezoz/action_queue/executors/items_kinds.hpp"
#include "rozuz_ovezoz/events/client_notices.hpp"
#include "rozuz_ovezoz/plugins/inventory/actions/executor.hpp"
#include "ruzad_ived/plugins/inventory/page/consumables.hpp"

namespace rozuz_ovezoz::plugins::player_actions::executor_sets
{

namespace
{

namespace consumables = ruzad_ived::plugins::inventory::page::consumables;
namespace session = action_queue::executors::session;
namespace util = action_queue::util;
using action_queue::excursion::SettleMode;
using namespace action_queue;
using namespace plugins::inventory::executor_items;
// The item executors' log target: the set's lines read as theirs.
using plugins::inventory::executor_items::LOG_TARGET;

// Joins the names as «A», «B». An id that the consumables table doesn't know is shown raw: items
// queued behind a failure are filed without a lookup, so unknown ids can reach this point.
std::string quoted_names(const std::vector<std::string>& ids)
{
    std::string out;
    for (const std::string& id : ids)
    {
        if (!out.empty())
        {
            out += ", ";
        }
        const ConsumableDef* row = consumables::find_consumable(id);
        out += "«";
        out += row != nullptr ? std::string(row->name) : id;
        out += "»";
    }
    return out;
}

// The interrupted row of the outcome table: used pieces stay used.
std::optional<std::string> file_interrupted(kinds::SetDone& lists, const ConsumableDef& row, std::uint8_t uses)
{
    // Nothing was spent, so the item gets no chat line of its own; set_interrupted_line names it
    // later together with the others.
    if (uses == 0)
    {
        lists.interrupted.emplace_back(row.id);
        return std::nullopt;
    }
    // A partly used item goes to used only. With 3 pieces spent it is filed as ×3 and is absent
    // from the interrupted list, so the closing line doesn't call it unused.
    lists.used.push_back({.item = std::string(row.id), .count = uses});
    return fmt::format("Упивка: «{}» — использовано ×{}, остальное прервано", row.name, uses);
}

} // namespace

// Files one item's result into lists and returns its chat line, or nullopt when there is nothing
// to say in chat. Entries in used have a nonzero count on every path, which lets callers read a
// non-empty used list as "something was spent". An id listed twice in the set gets an entry for
// each run; counts are not merged.
std::optional<std::string> file_set_item(
    kinds::SetDone& lists,
    const ConsumableDef& row,
    const std::expected<action_queue::executors::items_kinds::ConsumableUseOutcome, ConsumableRunFailure>& result)
{
    const std::string id(row.id);
    if (!result)
    {
        return file_interrupted(lists, row, result.error().uses);
    }
    return std::visit(
        [&](const auto& outcome) -> std::optional<std::string> {
            using T = std::decay_t<decltype(outcome)>;
            if constexpr (std::is_same_v<T, action_queue::executors::items_kinds::ConsumableUsed>)
            {
                if (outcome.uses > 0)
                {
                    lists.used.push_back({.item = id, .count = outcome.uses});
                }
                return fmt::format("Упивка: использовано «{}» ×{}", row.name, outcome.uses);
            }
            else if constexpr (std::is_same_v<T, action_queue::executors::items_kinds::ConsumableInterrupted>)
            {
                return file_interrupted(lists, row, outcome.uses);
            }
            else if constexpr (std::is_same_v<T, action_queue::executors::items_kinds::ConsumableNotConfirmed>)
            {
                // Zero uses means nothing is known to be spent. Otherwise the confirmed pieces
                // count as used, and only the chat line tells that the rest is uncertain.
                if (outcome.uses == 0)
                {
                    lists.not_confirmed.push_back(id);
                    return fmt::format("Упивка: «{}» — использование не подтверждено", row.name);
                }
                lists.used.push_back({.item = id, .count = outcome.uses});
                return fmt::format("Упивка: «{}» — использовано ×{}, остаток не подтверждён", row.name, outcome.uses);
            }
            else if constexpr (std::is_same_v<T, action_queue::executors::items_kinds::ConsumableOutOfStock>)
            {
                // A last charge held back is filed as out of stock too; only the wording differs.
                lists.out_of_stock.push_back(id);
                return fmt::format(
                    "Упивка: «{}» — {}",
                    row.name,
                    outcome.only_kept ? "остался только последний заряд — не тратится" : "нет в наличии");
            }
            else if constexpr (std::is_same_v<T, action_queue::executors::items_kinds::ConsumableNotUsableNow>)
            {
                lists.failed.push_back(id);
                return fmt::format("Упивка: «{}» есть в сумке, но сейчас недоступен", row.name);
            }
            else if constexpr (std::is_same_v<T, action_queue::executors::items_kinds::ConsumableRefused>)
            {
                // A refusal after some successful uses is filed under used, not refused; the
                // game's message still reaches the chat line.
                if (outcome.uses > 0)
                {
                    lists.used.push_back({.item = id, .count = outcome.uses});
                }
                else
                {
                    lists.refused.push_back(id);
                }
                return fmt::format("Упивка: «{}» ×{} — {}", row.name, outcome.uses, outcome.message);
            }
            else
            {
                // Takes every remaining alternative, so a new outcome type without its own branch
                // lands here and must have a text member to compile. The reason goes to the log,
                // not to the chat.
                common::log::warn(LOG_TARGET, "consumable-set: «{}» failed: {}", row.name, outcome.text);
                lists.failed.push_back(id);
                return std::nullopt;
            }
        },
        *result);
}

// Words the closing line for a set that broke off midway. If A was used and B failed with no uses
// before C, it names B and C. If nothing was used there is no line, and the outcome's lists alone
// carry the interruption.
std::optional<std::string> set_interrupted_line(const kinds::SetDone& lists, const std::optional<std::string>& reason)
{
    if (lists.used.empty() || lists.interrupted.empty())
    {
        return std::nullopt;
    }
    return fmt::format(
        "Упивка: прервано{} — не использовано: {}",
        reason ? fmt::format(" ({})", *reason) : std::string(),
        quoted_names(lists.interrupted));
}

kinds::SetUseOutcome use_consumable_set(
    const ConsumablePorts& ports,
    const std::vector<kinds::ConsumableSetItem>& items,
    bool reload_after)
{
    // Checked before the busy state is raised, so a blocked set returns without showing as busy or
    // settling the frame.
    if (auto refusal = ports.inventory.session.free_to_act(CONSUMABLE_SET_LABEL))
    {
        return kinds::SetBlocked{std::move(*refusal)};
    }
    util::BusyGuard busy(ports.inventory.session.busy, CONSUMABLE_BUSY_EVENT, "");
    util::emit_busy_state(
        *ports.inventory.session.busy.sink,
        CONSUMABLE_BUSY_EVENT,
        {.active = true, .title = {}, .item = {}, .stage = {}, .used = 0, .count = 0});
    kinds::SetDone lists;
    std::optional<std::string> last_page;
    std::optional<std::string> reason;
    for (std::size_t i = 0; i < items.size(); ++i)
    {
        const kinds::ConsumableSetItem& entry = items[i];
        const ConsumableDef* row = consumables::find_consumable(entry.item);
        if (row == nullptr)
        {
            // An unknown id costs only its own entry; the set goes on with the next item.
            common::log::warn(LOG_TARGET, "consumable-set: unknown item id «{}»", entry.item);
            lists.failed.push_back(entry.item);
            continue;
        }
        ConsumableRun run = use_consumable(
            ports,
            // Every use is screened in full: a walk or a cooldown that begins
            // mid-set stops it there.
            {.guard = session::GuardLevel::Full,
             .label = CONSUMABLE_SET_LABEL,
             .entry = *row,
             .busy = busy,
             .count = entry.count});
        // A run without a page leaves the earlier one in place, so settling gets the newest page
        // available.
        if (run.last_page)
        {
            last_page = std::move(run.last_page);
        }
        if (auto line = file_set_item(lists, *row, run.result))
        {
            // Only the plain "used" line goes out unmarked.
            const bool used =
                run.result && std::holds_alternative<action_queue::executors::items_kinds::ConsumableUsed>(*run.result);
            if (used)
            {
                events::client_notices::post_client_chat_line(ports.inventory.chat_hooks, *line);
            }
            else
            {
                events::client_notices::post_client_notice_line(ports.inventory.chat_hooks, *line);
            }
        }
        // Only a failed run stops the set. Outcomes such as out of stock, refused or not
        // confirmed, and even ConsumableInterrupted, let the next item run.
        if (!run.result)
        {
            reason = run.result.error().text;
            common::log::info(
                LOG_TARGET,
                "consumable-set: window shut at «{}» — {}; {} later item(s) left unused",
                row->name,
                *reason,
                items.size() - i - 1);
            // Starts behind the current item, which file_set_item has already filed. With 5 items
            // and a failure at i = 1, items 2, 3 and 4 are added here.
            for (std::size_t j = i + 1; j < items.size(); ++j)
            {
                lists.interrupted.push_back(items[j].item);
            }
            break;
        }
    }
    // The reason is empty when the interruption came as an outcome and not as a failed run; the
    // line then leaves out the parentheses.
    if (auto line = set_interrupted_line(lists, reason))
    {
        events::client_notices::post_client_notice_line(ports.inventory.chat_hooks, *line);
    }
    // Reached by complete and broken-off sets alike; last_page is empty if no run returned a page.
    session::settle_excursion(
        ports.inventory.session,
        last_page,
        CONSUMABLE_SET_LABEL,
        reload_after ? SettleMode::RestoreAndReload : SettleMode::RestoreOnly);
    if (!lists.used.empty())
    {
        observe_vitals_after_use(ports, last_page);
    }
    common::log::info(
        LOG_TARGET,
        "consumable-set: {} used, {} out-of-stock, {} not confirmed, {} refused, {} interrupted, {} failed",
        lists.used.size(),
        lists.out_of_stock.size(),
        lists.not_confirmed.size(),
        lists.refused.size(),
        lists.interrupted.size(),
        lists.failed.size());
    // The guard is moved away here, so nothing after this may use busy; settling and the vitals
    // update come before it and still run under the guard.
    util::finish_busy(std::move(busy));
    return lists;
}

} // namespace rozuz_ovezoz::plugins::player_actions::executor_sets
