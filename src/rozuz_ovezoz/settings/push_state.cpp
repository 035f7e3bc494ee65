/*
 * Puts elixir settings and absence kinds into words and clears the two absence latches, logging
 * each one that was set.
 */
#include "rozuz_ovezoz/settings/push_state.hpp"

#include <fmt/format.h>

#include "common/log.hpp"

namespace rozuz_ovezoz::settings::push_state
{

namespace
{

constexpr std::string_view MOVEMENT_TARGET = "rozuz_ovezoz::plugins::movement";

} // namespace

std::string debug_form(const RestoreElixirConfig& config)
{
    // Doubled braces print as single ones: "RestoreElixirConfig { hp_enabled: true, ... }".
    return fmt::format(
        "RestoreElixirConfig {{ hp_enabled: {}, hp_threshold: {}, mp_enabled: {}, mp_threshold: {} }}",
        config.hp_enabled,
        config.hp_threshold,
        config.mp_enabled,
        config.mp_threshold);
}

std::string_view absence_kind_name(MovementAbsenceKind kind)
{
    // Any kind other than `RevealScroll` is named "Shovel".
    return kind == MovementAbsenceKind::RevealScroll ? "RevealScroll" : "Shovel";
}

void lift_absence_latches(PushState& state, std::string_view reason)
{
    // `exchange` reads and clears in one step, so of two simultaneous callers only one sees a set
    // latch and logs it.
    const bool reveal = state.reveal_scroll_absent.exchange(false);
    const bool shovel = state.shovel_absent.exchange(false);
    if (reveal)
    {
        common::log::info(MOVEMENT_TARGET, "movement: RevealScroll absence latch lifted ({})", reason);
    }
    if (shovel)
    {
        common::log::info(MOVEMENT_TARGET, "movement: Shovel absence latch lifted ({})", reason);
    }
}

} // namespace rozuz_ovezoz::settings::push_state
