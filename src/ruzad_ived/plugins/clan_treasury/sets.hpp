#pragma once

// The saved clan treasury sets take the names and suffixes the treasury
// page shows now for the same uids. The sets stay JSON values, so keys this
// module does not know survive. Pure.

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "ruzad_ived/plugins/clan_treasury/clan_treasury.hpp"
#include "ruzad_ived/plugins/clan_treasury/page/treasury.hpp"

namespace ruzad_ived::plugins::clan_treasury::sets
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

// The labels a treasury page shows: its take links, then its donate links;
// a later link of a uid replaces an earlier one.
[[nodiscard]] LabelMap page_labels(const page::treasury::TreasuryPage& page);

// The same relabelling for the items of a recording.
[[nodiscard]] bool relabel_recorded_items(std::vector<clan_treasury::RecordedItem>& items, const LabelMap& labels);

} // namespace ruzad_ived::plugins::clan_treasury::sets
