#pragma once

// The fishing statistics record of one character: the totals per species,
// the last results (newest first) and what fishing used up; its strict
// reader, its written form and the changes the driver and the consumable
// hook apply. The store that keeps it in a file is the engine's.
//
// Pure; any thread.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "ruzad_ived/plugins/fishing/fishing.hpp"

namespace ruzad_ived::plugins::fishing::stats
{

inline constexpr std::size_t MAX_RECENT = 200;
// A stats file larger than this is not read.
inline constexpr std::size_t MAX_STATS_FILE_BYTES = 4 * 1024 * 1024;

struct SpeciesTally
{
    std::uint64_t bites = 0;
    std::uint64_t catches = 0;
    friend bool operator==(const SpeciesTally&, const SpeciesTally&) = default;
};

struct CatchEntry
{
    std::uint64_t ts_ms = 0;
    std::string species{};
    std::uint32_t bite = 0;
    std::uint32_t catch_count = 0;
    std::optional<double> mass_kg{};
    friend bool operator==(const CatchEntry&, const CatchEntry&) = default;
};

struct Spent
{
    std::optional<std::uint64_t> since_ts_ms{};
    std::map<std::string, std::uint64_t> bait{};
    std::map<std::string, std::uint64_t> rods{};
    std::map<std::string, std::uint64_t> bliss{};
    // Never written: the file had no "spent"; the next change restarts it.
    bool since_pending = false;
    friend bool operator==(const Spent&, const Spent&) = default;
};

struct FishingStats
{
    std::optional<std::uint64_t> started_ts_ms{};
    std::map<std::string, SpeciesTally> species{};
    std::vector<CatchEntry> recent{}; // newest first
    Spent spent{};
    friend bool operator==(const FishingStats&, const FishingStats&) = default;
};

// The file's text as a record; the error is the reader's wording
// ("missing field `recent`", "duplicate field `species`", ...).
[[nodiscard]] std::expected<FishingStats, std::string> read_fishing_stats_record(std::string_view text);

// The written form, keys in the record's order, maps by byte order.
[[nodiscard]] nlohmann::ordered_json fishing_stats_json(const FishingStats& stats);

// The first step of every change.
void stamp_fishing_times(FishingStats& stats, std::uint64_t now_ms);

// One fishing result, with the bait held for that cast.
void note_fishing_result(
    FishingStats& stats,
    const FishingCatch& result,
    const std::optional<std::string>& bait,
    std::uint64_t now_ms);

void note_spent_rod(FishingStats& stats, const std::string& rod, std::uint64_t now_ms);
void note_bliss_used(FishingStats& stats, const std::string& item, std::uint64_t now_ms);

} // namespace ruzad_ived::plugins::fishing::stats
