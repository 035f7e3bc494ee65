#pragma once

// The fishing statistics of a character: bites and catches per species, the
// last results (newest first) and what fishing used up, in
// "fishing-stats/<key>.json". One statistics store for the process; every
// change publishes the whole record as "fishing:stats".
//
// Thread: any; file work runs inline under the store's lock.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "rozuz_ovezoz/records/journal.hpp"
#include "ruzad_ived/plugins/fishing/stats.hpp"

namespace rozuz_ovezoz::plugins::fishing::stats_store
{

using ruzad_ived::plugins::fishing::stats::FishingStats;

inline constexpr std::string_view STATS_EVENT = "fishing:stats";
inline constexpr std::string_view STATS_FOLDER = "fishing-stats";
inline constexpr std::string_view STATS_LOCK = "fishing stats";

// The process-wide store.
[[nodiscard]] rozuz_ovezoz::records::journal::StatsSpec<FishingStats>& fishing_stats();

// One fishing result (with the bait held for that cast) and the rod it used
// up, in that order, as one change; nothing happens with neither.
void record_fishing(
    const rozuz_ovezoz::records::journal::RecordPorts& ports,
    const std::optional<ruzad_ived::plugins::fishing::FishingCatch>& result,
    const std::optional<std::string>& bait,
    const std::optional<std::string>& rod,
    std::uint64_t now_ms);

// A consumable used while fishing.
void record_fishing_bliss(
    const rozuz_ovezoz::records::journal::RecordPorts& ports,
    std::string_view item,
    std::uint64_t now_ms);

// A copy of the character's record; the empty record without a key.
[[nodiscard]] FishingStats snapshot_fishing_stats(const rozuz_ovezoz::records::journal::RecordPorts& ports);

// Deletes the file, empties the record and publishes it. Error:
// "remove <path>: <error>", with nothing changed and nothing emitted.
[[nodiscard]] std::expected<void, std::string> clear_fishing_stats(
    const rozuz_ovezoz::records::journal::RecordPorts& ports);

// The written form, which the read command answers.
[[nodiscard]] nlohmann::ordered_json stats_payload(const FishingStats& stats);

} // namespace rozuz_ovezoz::plugins::fishing::stats_store
