#pragma once

// The cache of game assets on disk: one folder per cache format under
// "asset-cache", one folder per local origin below it, one "KDAC1" file per
// request path named by the path's hash. Entries live seven days. A new format
// starts with an empty folder; the layouts of earlier formats and expired
// entries are swept once at start. The files are the whole state: lookups,
// stores and the sweep meet only through atomic renames, without a lock.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "rozuz_ovezoz/http/http.hpp"

namespace rozuz_ovezoz::proxy::asset_cache
{

inline constexpr std::string_view LOG_TARGET = "rozuz_ovezoz::asset_cache";
inline constexpr std::string_view BASE_FOLDER = "asset-cache";
inline constexpr unsigned CACHE_FORMAT = 9;

// The current folder, fixed for the engine's life; any thread.
struct AssetCache
{
    std::filesystem::path folder;
};

// `data`/"asset-cache"/"v9"
[[nodiscard]] std::filesystem::path current_folder(const std::filesystem::path& data);

// SipHash-1-3 with both keys zero over the bytes, then one byte 0xFF.
[[nodiscard]] std::uint64_t url_hash(std::string_view url);

// `folder`/"<16 lower-case hex digits of url_hash>.bin"
[[nodiscard]] std::filesystem::path asset_cache_key(const std::filesystem::path& folder, std::string_view url);

// A request whose answer is kept: GET (any letter case) of a path (before the
// first "?") ending, letter case ignored, in an image, script, style or font
// extension.
[[nodiscard]] bool is_get_for_page(std::string_view method, std::string_view path);

// Scripts and styles are stored rewritten, with the local origin in their
// links, so each origin keeps its own entries under the version folder:
// `version_folder`/"<16 hex digits of url_hash(origin)>".
[[nodiscard]] std::filesystem::path origin_folder(
    const std::filesystem::path& version_folder,
    std::string_view local_origin);

// An entry is fresh while younger than this.
inline constexpr std::chrono::seconds ENTRY_LIFETIME{604'800};
inline constexpr std::size_t MAX_CONTENT_TYPE = 255;
inline constexpr std::string_view DEFAULT_CONTENT_TYPE = "application/octet-stream";

struct CachedAnswer
{
    int status = 200;
    std::string content_type;
    std::string body;
};

// The stored answer of `key` in `folder` (an origin folder). A stale entry is
// deleted; an unreadable or foreign file is a miss and stays. Any thread, no lock.
[[nodiscard]] std::optional<CachedAnswer> serve_from_asset_cache(
    const std::filesystem::path& folder,
    std::string_view key);

// Stores the body as served with the answer's content type, replacing an older
// entry in one step. A failure is logged; the answer is served all the same.
void store_in_asset_cache(
    const std::filesystem::path& folder,
    std::string_view key,
    std::string_view body,
    std::span<const http::Header> headers);

// One pass, on its own thread at engine start: removes the superseded layouts
// of `root` ("images", "assets", "index.json", "v1" to "v8") and the expired
// entries below `current` (the version folder: its own ".bin" files and those
// of each origin folder; an origin folder left empty goes too).
void asset_cache_housekeeping(const std::filesystem::path& root, const std::filesystem::path& current);

// Removes the folder and everything below it; an absent folder is success.
// The error text is "purge cache dir <path>: <error>".
[[nodiscard]] std::expected<void, std::string> purge_cache_dir(const std::filesystem::path& folder);

} // namespace rozuz_ovezoz::proxy::asset_cache
