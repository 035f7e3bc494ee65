#pragma once

// The opening entry of a fight's log: "Бой между … начался (…)" names the
// fight's kind and the participants of both sides, and whether the fight is
// an attack on the character, by whom. The attack check reads it from the
// log a battle page shows. Pure.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "ruzad_ived/plugins/battle/page/log.hpp"

namespace ruzad_ived::plugins::battle::page::opening
{

// A participant part [1, side, name, x?] of a log entry; side 1 attacks.
struct LogParticipant
{
    std::string name;
    std::uint8_t side = 0;
    std::optional<std::uint16_t> x;
    bool operator==(const LogParticipant&) const = default;
};

// The participant parts of one log entry, in order; other parts are skipped.
[[nodiscard]] std::vector<LogParticipant> log_participants(const nlohmann::json& entry);

// The text, lower-cased, holds «нападение».
[[nodiscard]] bool mentions_attack(std::string_view text);

// The kind of the fight from the opening entry's "…начался (…)" text: the
// first parenthesised group not starting with a digit; empty when none.
[[nodiscard]] std::string fight_kind_text(std::string_view after_began);

// What the fight's opening entry says: its kind and its participants.
struct OpeningEntry
{
    std::string kind;
    std::vector<LogParticipant> participants;
    bool operator==(const OpeningEntry&) const = default;
};

// The opening entry when the log shows it (the oldest of the declared
// entries is on the page); none when it is out of view or of another shape.
[[nodiscard]] std::optional<OpeningEntry> read_opening_entry(const std::optional<log::PageLog>& log);

struct Attacker
{
    std::string name;
    std::optional<std::uint16_t> x;
    std::uint32_t count = 1;
    bool operator==(const Attacker&) const = default;
};

// The attackers of a fight of kind «нападение» in which the character
// defends (a participant off side 1 is the own name, or a shortened listing
// of it), in order and counted by name and mark; a listing of the enemy
// shown takes its full name. None otherwise.
[[nodiscard]] std::optional<std::vector<Attacker>> detect_attackers(
    std::string_view kind,
    const std::vector<LogParticipant>& participants,
    std::string_view own_name,
    std::string_view enemy_name);

} // namespace ruzad_ived::plugins::battle::page::opening
