#pragma once

// The info service's card of a player (its "3|" line of "|" fields), the
// rating tables (lines "align|clan sign|nick|level|points"), and the totals
// of the own info reply's entries by kind. Part of the page module; pure.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "ruzad_ived/plugins/player_info/page/self_info.hpp"

namespace ruzad_ived::plugins::player_info::page::player_info
{

using self_info::InfoReplyError;

struct PlayerInfo
{
    std::string nick;
    // Filled by the caller from the id it asked with.
    std::string id;
    std::string clan_name;
    std::string clan_sign;
    std::string location;
    // Decimal digits, not all zeros.
    std::optional<std::string> fight_id;
    // 0 when unreadable.
    std::uint32_t level = 0;
    bool online = false;
    bool chat_muted = false;
    std::uint8_t align = 0;

    friend bool operator==(const PlayerInfo&, const PlayerInfo&) = default;
};

struct RatingRow
{
    // "none" reads as empty.
    std::string clan_sign;
    // Never empty.
    std::string nick;
    std::uint32_t points = 0;
    std::uint8_t align = 0;
    std::uint8_t level = 0;

    friend bool operator==(const RatingRow&, const RatingRow&) = default;
};

// The first line of the table that does not read, counted from 1 over every
// line.
struct BadRatingLine
{
    std::size_t line = 0;

    friend bool operator==(const BadRatingLine&, const BadRatingLine&) = default;
};

// Totals of kinds 1 to 4, each held to 255.
using KindTotals = std::array<std::uint8_t, 4>;

// Fails only without a "3|" line or with fewer than 14 fields on it.
[[nodiscard]] std::expected<PlayerInfo, InfoReplyError> parse_player_info(std::string_view bytes);

// The player id of a "modules/api/getid.cgi" reply: the decoded, trimmed text
// before the first "|", trimmed again, when it is ASCII digits and not "0".
[[nodiscard]] std::expected<std::string, InfoReplyError> read_getid_reply(std::string_view bytes);

// The card under the keys of the player card command, in its order: nick,
// id, level, align, clanName, clanSign, online, chatMuted, location, fightId.
[[nodiscard]] nlohmann::ordered_json player_info_json(const PlayerInfo& info);

// All or nothing; blank lines are skipped but counted.
[[nodiscard]] std::expected<std::vector<RatingRow>, BadRatingLine> parse_rating_rows(std::string_view text);

// Each entry counts its size when that reads as 2 or more, else 1.
[[nodiscard]] KindTotals tally_by_kind(std::span<const self_info::ActiveEffect> entries);

} // namespace ruzad_ived::plugins::player_info::page::player_info
