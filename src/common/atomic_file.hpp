#pragma once

// The one way to save a whole file: the content goes to a fresh temporary file
// beside the target, reaches the disk, and only then takes the target's place,
// so a reader or a crash sees the old file or the new one, never a mix.
//
// Thread: any; blocks the caller for the file work.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>

namespace common::atomic_file
{

// The failed step with its path ("rename <tmp> -> <target>") and the system's error.
struct FileWriteError
{
    std::string context;
    std::error_code error;

    // "<context>: <system error text>"
    [[nodiscard]] std::string text() const;
};

struct WriteOptions
{
    // Called with the temporary path once its content is on disk, just before
    // the rename; lets tests stop a writer at its most delicate point.
    std::function<void(const std::filesystem::path& tmp)> before_rename{};
    // Names the temporary file in place of `temporary_path`, for files whose
    // leftovers others look for by name; called again for each attempt.
    std::function<std::filesystem::path(const std::filesystem::path& target)> temporary_name{};
};

// The temporary name for a target: its extension replaced by "tmp.<pid>.<seq>"
// ("settings.json" -> "settings.tmp.4120.0", "marker" -> "marker.tmp.4120.7").
[[nodiscard]] std::filesystem::path temporary_path(
    const std::filesystem::path& target,
    long process_id,
    std::uint64_t sequence);

// Writes `content` to `target`. The temporary file is created exclusively (never
// through a link) with the target's permission bits, or 0600 for a new file.
// On any failure the target keeps its old content.
[[nodiscard]] std::expected<void, FileWriteError> write_file_atomic(
    const std::filesystem::path& target,
    std::string_view content,
    const WriteOptions& options = {});

// Removes the temporary files that writers of processes no longer running left
// in `folder` (not below it): names "<stem>.tmp.<pid>.<seq>" whose process is
// gone. Files of this process and of live ones stay. Answers how many went.
std::size_t remove_stale_temporaries(const std::filesystem::path& folder);

// True when no process has that id now (a run that wrote a file is gone).
[[nodiscard]] bool process_gone(long pid);

// How deep below its root `remove_stale_temporaries_below` looks.
inline constexpr int SWEEP_DEPTH_LIMIT = 8;

// The same in `root` and every folder below it, to `SWEEP_DEPTH_LIMIT`
// levels; links are never followed. Once at start, for every store's folder.
std::size_t remove_stale_temporaries_below(const std::filesystem::path& root);

} // namespace common::atomic_file
