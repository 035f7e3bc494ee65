#pragma once

// The game's fight log page ("logs.fcg?fid=&p="), read: the page's place in
// the fight's log ("params"), the header of the fight (the first element of
// "logs"), the entries after it, oldest first, and the two sides' globals.
// Pure.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace ruzad_ived::plugins::battle_log::log_page
{

struct FightHeader
{
    std::int64_t started_at = 0;
    std::int64_t kind = 0; // 0 when the header has no usable second number
    bool operator==(const FightHeader&) const = default;
};

struct FetchedPage
{
    std::optional<FightHeader> header{};
    std::string params_text{};
    std::vector<nlohmann::json> entries{};
    std::optional<nlohmann::json> g1{};
    std::optional<nlohmann::json> g2{};
    // The page served (the fourth "params" element, 1 without one) and the
    // number of pages of the fight's log (0: the game has none).
    std::uint32_t page = 1;
    std::uint32_t pages = 0;
    bool operator==(const FetchedPage&) const = default;
};

// The page of decoded text; none when "params" is missing, does not parse,
// has fewer than three elements or no text in its third.
[[nodiscard]] std::optional<FetchedPage> read_fight_log_page(std::string_view text);

} // namespace ruzad_ived::plugins::battle_log::log_page
