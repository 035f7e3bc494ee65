#pragma once

// Text cuts that the chat code shares with the page readers.

#include <optional>
#include <string_view>

namespace ruzad_ived::plugins::chat::parser
{

// The text strictly between the first `start` and the first `end` after it,
// as a view into `text`; absent when either is missing.
[[nodiscard]] std::optional<std::string_view> text_between(
    std::string_view text,
    std::string_view start,
    std::string_view end);

} // namespace ruzad_ived::plugins::chat::parser
