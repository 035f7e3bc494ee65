#include "app/assets/app_assets.hpp"

#include <algorithm>
#include <array>
#include <iterator>
#include <mutex>
#include <optional>
#include <set>
#include <system_error>
#include <utility>
#include <vector>

#include <brotli/decode.h>
#include <fmt/format.h>

#include "app/events/notifier.hpp"
#include "app/sound/sound.hpp"
#include "common/bounded_read.hpp"
#include "common/log.hpp"
#include "ruzad_ived/rules/sound_file.hpp"

namespace keldmark_lib::assets::app_assets
{

namespace
{

using platform::webview::Response;

constexpr std::string_view TEXT_PLAIN = "text/plain; charset=utf-8";

constexpr std::array<std::pair<std::string_view, std::string_view>, 17> MIME_TYPES{{
    {"html", "text/html"},
    {"js", "text/javascript"},
    {"css", "text/css"},
    {"json", "application/json"},
    {"png", "image/png"},
    {"gif", "image/gif"},
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"webp", "image/webp"},
    {"woff2", "font/woff2"},
    {"ttf", "font/ttf"},
    {"mp3", "audio/mpeg"},
    {"wav", "audio/wav"},
    {"ogg", "audio/ogg"},
    {"flac", "audio/flac"},
    {"xml", "application/xml"},
    {"svg", "image/svg+xml"},
}};

// A header value the view accepts: visible ASCII, blanks and tabs.
std::expected<void, std::string> check_header(std::string_view name, std::string_view value)
{
    for (const char c : value)
    {
        const auto byte = static_cast<unsigned char>(c);
        if (!(c == '\t' || (byte >= 0x20 && byte <= 0x7e)))
        {
            return std::unexpected(fmt::format("invalid value of header {}", name));
        }
    }
    return {};
}

std::span<const std::string_view> page_hashes(const AssetSet& set, std::string_view key)
{
    for (const auto& page : set.pages)
    {
        if (page.path == key)
        {
            return page.hashes;
        }
    }
    return {};
}

Response failure(std::string error)
{
    auto message = fmt::format("asset response build: {}", error);
    common::log::error(LOG_TARGET, "app assets: {}", message);
    return Response{.status = 500, .headers = {{"Content-Type", std::string(TEXT_PLAIN)}}, .body = std::move(message)};
}

} // namespace

std::string asset_key(std::string_view request_path)
{
    std::string_view rest;
    if (request_path.starts_with("/__app/"))
    {
        rest = request_path.substr(7);
    }
    else if (request_path == "/__app")
    {
        rest = {};
    }
    else
    {
        rest = request_path;
    }
    while (rest.starts_with('/'))
    {
        rest.remove_prefix(1);
    }
    if (rest.empty())
    {
        return "/index.html";
    }
    const auto slash = rest.rfind('/');
    const auto last = slash == std::string_view::npos ? rest : rest.substr(slash + 1);
    if (last.find('.') == std::string_view::npos)
    {
        return "/index.html";
    }
    return fmt::format("/{}", rest);
}

std::string_view mime_type(std::string_view key)
{
    const auto slash = key.rfind('/');
    const auto name = slash == std::string_view::npos ? key : key.substr(slash + 1);
    const auto dot = name.rfind('.');
    if (dot != std::string_view::npos)
    {
        std::string extension(name.substr(dot + 1));
        std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) {
            return static_cast<char>(std::tolower(c));
        });
        for (const auto& [known, type] : MIME_TYPES)
        {
            if (extension == known)
            {
                return type;
            }
        }
    }
    return "application/octet-stream";
}

const AppAsset* find(std::span<const AppAsset> entries, std::string_view path)
{
    const auto at =
        std::lower_bound(entries.begin(), entries.end(), path, [](const AppAsset& asset, std::string_view key) {
            return asset.path < key;
        });
    return at != entries.end() && at->path == path ? &*at : nullptr;
}

std::expected<std::string, std::string> decompress(const AppAsset& asset)
{
    std::string bytes(asset.size, '\0');
    std::size_t size = bytes.size();
    const auto result =
        BrotliDecoderDecompress(asset.data.size(), asset.data.data(), &size, reinterpret_cast<uint8_t*>(bytes.data()));
    if (result != BROTLI_DECODER_RESULT_SUCCESS || size != asset.size)
    {
        return std::unexpected(fmt::format("the stream of {} does not decompress", asset.path));
    }
    return bytes;
}

std::optional<std::string> injected_script(const AssetSet& set, std::string_view name)
{
    const auto* asset = find(set.scripts, name);
    if (asset == nullptr)
    {
        return std::nullopt;
    }
    auto text = decompress(*asset);
    if (!text)
    {
        common::log::error(LOG_TARGET, "app assets: {}", text.error());
        return std::nullopt;
    }
    return std::move(*text);
}

namespace
{

constexpr std::string_view REPLACEABLE[] = {"image/jpeg", "image/png", "image/gif", "image/webp"};

// The key's segments are plain names: none empty, "." or "..", no backslash.
bool plain_key(std::string_view key)
{
    if (!key.starts_with('/') || key.find('\\') != std::string_view::npos || key.find('\0') != std::string_view::npos)
    {
        return false;
    }
    std::string_view rest = key.substr(1);
    while (true)
    {
        const auto slash = rest.find('/');
        const auto segment = rest.substr(0, slash);
        if (segment.empty() || segment == "." || segment == "..")
        {
            return false;
        }
        if (slash == std::string_view::npos)
        {
            return true;
        }
        rest.remove_prefix(slash + 1);
    }
}

// The replacement folder's picture for the key; none when it has none.
std::optional<Response> replacement_picture(const std::filesystem::path& folder, std::string_view key)
{
    const auto type = mime_type(key);
    if (folder.empty() || std::ranges::find(REPLACEABLE, type) == std::end(REPLACEABLE) || !plain_key(key))
    {
        return std::nullopt;
    }
    const auto path = folder / std::filesystem::path(std::string(key.substr(1)));
    auto read = common::bounded_read::read_file_bounded(path, REPLACEMENT_PICTURE_LIMIT);
    if (!read)
    {
        if (read.error() != std::errc::no_such_file_or_directory)
        {
            common::log::warn(
                LOG_TARGET,
                "app assets: replacement {} not read: {}",
                path.string(),
                read.error().message());
        }
        return std::nullopt;
    }
    if (read->exceeds)
    {
        common::log::warn(
            LOG_TARGET,
            "app assets: replacement {} is larger than {} bytes; not served",
            path.string(),
            REPLACEMENT_PICTURE_LIMIT);
        return std::nullopt;
    }
    return Response{.status = 200, .headers = {{"Content-Type", std::string(type)}}, .body = std::move(read->bytes)};
}

Response not_found()
{
    return Response{.status = 404, .headers = {{"Content-Type", std::string(TEXT_PLAIN)}}, .body = "not found"};
}

// Whether `path` is missing for the first time in this run.
bool first_miss(const std::filesystem::path& path)
{
    static std::mutex lock;
    static std::set<std::string> told;
    const std::scoped_lock guard(lock);
    return told.insert(path.string()).second;
}

// The configured emoji font; 404 when there is none to serve, said once per
// path and run (pages ask for it on every load).
Response emoji_font_answer(const std::filesystem::path& path)
{
    const auto missing = [&path](std::string reason) {
        if (first_miss(path))
        {
            common::log::warn(
                LOG_TARGET,
                "app assets: emoji font {} not served ({}); emoji use the browser's own fonts",
                path.string(),
                reason);
        }
        return not_found();
    };
    if (path.empty())
    {
        return missing("no path configured");
    }
    auto read = common::bounded_read::read_file_bounded(path, EMOJI_FONT_LIMIT);
    if (!read)
    {
        return missing(read.error().message());
    }
    if (read->exceeds)
    {
        return missing(fmt::format("larger than {} bytes", EMOJI_FONT_LIMIT));
    }
    return Response{.status = 200, .headers = {{"Content-Type", "font/ttf"}}, .body = std::move(read->bytes)};
}

} // namespace

std::filesystem::path configured_emoji_font()
{
    return std::filesystem::path(KELDMARK_EMOJI_FONT_PATH);
}

std::optional<Response> serve_cue_file(std::string_view request_path, const std::filesystem::path& custom_sounds)
{
    if (!request_path.starts_with(events::notifier::SOUND_PATH_PREFIX))
    {
        return std::nullopt;
    }
    const auto name = request_path.substr(events::notifier::SOUND_PATH_PREFIX.size());
    if (name.starts_with("custom/"))
    {
        namespace sound_file = ruzad_ived::rules::sound_file;
        const auto file_name = name.substr(7);
        const auto file = sound_file::split_at_dot(file_name);
        if (!file || custom_sounds.empty())
        {
            return not_found();
        }
        auto read = common::bounded_read::read_file_bounded(custom_sounds / std::string(file_name), CUE_FILE_LIMIT);
        if (!read || read->exceeds)
        {
            return not_found();
        }
        return Response{
            .status = 200,
            .headers = {{"Content-Type", std::string(mime_type(file_name))}},
            .body = std::move(read->bytes)};
    }
    const auto dot = name.rfind(".mp3");
    const auto kind = dot == std::string_view::npos || dot + 4 != name.size()
                          ? std::nullopt
                          : events::notifier::cue_kind(name.substr(0, dot));
    const auto clip = kind ? sound::builtin_clip(*kind) : std::nullopt;
    if (!clip)
    {
        return not_found();
    }
    return Response{.status = 200, .headers = {{"Content-Type", "audio/mpeg"}}, .body = std::string(*clip)};
}

Response serve_app_asset(
    const AssetSet& set,
    const window::csp::Policy& policy,
    std::string_view request_path,
    const std::filesystem::path& pictures,
    const std::filesystem::path& emoji_font,
    common::log_repeats::RepeatLimiter* lines)
{
    const auto key = asset_key(request_path);
    if (key == EMOJI_FONT_KEY)
    {
        return emoji_font_answer(emoji_font);
    }
    if (auto replaced = replacement_picture(pictures, key))
    {
        return std::move(*replaced);
    }
    const auto* asset = find(set.entries, key);
    if (asset == nullptr)
    {
        auto text = fmt::format(
            "app assets: no asset for {} (from {})",
            platform::webview::loggable_path(key),
            platform::webview::loggable_path(request_path));
        if (lines != nullptr)
        {
            lines->write(common::log::Level::Warn, LOG_TARGET, "app assets: no asset", text);
        }
        else
        {
            common::log::write(common::log::Level::Warn, LOG_TARGET, std::move(text));
        }
        return not_found();
    }
    auto bytes = decompress(*asset);
    if (!bytes)
    {
        return failure(bytes.error());
    }
    const auto type = mime_type(key);
    Response answer{.status = 200, .headers = {{"Content-Type", std::string(type)}}, .body = std::move(*bytes)};
    if (type == "text/html")
    {
        std::vector<std::string_view> hashes;
        const auto page = page_hashes(set, key);
        hashes.insert(hashes.end(), page.begin(), page.end());
        hashes.insert(hashes.end(), set.global_hashes.begin(), set.global_hashes.end());
        auto header = policy.header(hashes);
        if (auto checked = check_header("Content-Security-Policy", header); !checked)
        {
            return failure(checked.error());
        }
        answer.headers.emplace_back("Content-Security-Policy", std::move(header));
    }
    return answer;
}

} // namespace keldmark_lib::assets::app_assets
