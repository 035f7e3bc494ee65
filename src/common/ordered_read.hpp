#pragma once

// Reading JSON text into an order-keeping value in time linear in the text.
// nlohmann's own reader looks each member name up among the members before it,
// so an object of n members costs n^2/2 name comparisons: a release manifest
// of 100,000 members, under its size limit, took seconds of CPU.
//
// Thread: any; pure.

#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace common::ordered_read
{

// `text` as one JSON value with its members in the text's order (white space
// may surround it; anything else, a NUL included, fails). A repeated member
// name keeps the place of its first and the value of its last, as nlohmann's
// reader does. None when the text is no JSON. The caller bounds its size and
// depth (json_limits) where the text comes from outside.
[[nodiscard]] std::optional<nlohmann::ordered_json> parse(std::string_view text);

// `value` as an order-keeping value (its members in their sorted order), in
// time linear in its size and without a text between. Recursive: for values
// read under the JSON depth limit.
[[nodiscard]] nlohmann::ordered_json from_value(const nlohmann::json& value);

} // namespace common::ordered_read
