#pragma once

// Which copy of the island teleport scroll to spend: the use links
// "main.php?get_id=43&act=33" of the wanted subid, the one expiring soonest,
// partly used, a gift, with the fewest charges first. Pure.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ruzad_ived::plugins::inventory::island_scroll
{

struct IslandScrollCandidate
{
    std::string link{};
    // YYYYMMDDhhmmss; none sorts last.
    std::optional<std::uint64_t> expires{};
    // 0 partly used, 1 full, 2 no durability shown.
    std::uint8_t fullness = 2;
    bool not_gift = true;
    std::optional<std::uint32_t> charges{};
};

[[nodiscard]] std::optional<std::string> island_scroll_use(std::string_view page, std::uint8_t subid);

} // namespace ruzad_ived::plugins::inventory::island_scroll
