#pragma once

// What gathering used up, per character and profession: the bliss items
// drunk and the tools taken into use, by name, in "gathering-spent/<key>.json";
// a tool counts once per uid in a row. One statistics store for the process;
// every change publishes "gathering:spent".
//
// Thread: any; file work runs inline under the store's lock.

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "rozuz_ovezoz/records/journal.hpp"
#include "rozuz_ovezoz/records/name_counts.hpp"
#include "ruzad_ived/plugins/gathering/state.hpp"

namespace rozuz_ovezoz::plugins::gathering::spent
{

using ruzad_ived::plugins::gathering::state::GatheringProfession;

inline constexpr std::string_view FOLDER = "gathering-spent";
inline constexpr std::string_view LABEL = "gathering spent";
inline constexpr std::string_view SPENT_EVENT = "gathering:spent";

using Counts = rozuz_ovezoz::records::name_counts::Counts;

struct ProfessionSpent
{
    Counts bliss{};
    Counts tools{};
    friend bool operator==(const ProfessionSpent&, const ProfessionSpent&) = default;
};

struct GatheringSpent
{
    ProfessionSpent lumberjack{};
    ProfessionSpent herbalist{};
    std::optional<std::string> last_axe_uid{};
    std::optional<std::string> last_sickle_uid{};
    friend bool operator==(const GatheringSpent&, const GatheringSpent&) = default;
};

[[nodiscard]] rozuz_ovezoz::records::journal::StatsSpec<GatheringSpent>& gathering_spent();

// {"spent":{"lumberjack":{"bliss","tools"},"herbalist":{...}}, then the uids
// that are known}.
[[nodiscard]] std::string encode_gathering_spent(const GatheringSpent& record);
// Every key may be missing; bliss entries that name no bliss item are dropped.
[[nodiscard]] std::expected<GatheringSpent, std::string> parse_gathering_spent(std::string_view text);
// {"lumberjack":{"bliss","tools"},"herbalist":{...}} in that order.
[[nodiscard]] nlohmann::ordered_json gathering_spent_totals(const GatheringSpent& record);

// The changes; each answers whether it changed the record.
bool note_tool_taken(
    GatheringSpent& record,
    GatheringProfession profession,
    std::string_view name,
    std::string_view uid);
bool note_bliss_drunk(GatheringSpent& record, GatheringProfession profession, std::string_view name);
bool reset_profession(GatheringSpent& record, GatheringProfession profession);

} // namespace rozuz_ovezoz::plugins::gathering::spent
