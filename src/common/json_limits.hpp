#pragma once

// Limits on JSON text that comes from outside (the bridge, settings and record
// files), checked on the text before any value is built: a deep nest would
// otherwise cost a stack frame per level wherever the value is later copied,
// compared or written.
//
// Thread: any; pure.

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace common::json_limits
{

// The most levels arrays and objects may nest in any JSON text the client
// reads (128 or more are refused), for every reader alike. Deeper than any
// document the client writes or reads (settings sections nest a few levels);
// far below what the recursive walks of a value can afford.
inline constexpr std::size_t MAX_JSON_DEPTH = 127;

// The error for a text that holds a NUL byte (no JSON text does).
inline constexpr std::string_view NUL_IN_TEXT = "a NUL byte in the JSON text";

// Checks that `text` is at most `max_bytes` long, holds no NUL byte and that
// its arrays and objects nest at most `max_depth` deep (brackets inside
// strings do not count). Errors: "message of N bytes exceeds the limit of M
// bytes", NUL_IN_TEXT, "JSON nested deeper than M levels".
[[nodiscard]] std::expected<void, std::string> check_json_text(
    std::string_view text,
    std::size_t max_bytes,
    std::size_t max_depth = MAX_JSON_DEPTH);

// `text` as one JSON value, read only once check_json_text passes; the
// check's error, or "not JSON" for text that does not parse.
[[nodiscard]] std::expected<nlohmann::json, std::string> parse_checked(
    std::string_view text,
    std::size_t max_bytes,
    std::size_t max_depth = MAX_JSON_DEPTH);

} // namespace common::json_limits
