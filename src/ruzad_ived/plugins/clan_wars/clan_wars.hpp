#pragma once

// The game's clan war list ("modules/api/wars.cgi"): one war a line, fields
// separated by commas. Pure.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ruzad_ived::plugins::clan_wars
{

struct WarParty
{
    std::string sign; // never empty
    std::string name;
    std::uint8_t align = 0;
    std::int16_t level = 0;
    std::int32_t score = 0;

    friend bool operator==(const WarParty&, const WarParty&) = default;
};

enum class WarStatus : std::uint8_t
{
    Declared,
    Running,
};

struct WarEntry
{
    WarParty attacker;
    WarParty victim;
    WarStatus status = WarStatus::Declared;
    std::int64_t start_ms = 0;
    std::int64_t end_ms = 0;

    friend bool operator==(const WarEntry&, const WarEntry&) = default;
};

struct WarList
{
    std::vector<WarEntry> wars;
    // Non-empty lines that were no war.
    std::size_t skipped = 0;

    friend bool operator==(const WarList&, const WarList&) = default;
};

// A decoded text; never fails.
[[nodiscard]] WarList parse_war_list(std::string_view text);

} // namespace ruzad_ived::plugins::clan_wars
