#pragma once

// Small operations on chat lines that the pipeline and the readers share:
// the blocked-sender filter, the plain text of parts, a frame line turned
// into a `ChatMessage`, and the dating of a line against the server clock.
// Pure.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "ruzad_ived/plugins/chat/message.hpp"
#include "ruzad_ived/plugins/chat/parser.hpp"

namespace ruzad_ived::plugins::chat::line
{

// Names already trimmed and lower-cased.
using BlockedSet = std::set<std::string, std::less<>>;

// The "blocked" list of the "player_info" settings: its texts trimmed and
// lower-cased, empty ones and elements that are no text left out; none when
// the value is no array.
[[nodiscard]] std::optional<BlockedSet> blocked_names(const nlohmann::json& value);

// Never the own lines nor lines without a sender.
[[nodiscard]] bool chat_sender_is_blocked(const message::ChatMessage& message, const BlockedSet& blocked);
void drop_blocked_lines(std::vector<message::ChatMessage>& messages, const BlockedSet& blocked);

// Text of text parts, link texts, nicks, and " навсегда" for an endless limit.
[[nodiscard]] std::string parts_plain_text(const std::vector<message::MsgPart>& parts);

[[nodiscard]] message::ChatMessage chat_message_from_parsed_line(
    const parser::ParsedChatLine& line,
    const std::optional<std::string>& own_nick,
    std::uint64_t ts);

// The game clock runs at UTC+3.
inline constexpr std::uint64_t GAME_UTC_OFFSET_MS = 10'800'000;
inline constexpr std::uint64_t DAY_MS = 86'400'000;

// When a line was posted, from its game time of day: a line up to 23 h 50 min
// behind the server's time of day is dated back by that age, one up to 10 min
// ahead counts as posted now. Without `stime` or `server_now` it is `ts`.
[[nodiscard]] std::uint64_t dated_line_ms(
    std::uint64_t ts,
    const std::optional<message::ServerTime>& stime,
    std::optional<std::uint64_t> server_now);

} // namespace ruzad_ived::plugins::chat::line
