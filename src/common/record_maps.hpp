#pragma once

// Text to JSON for documents whose records and maps alternate, the outermost
// object being a record: objects nested at odd depths (arrays count as a
// level) refuse a repeated name among `fields`, the names their records read
// ("duplicate field `name`"); objects at even depths are maps and keep the
// last value. A member of another name is skipped by the readers, so it may
// repeat and its value refuses nothing. Otherwise as
// `record_reader::parse_strict`.
//
// Thread: any; pure.

#include <span>
#include <string_view>

#include "common/record_reader.hpp"

namespace common::record_maps
{

[[nodiscard]] record_reader::Result<nlohmann::json> parse_records_and_maps(
    std::string_view text,
    std::span<const std::string_view> fields);

// The same for records whose maps are named: an object that is the value of a
// record's member named in `map_members` is a map (a repeated name keeps the
// last value); every other object is a record and refuses a repeated name.
[[nodiscard]] record_reader::Result<nlohmann::json> parse_records_with_maps(
    std::string_view text,
    std::span<const std::string_view> map_members);

} // namespace common::record_maps
