#pragma once

// Text to JSON for documents whose records and maps alternate, the outermost
// object being a record: objects nested at odd depths (arrays count as a
// level) refuse a repeated member name ("duplicate field `name`"), objects at
// even depths are maps and keep the last value. Otherwise as
// `record_reader::parse_strict`.
//
// Thread: any; pure.

#include <string_view>

#include "common/record_reader.hpp"

namespace common::record_maps
{

[[nodiscard]] record_reader::Result<nlohmann::json> parse_records_and_maps(std::string_view text);

} // namespace common::record_maps
