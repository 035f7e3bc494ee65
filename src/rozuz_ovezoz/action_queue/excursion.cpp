/*
 * Names the settle modes for logs and keeps the one pending settle, which a store overwrites and a
 * take empties, each under the slot's write lock.
 */
#include "rozuz_ovezoz/action_queue/excursion.hpp"

#include <utility>

namespace rozuz_ovezoz::action_queue::excursion
{

std::string_view settle_mode_name(SettleMode mode)
{
    switch (mode)
    {
        case SettleMode::RestoreAndReload:
            return "RestoreAndReload";
        case SettleMode::RestoreOnly:
            return "RestoreOnly";
        case SettleMode::RestoreReloadIfInventoryOrWorkshop:
            return "RestoreReloadIfInventoryOrWorkshop";
        case SettleMode::RestoreReloadUnlessNative:
            return "RestoreReloadUnlessNative";
        case SettleMode::ReloadOnly:
            return "ReloadOnly";
        case SettleMode::HoldIfInventory:
            return "HoldIfInventory";
    }
    // Reached only by a value outside the enumerators.
    return "RestoreAndReload";
}

void store_pending_settle(ExcursionSlots& slots, DeferredSettle settle)
{
    *lock_pending_settle(slots) = std::move(settle);
}

std::optional<DeferredSettle> take_pending_settle(ExcursionSlots& slots)
{
    // The guard lives until the statement ends, so reading and clearing are one step: a second
    // take without a new store gives nullopt.
    return std::exchange(*lock_pending_settle(slots), std::nullopt);
}

} // namespace rozuz_ovezoz::action_queue::excursion
