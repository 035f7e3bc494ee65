#pragma once

// Who the character fought: the opponent line of the battle notices, the
// fighter rows of a finished fight's "list" global, and the attack test of
// a fight's text. Pure.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace ruzad_ived::plugins::battle::page::opponents
{

struct OpponentSummary
{
    std::string name;
    // Further opponents; 0 for none.
    std::uint64_t more = 0;
    // 0 when the level is missing.
    std::uint16_t level = 0;
};

// "Противник: Вася (ур. 12) и ещё 2"; the level and the count only when not 0.
[[nodiscard]] std::string describe_opponents(const OpponentSummary& summary);

struct FightListRow
{
    std::string name;
    std::optional<std::uint16_t> level;
    std::uint8_t tag = 0;

    friend bool operator==(const FightListRow&, const FightListRow&) = default;
};

// The rows of the "list" elements that have the fighter row shape ([0] the
// integer 1, [1] an integer up to 255, [2] a text), in order; others are
// skipped. A level of 65536 or more is left out, the row kept.
[[nodiscard]] std::vector<FightListRow> fight_list_rows(std::span<const nlohmann::json> list);

// Whether the text speaks of an attack ("нападение", any case).
[[nodiscard]] bool mentions_attack(std::string_view text);

} // namespace ruzad_ived::plugins::battle::page::opponents
