#pragma once

// The embedded asset table: every file of the built front end as one brotli
// stream in the executable's read-only data, looked up by exact path, and
// served under "/__app/". Nothing is read from disk and nothing is cached:
// each request decompresses its one entry.

#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/window/csp.hpp"
#include "common/log_repeats.hpp"
#include "platform/webview/webview.hpp"

namespace keldmark_lib::assets::app_assets
{

inline constexpr std::string_view LOG_TARGET = "keldmark_lib::assets::app_assets";

struct AppAsset
{
    std::string_view path;               // below the front end's root, beginning with "/"
    std::span<const unsigned char> data; // one brotli stream
    std::size_t size = 0;                // the file's size
};

// The CSP sources of a page's inline scripts, in document order.
struct PageHashes
{
    std::string_view path;
    std::span<const std::string_view> hashes;
};

struct AssetSet
{
    std::span<const AppAsset> entries; // sorted by path, bytewise
    std::span<const PageHashes> pages;
    // Hashes that apply to every page (scripts the view adds to each page).
    // The window's injected script is not subject to the page's policy, so
    // this build has none.
    std::span<const std::string_view> global_hashes;
    // Scripts the window injects, by file name ("/bridge.js"); never served.
    std::span<const AppAsset> scripts;
};

// The table built with the executable.
[[nodiscard]] const AssetSet& embedded_assets();

// The table key of a request path below "/__app" (a route without a dot
// in its last segment is the page itself).
[[nodiscard]] std::string asset_key(std::string_view request_path);

// By the key's extension; "application/octet-stream" for others.
[[nodiscard]] std::string_view mime_type(std::string_view key);

[[nodiscard]] const AppAsset* find(std::span<const AppAsset> entries, std::string_view path);

// The file's bytes; an error when the stream does not give them.
[[nodiscard]] std::expected<std::string, std::string> decompress(const AppAsset& asset);

// An injected script's text, if the table has it.
[[nodiscard]] std::optional<std::string> injected_script(const AssetSet& set, std::string_view name);

// The largest picture of the replacement folder that is served.
inline constexpr std::size_t REPLACEMENT_PICTURE_LIMIT = 8 * 1024 * 1024;

// The emoji font's request key ("/__app/fonts/emoji.ttf"): the one file of
// the machine's own that the front end is served, read at each request from
// the configured path, never from a path the request names.
inline constexpr std::string_view EMOJI_FONT_KEY = "/fonts/emoji.ttf";

// The largest emoji font that is served (the packaged colour font is about 11 MB).
inline constexpr std::size_t EMOJI_FONT_LIMIT = 32 * 1024 * 1024;

// The emoji font the build names (the CMake setting KELDMARK_EMOJI_FONT).
[[nodiscard]] std::filesystem::path configured_emoji_font();

// The largest custom cue file that is served (imports are capped far below).
inline constexpr std::size_t CUE_FILE_LIMIT = 16 * 1024 * 1024;

// A cue file for the page to play (events::notifier::SOUND_PATH_PREFIX): the built-in
// "<cue>.mp3", or "custom/<name>" read from `custom_sounds` when the name is
// one the custom sounds store gives (64 hex digits and a known extension), so
// no request names any other file. 404 for a cue or file that is not there;
// none for a path outside the prefix.
[[nodiscard]] std::optional<platform::webview::Response> serve_cue_file(
    std::string_view request_path,
    const std::filesystem::path& custom_sounds);

// A front-end answer: 200 with the file (and the policy on HTML), 404 "not
// found" for a missing file, 500 when the answer cannot be built. Never fails.
// A picture (.jpg, .jpeg, .png, .gif, .webp) that `pictures` holds under the
// same path replaces the table's, stand-in or not; a path with an empty,
// "." or ".." segment or a backslash is never looked up there.
// EMOJI_FONT_KEY answers the file at `emoji_font` as "font/ttf", or 404 when
// it is missing, unreadable or over EMOJI_FONT_LIMIT (logged once).
// A missing file is logged with its path cut short, through `lines` when
// given (any local process can ask for missing files in a loop).
[[nodiscard]] platform::webview::Response serve_app_asset(
    const AssetSet& set,
    const window::csp::Policy& policy,
    std::string_view request_path,
    const std::filesystem::path& pictures = {},
    const std::filesystem::path& emoji_font = {},
    common::log_repeats::RepeatLimiter* lines = nullptr);

} // namespace keldmark_lib::assets::app_assets
