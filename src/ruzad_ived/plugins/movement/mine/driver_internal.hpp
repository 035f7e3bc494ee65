#pragma once

// Helpers shared by the mine walker's source files.

#include <optional>

#include "ruzad_ived/plugins/movement/mine/driver.hpp"

namespace ruzad_ived::plugins::movement::mine::driver::detail
{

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

} // namespace ruzad_ived::plugins::movement::mine::driver::detail
