#pragma once

// What the items executors' files share and nothing else calls: the names
// two of them write, the excerpt window and the failed use's settling.
//
// Thread: the caller's.

#include <cstddef>
#include <string>
#include <string_view>

#include "rozuz_ovezoz/action_queue/executors/session.hpp"

namespace rozuz_ovezoz::action_queue::executors::items::detail
{

inline constexpr std::string_view RESTORE_ELIXIR = "Эликсир Восстановления";
inline constexpr std::string_view CONSUMABLE_BUSY_EVENT = "consumable:busy";

// The stretch from `before` bytes ahead of `at` to `after` bytes past `end`,
// on character boundaries.
[[nodiscard]] std::string_view window_around(
    std::string_view text,
    std::size_t at,
    std::size_t end,
    std::size_t before,
    std::size_t after);

// The use failed: the excursion ends now, from the page the use was found on.
[[nodiscard]] std::string finish_failed_use(
    const session::SessionPorts& ports,
    std::string_view label,
    const std::string& page,
    std::string error);

} // namespace rozuz_ovezoz::action_queue::executors::items::detail
