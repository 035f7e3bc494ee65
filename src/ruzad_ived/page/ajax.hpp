#pragma once

// The first step of reading a game ajax reply (a JSON object in
// windows-1251) and the map of an object's text members.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>

#include <nlohmann/json.hpp>

namespace ruzad_ived::page::ajax
{

struct AjaxReplyError
{
    // The decoded body is not JSON; `text` is the reader's message with its
    // line and column.
    struct NotJson
    {
        std::string text;
        friend bool operator==(const NotJson&, const NotJson&) = default;
    };

    // {"error": "session"}: the game session has ended.
    struct SessionLost
    {
        friend bool operator==(const SessionLost&, const SessionLost&) = default;
    };

    std::variant<NotJson, SessionLost> kind;

    [[nodiscard]] bool session_lost() const noexcept
    {
        return std::holds_alternative<SessionLost>(kind);
    }

    // NotJson's text, or "a live session's reply, not `error: session`".
    [[nodiscard]] std::string text() const;

    friend bool operator==(const AjaxReplyError&, const AjaxReplyError&) = default;
};

// Decoded, trimmed and parsed; any JSON value but {"error": "session"} is
// returned as it is, an "error" member of another value included.
[[nodiscard]] std::expected<nlohmann::json, AjaxReplyError> ajax_reply_error(std::string_view body);

// Every member of an object whose value is a string; none for a non-object.
[[nodiscard]] std::optional<std::unordered_map<std::string, std::string>> json_object_to_map(
    const nlohmann::json& value);

} // namespace ruzad_ived::page::ajax
