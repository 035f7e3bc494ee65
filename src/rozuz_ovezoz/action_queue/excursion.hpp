#pragma once

// The two slots of an inventory excursion that outlive one executor: the busy
// record the front end's progress text follows, and the return trip an
// excursion put off until the first ordinary action. Both live in the engine
// context; each is taken only for one store, clear or take.
//
// Thread: any; the dispatcher's task is the only one that begins and ends
// busy periods and takes the pending settle.

#include <optional>
#include <string>
#include <string_view>

#include "rozuz_ovezoz/locks/locks.hpp"
#include "runtime/wait.hpp"

namespace rozuz_ovezoz::action_queue::excursion
{

inline constexpr std::string_view EXCURSION_BUSY_SLOT = "ExcursionBusy";
inline constexpr std::string_view PENDING_SETTLE_SLOT = "PendingSettle";

// The running busy period of a dispatcher-owned excursion.
struct ExcursionBusy
{
    std::string item;
    std::string stage;
    std::string title;
    rt::Instant started{};
};

// How a settle brings the session page back; the names are what logs print.
enum class SettleMode
{
    RestoreAndReload,
    RestoreOnly,
    RestoreReloadIfInventoryOrWorkshop,
    RestoreReloadUnlessNative,
    ReloadOnly,
    HoldIfInventory,
};

[[nodiscard]] std::string_view settle_mode_name(SettleMode mode);

// A return trip put off by `settle_excursion` while the drainer ran a batch.
struct DeferredSettle
{
    // The last page the excursion received (raw bytes); the way back is read from it.
    std::optional<std::string> return_page;
    std::string label;
    SettleMode mode = SettleMode::RestoreAndReload;
};

struct ExcursionSlots
{
    rozuz_ovezoz::locks::RwLock<std::optional<ExcursionBusy>> busy;
    rozuz_ovezoz::locks::RwLock<std::optional<DeferredSettle>> pending_settle;
};

[[nodiscard]] inline rozuz_ovezoz::locks::WriteGuard<std::optional<ExcursionBusy>> lock_excursion_busy(
    ExcursionSlots& slots)
{
    return rozuz_ovezoz::locks::write_named(slots.busy, EXCURSION_BUSY_SLOT);
}

[[nodiscard]] inline rozuz_ovezoz::locks::WriteGuard<std::optional<DeferredSettle>> lock_pending_settle(
    ExcursionSlots& slots)
{
    return rozuz_ovezoz::locks::write_named(slots.pending_settle, PENDING_SETTLE_SLOT);
}

// Replaces whatever was pending: the newest excursion's way back wins.
void store_pending_settle(ExcursionSlots& slots, DeferredSettle settle);

// Takes the pending settle, leaving the slot empty.
[[nodiscard]] std::optional<DeferredSettle> take_pending_settle(ExcursionSlots& slots);

} // namespace rozuz_ovezoz::action_queue::excursion
