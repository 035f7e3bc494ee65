#pragma once

// The two ways the record reader turns text into JSON, apart, for the tests
// and the benchmark that hold them to one answer. Callers use the parse
// functions of record_reader.hpp, which take the fast way and fall back to
// the SAX way wherever the fast one fails or could answer otherwise.
//
// Thread: any; pure.

#include <optional>
#include <string_view>

#include "common/record_reader.hpp"

namespace common::record_reader::paths
{

// Which repeated member names a parse refuses; nlohmann's own builder keeps
// the last of two equal names silently.
enum class Duplicates
{
    Refused,
    RefusedAtTop,
    // Objects at odd depths (the outermost is 1) are records and refuse;
    // objects at even depths are maps and keep the last value.
    RefusedAtOddDepth,
    LastKept,
};

// nlohmann's SAX parser; every parse error's text is its own.
[[nodiscard]] Result<nlohmann::json> parse_sax(std::string_view text, Duplicates duplicates);

// simdjson's parser, its document replayed into the same builder as the SAX
// events. None where it would not give what `parse_sax` gives: on any error of
// its own and on a text that may hold the integer -0.
[[nodiscard]] std::optional<Result<nlohmann::json>> parse_fast(std::string_view text, Duplicates duplicates);

} // namespace common::record_reader::paths
