#pragma once

// The global chat's line conversions: the addressee prefixes of a line, the
// chat line built from a service frame, and the normalising and limits of a
// text before it is sent. Pure.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ruzad_ived/plugins/chat/message.hpp"

namespace ruzad_ived::plugins::chat::global_line
{

struct Addressee
{
    std::string name;
    bool is_private = false;

    bool operator==(const Addressee&) const = default;
};

struct Addressed
{
    std::vector<Addressee> names; // first-occurrence order, each name once
    std::string rest;
};

// The leading "<name>" prefixes of a global chat line ("%<name>" is private
// when `allow_private`); the rest is the text where the reading stopped.
[[nodiscard]] Addressed parse_addressees(std::string_view text, bool allow_private);

// A line of the global chat built from its frame: the leading prefixes
// become the addressees (their private flags dropped).
[[nodiscard]] message::ChatMessage global_chat_message(
    message::ChatChannel channel,
    std::string_view sender,
    std::string_view text,
    std::uint64_t ts,
    bool self,
    std::optional<std::uint8_t> roll);

enum class GlobalTextError : std::uint8_t
{
    TooLong,
    TooManySmileys,
    Empty,
};

inline constexpr std::size_t GLOBAL_TEXT_MAX_CHARS = 300;
inline constexpr std::size_t GLOBAL_TEXT_MAX_SMILEYS = 10;

// Separator runs become one blank and both ends are trimmed; then the limits
// of a line that may be sent.
[[nodiscard]] std::expected<std::string, GlobalTextError> normalize_global_chat_text(std::string_view text);

} // namespace ruzad_ived::plugins::chat::global_line
