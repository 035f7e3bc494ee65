/*
 * Counts cached entries by walking the folders on disk, and clears the cache by purging the folder
 * above the current one. Both commands first take the folder from the engine's asset cache port
 * and end with a fresh count, so nothing is remembered between calls. Listing trouble shrinks the
 * count, while a failed purge is logged and returned as an error.
 */
#include "app/commands/cache.hpp"

#include <expected>
#include <string>
#include <system_error>
#include <utility>

#include "app/commands/declared.hpp"
#include "app/commands/engine_state.hpp"
#include "common/log.hpp"
#include "rozuz_ovezoz/proxy/asset_cache.hpp"

namespace keldmark_lib::commands::cache
{

namespace
{

namespace fs = std::filesystem;
using command::Answer;

constexpr std::string_view LOG_TARGET = "keldmark_lib::commands::cache";

// The extension is what follows the last dot; a name's leading dot is not one.
bool is_entry_name(const fs::path& name)
{
    return name.extension() == ".bin";
}

// Adds the ".bin" files directly in `folder`; calls `nested` for each folder.
template <class Nested>
void count_folder(const fs::path& folder, CacheStats& stats, Nested nested)
{
    // The error_code overloads keep the file system calls from throwing. A folder that cannot be
    // opened adds nothing, and a failure partway keeps what was already counted.
    std::error_code error;
    fs::directory_iterator it(folder, error);
    if (error)
    {
        return;
    }
    for (const fs::directory_iterator end; it != end; it.increment(error))
    {
        if (error)
        {
            return;
        }
        std::error_code kind_error;
        if (it->is_directory(kind_error))
        {
            // Folders are handed over before the name test, so a folder called "x.bin" is never
            // counted as an entry.
            nested(it->path());
            continue;
        }
        if (!is_entry_name(it->path().filename()) || !it->is_regular_file(kind_error))
        {
            continue;
        }
        std::error_code size_error;
        const auto size = it->file_size(size_error);
        // The entry counts even when its size cannot be read. Two files, one of 100 bytes and one
        // with a failing size, give entries 2 and bytes 100.
        ++stats.entries;
        if (!size_error)
        {
            stats.bytes += size;
        }
    }
}

// An engine without an asset cache is one without its engine state.
std::expected<fs::path, std::string> version_folder_of(const declared::Call& call)
{
    const auto& ports = call.engine->ports;
    if (!ports.asset_cache)
    {
        return std::unexpected(managed::not_managed("engine", call.name));
    }
    return ports.asset_cache->folder;
}

Answer get_cache_stats(const declared::Call& call)
{
    auto found = version_folder_of(call);
    if (!found)
    {
        return std::unexpected(std::move(found.error()));
    }
    return stats_json(cache_stats(*found));
}

Answer clear_asset_cache(const declared::Call& call)
{
    auto found = version_folder_of(call);
    if (!found)
    {
        return std::unexpected(std::move(found.error()));
    }
    const auto& folder = *found;
    // Purging starts one level up to reach the folders beside the current one: for "cache/v3" the
    // root is "cache". A bare "v3" has no parent path and is purged itself.
    const auto root = folder.has_parent_path() ? folder.parent_path() : folder;
    if (auto purged = rozuz_ovezoz::proxy::asset_cache::purge_cache_dir(root); !purged)
    {
        common::log::warn(LOG_TARGET, "asset cache: {}", purged.error());
        return std::unexpected(std::move(purged.error()));
    }
    common::log::info(LOG_TARGET, "asset cache: cleared {}", root.string());
    // The folder is listed again instead of answering zeros, so entries that exist after the purge
    // show up in the reply.
    return stats_json(cache_stats(folder));
}

constexpr declared::Command COMMANDS[] = {
    {"get_cache_stats", declared::Needs::Engine, {}, get_cache_stats},
    {"clear_asset_cache", declared::Needs::Engine, {}, clear_asset_cache},
};

} // namespace

CacheStats cache_stats(const fs::path& version_folder)
{
    CacheStats stats;
    // Origin folders hold entries of their own; nothing sits deeper.
    count_folder(version_folder, stats, [&stats](const fs::path& origin) {
        // The empty callback ends the descent at the second level; both levels add to the same
        // stats object.
        count_folder(origin, stats, [](const fs::path&) {});
    });
    return stats;
}

nlohmann::ordered_json stats_json(const CacheStats& stats)
{
    nlohmann::ordered_json out;
    out["entries"] = stats.entries;
    out["bytes"] = stats.bytes;
    return out;
}

std::span<const declared::Command> cache_commands()
{
    return COMMANDS;
}

} // namespace keldmark_lib::commands::cache
