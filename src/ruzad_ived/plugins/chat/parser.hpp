#pragma once

// The game chat frame's lines: each message arrives as a fragment of HTML in
// the frame's script. Markers are matched byte for byte and case-sensitively;
// nothing here fails, a missing marker only selects another form or leaves a
// field empty. Also the text cuts that the chat code shares with the page
// readers. Pure.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ruzad_ived/plugins/chat/message.hpp"

namespace ruzad_ived::plugins::chat::parser
{

// The text strictly between the first `start` and the first `end` after it,
// as a view into `text`; absent when either is missing.
[[nodiscard]] std::optional<std::string_view> text_between(
    std::string_view text,
    std::string_view start,
    std::string_view end);

// Tags dropped (a '<' without '>' drops the rest, a lone '>' is dropped),
// entities decoded, white space runs joined by one blank, trimmed.
[[nodiscard]] std::string clean_html_text(std::string_view html);

// A script string literal whose opening quote was already passed: a
// backslash makes the next character literal (no escape is translated). The
// value and the text after the closing quote (empty when there is none).
[[nodiscard]] std::pair<std::string, std::string_view> read_js_quoted(std::string_view s, char quote);

enum class ChatTimeClass : std::uint8_t
{
    Chattime,
    Yochattime,
    Prchattime,
    Massm,
    Other,
};

struct ParsedChatLine
{
    std::vector<std::string> to;
    std::string text;
    std::optional<std::string> sender;
    // Only for system lines, and only when a link is among them.
    std::optional<std::vector<message::MsgPart>> parts;
    std::optional<message::ServerTime> time;
    bool clan = false;
    std::optional<bool> addressed_openly;
    ChatTimeClass time_class = ChatTimeClass::Other;

    bool operator==(const ParsedChatLine&) const = default;
};

// The "<SPL>" form, the sender form ("<SPAN>") or the system form, the only
// one whose links become parts.
[[nodiscard]] ParsedChatLine parse_chat_line(std::string_view html);

} // namespace ruzad_ived::plugins::chat::parser
