/*
 * Carries out one tool equip from the first question to the latch through to the reported outcome.
 * The inventory work is done by the session executor, whose result is translated into the tool's
 * own outcome, corrected when the equip was not confirmed, and followed by the trip back to the
 * map. Without a latch the equip still runs, but nothing is remembered or counted.
 */
#include "rozuz_ovezoz/plugins/gathering/tool/actions/executor.hpp"

#include <type_traits>
#include <utility>

#include <fmt/format.h>

#include "common/log.hpp"
#include "rozuz_ovezoz/action_queue/executors/session.hpp"
#include "rozuz_ovezoz/plugins/gathering/actions/executor.hpp"
#include "rozuz_ovezoz/plugins/gathering/tool/actions/kinds.hpp"

namespace rozuz_ovezoz::plugins::gathering::tool::executor
{

namespace
{

// The branches are picked at compile time because each reads members that only its own type has.
// The last one takes whatever is left, so another alternative in the variant must have a `reason`
// or be given its own branch.
kinds::ToolEquipOutcome outcome_of(const action_queue::executors::session::EquipOutcome& equip)
{
    return std::visit(
        []<class T>(const T& got) -> kinds::ToolEquipOutcome {
            if constexpr (std::is_same_v<T, action_queue::executors::session::EquipOk>)
            {
                return kinds::ToolEquipped{got.equipped};
            }
            else if constexpr (std::is_same_v<T, action_queue::executors::session::EquipNotFound>)
            {
                return kinds::ToolNothingToEquip{};
            }
            else if constexpr (std::is_same_v<T, action_queue::executors::session::EquipServerReject>)
            {
                return kinds::ToolFailed{"сервер отклонил надевание: " + got.message};
            }
            else if constexpr (std::is_same_v<T, action_queue::executors::session::EquipInterrupted>)
            {
                // An interruption is kept apart from a failure, so the latch can treat it as
                // something to retry after the battle.
                return kinds::ToolBattle{};
            }
            else
            {
                // An empty reason is replaced by the fixed text, so the failure has something to
                // show.
                return kinds::ToolFailed{got.reason.empty() ? std::string(EQUIP_REFUSED_TEXT) : got.reason};
            }
        },
        equip);
}

} // namespace

// The tab is computed from the enumerator's number: 0 gives 2 and 1 gives 4. Renumbering
// `Profession` would therefore open a different tab.
ruzad_ived::page::InventoryCategory tool_tab(kinds::Profession profession)
{
    return ruzad_ived::page::InventoryCategory::wca(
        static_cast<std::uint8_t>(2 * static_cast<unsigned>(profession) + 2));
}

std::string tool_outcome_debug(const kinds::ToolEquipOutcome& outcome)
{
    return std::visit(
        []<class T>(const T& got) -> std::string {
            if constexpr (std::is_same_v<T, kinds::ToolEquipped>)
            {
                // Doubled braces are fmt's way to print a single literal one.
                return fmt::format("Equipped {{ name: \"{}\" }}", got.name);
            }
            else if constexpr (std::is_same_v<T, kinds::ToolNothingToEquip>)
            {
                return "NothingToEquip";
            }
            else if constexpr (std::is_same_v<T, kinds::ToolBattle>)
            {
                return "Battle";
            }
            else
            {
                return fmt::format("Failed {{ text: \"{}\" }}", got.text);
            }
        },
        outcome);
}

// `names` is only a view, so the caller's strings must outlive the call. The call returns after
// the way back to the map has been tried and the latch, if there is one, has been told.
kinds::ToolEquipOutcome run_equip_tool(
    const ToolEquipPorts& ports,
    std::span<const std::string> names,
    kinds::Profession profession)
{
    kinds::GatheringToolPort* latch = ports.latch.get();
    // A tool known to be missing is answered without opening a session. The latch is still told,
    // as on the full path.
    if (latch != nullptr && latch->tool_missing(profession))
    {
        kinds::ToolEquipOutcome known = kinds::ToolNothingToEquip{};
        latch->apply_tool_outcome(profession, known);
        return known;
    }
    const action_queue::executors::session::EquipResult result = action_queue::executors::session::equip_by_names(
        ports.session,
        action_queue::executors::session::EquipRequest{
            .label = TOOL_LABEL,
            .names = names,
            .excluded = {},
            .category = tool_tab(profession),
            .check_worn = true,
        });
    kinds::ToolEquipOutcome outcome = outcome_of(result.outcome);
    if (const auto* ok = std::get_if<action_queue::executors::session::EquipOk>(&result.outcome))
    {
        // An unconfirmed equip is turned into a failure before the wear count is considered, so a
        // tool that may not be in the hand is not recorded as spent.
        if (result.unconfirmed)
        {
            outcome = kinds::ToolFailed{std::string(EQUIP_REFUSED_TEXT)};
        }
        else if (ok->uid && latch != nullptr)
        {
            latch->record_spent(profession, ok->equipped, *ok->uid);
        }
    }
    // The way back depends on the link alone, so a failed or interrupted equip returns as well. A
    // failed return is only logged and leaves the equip's outcome as it was.
    if (result.return_link)
    {
        if (auto back = ports.return_to_map(TOOL_LABEL, *result.return_link); !back)
        {
            common::log::warn(
                gathering::executor::LOG_TARGET,
                "{}: return to map failed: {}",
                TOOL_LABEL,
                back.error());
        }
    }
    else
    {
        common::log::debug(
            gathering::executor::LOG_TARGET,
            "{}: no return link — session was never parked",
            TOOL_LABEL);
    }
    common::log::debug(gathering::executor::LOG_TARGET, "{}: {}", TOOL_LABEL, tool_outcome_debug(outcome));
    if (latch != nullptr)
    {
        latch->apply_tool_outcome(profession, outcome);
    }
    return outcome;
}

} // namespace rozuz_ovezoz::plugins::gathering::tool::executor
