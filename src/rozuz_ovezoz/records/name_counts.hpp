#pragma once

// Counts by item name, as the statistics records keep them: written as an
// object of whole numbers in name order, read strictly back.
//
// Thread: any; pure.

#include <cstdint>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "common/record_reader.hpp"

namespace rozuz_ovezoz::records::name_counts
{

using Counts = std::map<std::string, std::uint64_t>;

template <class J>
J counts_json(const Counts& counts)
{
    J out = J::object();
    for (const auto& [name, count] : counts)
    {
        out[name] = count;
    }
    return out;
}

// An object whose every member is a whole number from 0 to 2^64 - 1.
[[nodiscard]] common::record_reader::Result<Counts> read_counts(const nlohmann::json& value);

} // namespace rozuz_ovezoz::records::name_counts
