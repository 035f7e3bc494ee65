#pragma once

// The debug forms that log lines quote: optional values (`Some(2)`, `None`,
// `Some("nick")`), quoted texts with backslash escapes, records
// (`Throttled { retry_after_secs: 30 }`) and durations ("15s", "1.25s",
// "350.1ms"). Every module formats these through here.

#include <chrono>
#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

namespace common::debug_text
{

// The text in double quotes, with \" \\ \n \r \t \0 and \u{..} for other
// control characters; everything else as it is.
[[nodiscard]] std::string quoted(std::string_view text);

// A floating value as the debug form writes it: "1.0", "0.25", "inf", "NaN".
[[nodiscard]] std::string floating(double value);

// A duration: whole seconds and above in "s", then "ms", "µs" and "ns", with
// the fraction's trailing zeros dropped ("1.25s", "350.1ms", "0ns").
[[nodiscard]] std::string duration(std::chrono::nanoseconds value);

// The debug form of one value.
[[nodiscard]] inline std::string value(std::string_view text)
{
    return debug_text::quoted(text);
}

[[nodiscard]] inline std::string value(const std::string& text)
{
    return debug_text::quoted(text);
}

[[nodiscard]] inline std::string value(const char* text)
{
    return debug_text::quoted(text);
}

[[nodiscard]] inline std::string value(bool flag)
{
    return flag ? "true" : "false";
}

template <std::integral T>

requires(!std::same_as<T, bool> && !std::same_as<T, char>) [[nodiscard]] std::string value(T number)
{
    return fmt::format("{}", number);
}

template <std::floating_point T>
[[nodiscard]] std::string value(T number)
{
    return floating(static_cast<double>(number));
}

template <class Rep, class Period>
[[nodiscard]] std::string value(std::chrono::duration<Rep, Period> d)
{
    return duration(std::chrono::duration_cast<std::chrono::nanoseconds>(d));
}

template <class T>
[[nodiscard]] std::string value(const std::optional<T>& option)
{
    if (!option)
    {
        return "None";
    }
    return "Some(" + value(*option) + ")";
}

template <class T>
[[nodiscard]] std::string value(const std::vector<T>& items)
{
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i)
    {
        if (i > 0)
        {
            out += ", ";
        }
        out += value(items[i]);
    }
    return out + "]";
}

// A record: its name, then `{ field: value, ... }`; the values come already in
// their debug form (use `value`). A record with no fields is its name alone.
[[nodiscard]] std::string record(
    std::string_view name,
    const std::vector<std::pair<std::string_view, std::string>>& fields);

// A tuple-like variant: `Name(a, b)`.
[[nodiscard]] std::string tuple(std::string_view name, const std::vector<std::string>& items);

} // namespace common::debug_text
