#pragma once

// What the items executors' files share and nothing else calls: the excerpt
// window.
//
// Thread: the caller's.

#include <cstddef>
#include <string_view>

namespace rozuz_ovezoz::plugins::inventory::executor_items::detail
{

// The stretch from `before` bytes ahead of `at` to `after` bytes past `end`,
// on character boundaries.
[[nodiscard]] std::string_view window_around(
    std::string_view text,
    std::size_t at,
    std::size_t end,
    std::size_t before,
    std::size_t after);

} // namespace rozuz_ovezoz::plugins::inventory::executor_items::detail
