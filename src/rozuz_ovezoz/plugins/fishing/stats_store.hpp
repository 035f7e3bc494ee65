#pragma once

// The fishing statistics of the loaded character: one JSON file per
// character ("fishing-stats/<key>.json") and the slot that holds the record
// of the file loaded last. A missing file is an empty record, written only at
// the first change; a file that does not parse is kept aside as
// "<key>.json.corrupt" before the next write; one that cannot be read is
// never written over.
//
// Thread: any; the slot's lock is held over one change and its write.

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "rozuz_ovezoz/locks/locks.hpp"
#include "rozuz_ovezoz/records/character_key.hpp"
#include "ruzad_ived/plugins/fishing/stats.hpp"

namespace rozuz_ovezoz::plugins::fishing::stats_store
{

using ruzad_ived::plugins::fishing::stats::FishingStats;

inline constexpr std::string_view STATS_EVENT = "fishing:stats";
inline constexpr std::string_view STATS_FOLDER = "fishing-stats";
inline constexpr std::string_view STATS_LOCK = "fishing stats";
inline constexpr std::string_view LOG_TARGET = "rozuz_ovezoz::plugins::fishing";

[[nodiscard]] std::filesystem::path fishing_stats_path(
    const std::filesystem::path& data_folder,
    const rozuz_ovezoz::records::character_key::CharacterKey& key);

struct LoadedStats
{
    FishingStats record{};
    std::filesystem::path path{};
    // The file exists but could not be read: it is never written over.
    bool read_failed = false;
    // The file did not parse: it goes aside before the next write.
    bool corrupt = false;
};

class FishingStatsStore
{
public:
    // The record of `path`, read from the file when another one is loaded.
    [[nodiscard]] FishingStats read(const std::filesystem::path& path);

    // Applies `change` to the record of `path` and writes the file; the
    // record after the change, or why it was not written (the change stays
    // in memory).
    std::expected<FishingStats, std::string> change(
        const std::filesystem::path& path,
        const std::function<void(FishingStats&)>& change);

    // Deletes the file of `path` (a missing one counts as deleted) and holds
    // the empty record of `path`; without a path the slot holds nothing.
    // `emit` sees the empty record while the lock is held. The error is
    // "remove <path>: <system text>", and then nothing changed.
    std::expected<void, std::string> reset(
        const std::optional<std::filesystem::path>& path,
        const std::function<void(const FishingStats&)>& emit);

private:
    LoadedStats& load(locks::MutexGuard<std::optional<LoadedStats>>& slot, const std::filesystem::path& path);

    locks::Mutex<std::optional<LoadedStats>> slot_;
};

// The payload of "fishing:stats" and of the read command: the written form.
[[nodiscard]] nlohmann::ordered_json stats_payload(const FishingStats& stats);

} // namespace rozuz_ovezoz::plugins::fishing::stats_store
