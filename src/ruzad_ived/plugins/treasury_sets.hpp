#pragma once

// The saved clan treasury sets take the names and suffixes the treasury
// page shows now for the same uids. The sets stay JSON values, so keys this
// module does not know survive. Pure.

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

#include <nlohmann/json.hpp>

namespace ruzad_ived::plugins::treasury_sets
{

struct ItemLabel
{
    std::string name;
    std::optional<std::string> suffix;
};

using LabelMap = std::unordered_map<std::uint64_t, ItemLabel>;

// Rewrites "name" and "suffix" of every set item whose uid has a label with
// a name and differs from it; true when anything changed.
[[nodiscard]] bool relabel_treasury_sets(nlohmann::json& sets, const LabelMap& labels);

} // namespace ruzad_ived::plugins::treasury_sets
