#pragma once

// The outer object of the magic tower's ajax replies, and the replies that
// carry a waiting time. Pure.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "ruzad_ived/plugins/ajax.hpp"

namespace ruzad_ived::page::mtower
{

struct Ba
{
    std::optional<std::string> mtower;

    friend bool operator==(const Ba&, const Ba&) = default;
};

// Members in this order (the order of the array form).
struct Envelope
{
    // The offered effects; null when missing.
    nlohmann::json r;
    std::optional<Ba> ba;
    // A purchase outcome: "SUCCESS" or a failure, then the message.
    std::vector<std::string> ar;
    std::optional<std::string> error;

    friend bool operator==(const Envelope&, const Envelope&) = default;
};

// The reader's message with the line and column where it stopped.
struct EnvelopeError
{
    std::string message;

    friend bool operator==(const EnvelopeError&, const EnvelopeError&) = default;
};

struct TimeLeftReply
{
    // The first non-empty entry of "m".
    std::optional<std::string> message;
    // The string members of "a".
    std::unordered_map<std::string, std::string> fields;
    // "s"."timeLeft" in seconds; 0 when missing.
    std::uint32_t time_left = 0;

    friend bool operator==(const TimeLeftReply&, const TimeLeftReply&) = default;
};

// Strict: an object or array, a repeated "r", "ba", "ar", "error" (or
// "mtower" inside "ba") and a value of the wrong type are errors, and only
// white space may follow. Other members are skipped.
[[nodiscard]] std::expected<Envelope, EnvelopeError> parse_mtower_envelope(std::string_view text);

// Fails only where `ajax_reply_error` fails; members that are missing or
// malformed give empty values.
[[nodiscard]] std::expected<TimeLeftReply, plugins::ajax::AjaxReplyError> parse_time_left_reply(std::string_view bytes);

} // namespace ruzad_ived::page::mtower
