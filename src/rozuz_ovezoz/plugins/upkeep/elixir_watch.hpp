#pragma once

// The restore-elixir watch, over the fields the settings push keeps for it
// (`elixir_*` of `PushState`): after a fight, an item use or a risen maximum
// of hit points or mana, `elixir_watch_observe` stages a restore-elixir
// check when the vitals are below a switched-on limit (or when the caller
// has none). The executor reads the live vitals, drinks, and hands its
// outcome back to the watch (`after_restore_check` of the executors).
//
// Thread: any; each named lock is held for one read or write.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include "common/debug_text.hpp"
#include "rozuz_ovezoz/action_queue/action_queue.hpp"
#include "rozuz_ovezoz/action_queue/executors/items_kinds.hpp"
#include "rozuz_ovezoz/locks/locks.hpp"
#include "rozuz_ovezoz/settings/push_state.hpp"
#include "runtime/wait.hpp"
#include "ruzad_ived/page/vitals.hpp"

namespace rozuz_ovezoz::plugins::upkeep::elixir_watch
{

inline constexpr std::string_view LOG_TARGET = "rozuz_ovezoz::elixir_watch";
inline constexpr std::string_view MAX_INCREASE_LABEL = "max-increase";

using ruzad_ived::page::vitals::PageVitals;
using settings::push_state::MaxVitals;
using settings::push_state::RestoreElixirConfig;

// The debug form of either elixir check's outcome: "Drank", "Drank {
// charges_left: Some(2) }", "NotNeeded", "NoElixir", "NoVitals",
// "Refused { reason: \"…\" }" …
template <class Outcome>
[[nodiscard]] std::string check_outcome_debug(const Outcome& outcome)
{
    namespace dt = common::debug_text;
    return std::visit(
        [](const auto& value) -> std::string {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, action_queue::executors::items_kinds::HealDrank>)
            {
                return dt::record("Drank", {{"charges_left", dt::value(value.charges_left)}});
            }
            else if constexpr (std::is_same_v<T, action_queue::executors::items_kinds::ElixirDrank>)
            {
                return "Drank";
            }
            else if constexpr (std::is_same_v<T, action_queue::executors::items_kinds::ElixirNotNeeded>)
            {
                return "NotNeeded";
            }
            else if constexpr (std::is_same_v<T, action_queue::executors::items_kinds::ElixirNone>)
            {
                return "NoElixir";
            }
            else if constexpr (std::is_same_v<T, action_queue::executors::items_kinds::ElixirNoVitals>)
            {
                return "NoVitals";
            }
            else if constexpr (std::is_same_v<T, action_queue::executors::items_kinds::ElixirBlocked>)
            {
                return dt::record("Blocked", {{"reason", dt::quoted(value.text)}});
            }
            else if constexpr (std::is_same_v<T, action_queue::executors::items_kinds::ElixirRefused>)
            {
                return dt::record("Refused", {{"reason", dt::quoted(value.text)}});
            }
            else
            {
                return dt::record("Failed", {{"reason", dt::quoted(value.text)}});
            }
        },
        outcome);
}

[[nodiscard]] std::string outcome_debug(const action_queue::executors::items_kinds::RestoreElixirOutcome& outcome);

// The whole per cent of value / maximum, held to 100; 0 for a maximum of 0.
[[nodiscard]] std::uint32_t vitals_percent(std::uint32_t value, std::uint32_t maximum);

// Whether a switched-on rule's maximum is 0: such vitals read as none.
[[nodiscard]] bool vitals_unreadable(const RestoreElixirConfig& config, const PageVitals& vitals);

// A ratio below a switched-on threshold; equal needs nothing.
[[nodiscard]] bool restore_needed(const RestoreElixirConfig& config, const PageVitals& vitals);

// "Drank", "NotNeeded", "None", "NoVitals", "Blocked", "Refused", "Failed".
[[nodiscard]] std::string_view restore_outcome_name(
    const action_queue::executors::items_kinds::RestoreElixirOutcome& outcome);

// The staged check's end: "restore-elixir (<reason>): staged drink → <outcome's
// debug form>"; nothing when the reply was dropped.
void log_staged_restore_outcome(
    std::string_view reason,
    const std::optional<action_queue::executors::items_kinds::RestoreElixirOutcome>& outcome);

// What the watch touches: the settings push's fields, the action queue and
// the runtime's tasks, with the engine's stop for the outcome's wait.
struct WatchPorts
{
    std::shared_ptr<settings::push_state::PushState> push;
    std::shared_ptr<action_queue::ActionSender> queue;
    std::function<void(std::string, std::move_only_function<void()>)> spawn;
    rt::StopToken stop;
};

// Whether the vitals ask for a check: a switched-on limit above the share
// left. A maximum of 0 means the vitals were never read: that switch asks
// nothing.
[[nodiscard]] bool check_due(RestoreElixirConfig config, const PageVitals& vitals);

// Stages a check when `vitals` are below a limit or absent and the latch is
// clear; `reason` is a static text ("post-battle", "item-use", "max-increase").
void elixir_watch_observe(
    const WatchPorts& ports,
    const RestoreElixirConfig& config,
    const std::optional<PageVitals>& vitals,
    std::string_view reason);

// Sends the check into the queue and spawns the task that logs its outcome.
void stage_restore_check(const WatchPorts& ports, const RestoreElixirConfig& config, std::string_view reason);

// Keeps the maxima of vitals read from a page; when one rose past the kept
// pair and a switch is on, the watch looks with "max-increase". Maxima of 0
// are no reading.
void note_vitals_max(const WatchPorts& ports, const PageVitals& vitals);

// Clears the latch; logs "restore-elixir: out-of-stock latch lifted (<reason>)"
// only when it was set.
void lift_restore_latch(settings::push_state::PushState& push, std::string_view reason);

} // namespace rozuz_ovezoz::plugins::upkeep::elixir_watch
