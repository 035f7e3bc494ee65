#pragma once

// Helpers shared by the mine walker's source files.

#include <concepts>
#include <limits>
#include <optional>
#include <string_view>

#include "ruzad_ived/plugins/mines/driver.hpp"

namespace ruzad_ived::plugins::mines::driver::detail
{

// The game's refusal of a dig or a step while the hero is too tired.
inline constexpr std::string_view TIRED = "слишком устали";

// A streak or tick counter one higher, held at its type's largest value.
template <std::unsigned_integral T>
[[nodiscard]] constexpr T saturating_add(T value)
{
    return value == std::numeric_limits<T>::max() ? value : static_cast<T>(value + 1);
}

// Nothing in progress, with or without a cooldown to wait out.
[[nodiscard]] inline MinePhase idle_or_cooldown(std::uint16_t secs)
{
    if (secs > 0)
    {
        return phase::IdleCooldown{secs};
    }
    return phase::Idle{};
}

[[nodiscard]] inline bool is_idle(const MinePhase& phase)
{
    return std::holds_alternative<phase::Idle>(phase) || std::holds_alternative<phase::IdleCooldown>(phase);
}

[[nodiscard]] inline std::optional<MineCoord> last_cell(const MineRoute& route)
{
    if (route.empty())
    {
        return std::nullopt;
    }
    return route.back();
}

[[nodiscard]] inline MineEffects append(MineEffects out, MineEffects more)
{
    for (auto& effect : more)
    {
        out.push_back(std::move(effect));
    }
    return out;
}

[[nodiscard]] inline bool contains(std::string_view message, std::string_view text)
{
    return message.find(text) != std::string_view::npos;
}

} // namespace ruzad_ived::plugins::mines::driver::detail
