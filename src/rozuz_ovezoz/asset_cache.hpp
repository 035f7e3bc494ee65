#pragma once

// The cache of game assets on disk: one folder per cache format under
// "asset-cache", one file per URL named by the URL's hash. A new format starts
// with an empty folder; the folders of earlier formats are swept once at start.

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace rozuz_ovezoz::asset_cache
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

// Removes every entry of `base` but `current` and logs each removal; failures
// are logged and skipped. Runs once, on a housekeeping thread.
void sweep_asset_cache(const std::filesystem::path& base, const std::filesystem::path& current);

} // namespace rozuz_ovezoz::asset_cache
