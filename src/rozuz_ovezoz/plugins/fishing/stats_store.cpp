#include "rozuz_ovezoz/plugins/fishing/stats_store.hpp"

#include <system_error>
#include <utility>

#include "common/atomic_file.hpp"
#include "common/bounded_read.hpp"
#include "common/log.hpp"

namespace rozuz_ovezoz::plugins::fishing::stats_store
{

namespace stats = ruzad_ived::plugins::fishing::stats;

std::filesystem::path fishing_stats_path(
    const std::filesystem::path& data_folder,
    const rozuz_ovezoz::records::character_key::CharacterKey& key)
{
    return data_folder / STATS_FOLDER / (key.text() + ".json");
}

LoadedStats& FishingStatsStore::load(
    locks::MutexGuard<std::optional<LoadedStats>>& slot,
    const std::filesystem::path& path)
{
    if (*slot && (*slot)->path == path)
    {
        return **slot;
    }
    LoadedStats loaded{.path = path};
    auto file = common::bounded_read::read_file_bounded(path, stats::MAX_STATS_FILE_BYTES);
    if (!file)
    {
        if (file.error() != std::errc::no_such_file_or_directory)
        {
            common::log::warn(LOG_TARGET, "fishing stats: cannot read {}: {}", path.string(), file.error().message());
            loaded.read_failed = true;
        }
    }
    else if (file->exceeds)
    {
        common::log::warn(
            LOG_TARGET,
            "fishing stats: {} is larger than {} bytes",
            path.string(),
            stats::MAX_STATS_FILE_BYTES);
        loaded.corrupt = true;
    }
    else if (auto record = stats::read_fishing_stats_record(file->bytes))
    {
        loaded.record = std::move(*record);
    }
    else
    {
        common::log::warn(LOG_TARGET, "fishing stats: {} does not parse: {}", path.string(), record.error());
        loaded.corrupt = true;
    }
    *slot = std::move(loaded);
    return **slot;
}

FishingStats FishingStatsStore::read(const std::filesystem::path& path)
{
    auto slot = locks::lock_named(slot_, STATS_LOCK);
    return load(slot, path).record;
}

std::expected<FishingStats, std::string> FishingStatsStore::change(
    const std::filesystem::path& path,
    const std::function<void(FishingStats&)>& change)
{
    auto slot = locks::lock_named(slot_, STATS_LOCK);
    LoadedStats& loaded = load(slot, path);
    change(loaded.record);
    if (loaded.read_failed)
    {
        return std::unexpected("fishing stats: " + path.string() + " could not be read; not written over");
    }
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    if (loaded.corrupt)
    {
        std::filesystem::path aside = path;
        aside += ".corrupt";
        std::filesystem::rename(path, aside, error);
        if (error && error != std::errc::no_such_file_or_directory)
        {
            return std::unexpected("fishing stats: cannot keep " + path.string() + " aside: " + error.message());
        }
        loaded.corrupt = false;
    }
    auto written = common::atomic_file::write_file_atomic(path, stats_payload(loaded.record).dump());
    if (!written)
    {
        return std::unexpected("fishing stats: " + written.error().text());
    }
    return loaded.record;
}

std::expected<void, std::string> FishingStatsStore::reset(
    const std::optional<std::filesystem::path>& path,
    const std::function<void(const FishingStats&)>& emit)
{
    auto slot = locks::lock_named(slot_, STATS_LOCK);
    if (!path)
    {
        *slot = std::nullopt;
        emit(FishingStats{});
        return {};
    }
    std::error_code error;
    std::filesystem::remove(*path, error);
    if (error && error != std::errc::no_such_file_or_directory)
    {
        return std::unexpected("remove " + path->string() + ": " + error.message());
    }
    *slot = LoadedStats{.path = *path};
    emit((*slot)->record);
    return {};
}

nlohmann::ordered_json stats_payload(const FishingStats& stats)
{
    return stats::fishing_stats_json(stats);
}

} // namespace rozuz_ovezoz::plugins::fishing::stats_store
