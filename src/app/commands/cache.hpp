#pragma once

// The game asset cache as the settings dialog shows it: how many entries it
// holds and their size, and emptying it. The counts take the current format's
// folder and the origin folders right below it; older formats are not counted
// but are emptied with the rest.
//
// Thread: each command on its own command task; the listing and the delete
// run there. The proxy may write entries meanwhile: the answer counts what
// exists when the folder is listed.

#include <cstdint>
#include <filesystem>
#include <span>

#include <nlohmann/json.hpp>

#include "app/commands/command.hpp"
#include "app/commands/declared.hpp"

namespace keldmark_lib::commands::cache
{

struct CacheStats
{
    std::uint64_t entries = 0;
    std::uint64_t bytes = 0;
};

// The ".bin" files of `version_folder` and of each folder directly inside it,
// with the sizes the listing reports; 0 and 0 for a folder that cannot be listed.
[[nodiscard]] CacheStats cache_stats(const std::filesystem::path& version_folder);

// {"entries", "bytes"}, in that order.
[[nodiscard]] nlohmann::ordered_json stats_json(const CacheStats& stats);

[[nodiscard]] std::span<const declared::Command> cache_commands();

} // namespace keldmark_lib::commands::cache
