/*
 * Screens JSON text in a single pass with constant memory before nlohmann's parser sees it. The
 * scan tracks only strings and bracket depth, not grammar, so malformed text can pass it and is
 * then refused by the parser. Both steps report problems as error strings in the result.
 */
#include "common/json_limits.hpp"

#include <fmt/format.h>

namespace common::json_limits
{

std::expected<void, std::string> check_json_text(std::string_view text, std::size_t max_bytes, std::size_t max_depth)
{
    if (text.size() > max_bytes)
    {
        return std::unexpected(
            fmt::format("message of {} bytes exceeds the limit of {} bytes", text.size(), max_bytes));
    }
    // No JSON text holds a raw NUL, and nlohmann's reader takes one for the
    // end of its input: "{} NUL anything" would read as "{}".
    if (text.find('\0') != std::string_view::npos)
    {
        return std::unexpected(std::string(NUL_IN_TEXT));
    }
    std::size_t depth = 0;
    bool in_string = false;
    bool escaped = false;
    for (const char c : text)
    {
        if (in_string)
        {
            // The character after a backslash is skipped whatever it is, so an escaped quote does
            // not end the string, and in "\\" the second backslash does not escape the closing
            // quote.
            if (escaped)
            {
                escaped = false;
            }
            else if (c == '\\')
            {
                escaped = true;
            }
            else if (c == '"')
            {
                in_string = false;
            }
            continue;
        }
        switch (c)
        {
            case '"':
                in_string = true;
                break;
            case '[':
            case '{':
                // Counted before comparing: with a limit of 2, "[[" passes and the third bracket
                // is refused.
                if (++depth > max_depth)
                {
                    return std::unexpected(fmt::format("JSON nested deeper than {} levels", max_depth));
                }
                break;
            case ']':
            case '}':
                // Stops a stray closing bracket from wrapping the unsigned depth, which would make
                // the next opening one miscount.
                if (depth > 0)
                {
                    --depth;
                }
                break;
            default:
                break;
        }
    }
    return {};
}

std::expected<nlohmann::json, std::string> parse_checked(
    std::string_view text,
    std::size_t max_bytes,
    std::size_t max_depth)
{
    if (auto checked = check_json_text(text, max_bytes, max_depth); !checked)
    {
        return std::unexpected(std::move(checked.error()));
    }
    // With exceptions turned off, a syntax error comes back as a discarded value, tested next.
    auto value = nlohmann::json::parse(text, nullptr, false);
    if (value.is_discarded())
    {
        return std::unexpected(std::string("not JSON"));
    }
    return value;
}

} // namespace common::json_limits
