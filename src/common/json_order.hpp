#pragma once

// An event payload built as an ordered value but sent with its members in key
// order (the order a `nlohmann::json` keeps) gets that order here by moving
// members, where a round trip through `nlohmann::json` copies the whole value
// twice.
//
// Thread: any; pure.

#include <nlohmann/json.hpp>

namespace common::json_order
{

// `value` with the members of every object in it, at any depth, in key order:
// the same text as `nlohmann::ordered_json(nlohmann::json(value))` dumps.
[[nodiscard]] nlohmann::ordered_json sorted_by_key(nlohmann::ordered_json value);

// `value` as `nlohmann::json::parse(value.dump(-1, ' ', false, replace))`
// reads it back (the same text): members in key order, ill-formed UTF-8
// replaced. Only a value with ill-formed text takes the round trip; any other
// has its members moved into order.
[[nodiscard]] nlohmann::ordered_json sorted_text_replaced(nlohmann::ordered_json value);

} // namespace common::json_order
