/*
 * Puts a gathering tool on the character and tells the latch how it went. run_equip_tool first
 * asks the latch whether the tool is known to be missing, then has the session equip by name,
 * folds the result into a ToolEquipOutcome, returns to the map when there is a link for it, and
 * hands the outcome to the latch last. The same outcome goes back to the caller. A null latch is
 * allowed: the equip then runs without the absence check, the wear record and the retry
 * bookkeeping.
 */
#include "rozuz_ovezoz/plugins/gathering/tool/executor.hpp"

#include <type_traits>
#include <utility>

#include <fmt/format.h>

#include "common/log.hpp"
#include "rozuz_ovezoz/action_queue/executors/session.hpp"
#include "rozuz_ovezoz/plugins/gathering/executor.hpp"
#include "rozuz_ovezoz/plugins/gathering/tool/kinds.hpp"

namespace rozuz_ovezoz::action_queue::executors::gathering_tool
{

namespace
{

// The final else takes any alternative not named above it, so one added to session::EquipOutcome
// lands there and must carry a `reason`.
ToolEquipOutcome outcome_of(const session::EquipOutcome& equip)
{
    return std::visit(
        []<class T>(const T& got) -> ToolEquipOutcome {
            if constexpr (std::is_same_v<T, session::EquipOk>)
            {
                return ToolEquipped{got.equipped};
            }
            else if constexpr (std::is_same_v<T, session::EquipNotFound>)
            {
                return ToolNothingToEquip{};
            }
            else if constexpr (std::is_same_v<T, session::EquipServerReject>)
            {
                return ToolFailed{"сервер отклонил надевание: " + got.message};
            }
            else if constexpr (std::is_same_v<T, session::EquipInterrupted>)
            {
                return ToolBattle{};
            }
            else
            {
                return ToolFailed{got.reason.empty() ? std::string(EQUIP_REFUSED_TEXT) : got.reason};
            }
        },
        equip);
}

} // namespace

ruzad_ived::page::InventoryCategory tool_tab(Profession profession)
{
    // An underlying profession value of 0 gives 2 and 1 gives 4, so renumbering the Profession
    // enumerators changes the tab that is used.
    return ruzad_ived::page::InventoryCategory::wca(
        static_cast<std::uint8_t>(2 * static_cast<unsigned>(profession) + 2));
}

std::string tool_outcome_debug(const ToolEquipOutcome& outcome)
{
    return std::visit(
        []<class T>(const T& got) -> std::string {
            if constexpr (std::is_same_v<T, ToolEquipped>)
            {
                return fmt::format("Equipped {{ name: \"{}\" }}", got.name);
            }
            else if constexpr (std::is_same_v<T, ToolNothingToEquip>)
            {
                return "NothingToEquip";
            }
            else if constexpr (std::is_same_v<T, ToolBattle>)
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

ToolEquipOutcome run_equip_tool(const ToolEquipPorts& ports, std::span<const std::string> names, Profession profession)
{
    GatheringToolPort* latch = ports.latch.get();
    if (latch != nullptr && latch->tool_missing(profession))
    {
        // A known absence answers without touching the session. It is still applied, so the
        // profession stops being owed and the chat line about the absence goes out again.
        ToolEquipOutcome known = ToolNothingToEquip{};
        latch->apply_tool_outcome(profession, known);
        return known;
    }
    const session::EquipResult result = session::equip_by_names(
        ports.session,
        session::EquipRequest{
            .label = TOOL_LABEL,
            .names = names,
            .excluded = {},
            .category = tool_tab(profession),
            .check_worn = true,
        });
    ToolEquipOutcome outcome = outcome_of(result.outcome);
    if (const auto* ok = std::get_if<session::EquipOk>(&result.outcome))
    {
        // An equip that was not confirmed counts as a failure: it adds to the failed attempts and
        // no wear is recorded for it.
        if (result.unconfirmed)
        {
            outcome = ToolFailed{std::string(EQUIP_REFUSED_TEXT)};
        }
        else if (ok->uid && latch != nullptr)
        {
            latch->record_spent(profession, ok->equipped, *ok->uid);
        }
    }
    if (result.return_link)
    {
        // A failed return is only logged, because the outcome describes the equip, which is
        // settled by now.
        if (auto back = ports.return_to_map(TOOL_LABEL, *result.return_link); !back)
        {
            common::log::warn(gathering::LOG_TARGET, "{}: return to map failed: {}", TOOL_LABEL, back.error());
        }
    }
    else
    {
        common::log::debug(gathering::LOG_TARGET, "{}: no return link — session was never parked", TOOL_LABEL);
    }
    common::log::debug(gathering::LOG_TARGET, "{}: {}", TOOL_LABEL, tool_outcome_debug(outcome));
    if (latch != nullptr)
    {
        latch->apply_tool_outcome(profession, outcome);
    }
    return outcome;
}

} // namespace rozuz_ovezoz::action_queue::executors::gathering_tool
