#pragma once

// The arena page (the fights one can join, one's own arena state and the
// page's action codes) and the choice of the offer to accept. Part of the
// page module; all pure.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "ruzad_ived/page/button.hpp"
#include "ruzad_ived/page/text.hpp"
#include "ruzad_ived/page/vitals.hpp"

namespace ruzad_ived::page
{

// One fight offer, an element E of the "data" global. Numbers that are no
// non-negative JSON integer read as 0; too large levels read as 0 too, other
// too large numbers saturate.
struct ArenaEntry
{
    // E[9]; empty or "n" for none.
    std::string restriction;
    // E[0]; never 0.
    std::uint64_t id = 0;
    // E[3]: seconds after the page was read.
    std::uint64_t starts_in = 0;
    // E[8]; 0 for any.
    std::uint64_t group_id = 0;
    std::uint32_t level_min = 0;
    std::uint32_t level_max = 0;
    // E[10] and E[11]: the first group's fighters and places.
    std::uint32_t joined = 0;
    std::uint32_t capacity = 0;
    // E[16]: the second group's fighters.
    std::uint32_t joined_extra = 0;
    std::uint8_t kind = 0;

    friend bool operator==(const ArenaEntry&, const ArenaEntry&) = default;
};

struct ArenaPage
{
    // From "vcode": at most the Inf, Inv and Up buttons.
    std::vector<button::PageButton> buttons;
    // arpar[17]
    std::string tag;
    // arpar[21], a number or a string
    std::string bonus;
    std::vector<ArenaEntry> entries;
    // arpar[12]
    std::optional<std::string> pending_text;
    // arpar[22]
    std::optional<std::string> text22;
    // vcode[4]: the action code for accepting.
    std::optional<std::string> accept_vcode;
    // arpar[10]: the fight joined; 0 for none.
    std::uint64_t committed = 0;
    // arpar[2]
    std::uint64_t group_id = 0;
    // arpar[18]
    std::uint64_t value18 = 0;
    std::optional<vitals::PageVitals> vitals;
    // arpar[1]; 0 when out of range.
    std::uint32_t level = 0;
    // arpar[8]; 3 while offers are open; 0 when out of range.
    std::uint8_t state = 0;

    friend bool operator==(const ArenaPage&, const ArenaPage&) = default;
};

struct ArenaAcceptLimits
{
    // Unix seconds; the offers' start offsets count from it.
    std::uint64_t read_at = 0;
    std::int64_t min_seconds_left = 0;
    std::uint32_t min_fighters = 0;
};

// An array whose element 0 is a positive integer.
[[nodiscard]] std::optional<ArenaEntry> read_arena_entry(const nlohmann::json& value);

// Fails only on the "arpar" global.
[[nodiscard]] std::expected<ArenaPage, text::PageParseError> parse_arena_page(std::string_view bytes);

// read_at + starts_in - now, saturated to the signed range.
[[nodiscard]] std::int64_t arena_seconds_left(const ArenaEntry& entry, std::uint64_t read_at, std::uint64_t now);

// joined + joined_extra, saturated.
[[nodiscard]] std::uint32_t arena_fighters(const ArenaEntry& entry);

// The first offer of an open page that the limits allow.
[[nodiscard]] std::optional<ArenaEntry> match_arena_offer(
    const ArenaAcceptLimits& limits,
    const ArenaPage& page,
    std::uint64_t now);

} // namespace ruzad_ived::page
