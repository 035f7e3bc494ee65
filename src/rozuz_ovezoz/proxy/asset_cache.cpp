/*
 * Keeps static files of the game on disk and answers later requests from them. An entry is one
 * file named by the hash of its URL, holding a magic line, a content type line and the body;
 * storing writes that layout and serving checks it before trusting a byte. Age is taken from the
 * file's modification time, so no index is needed. Housekeeping works over the same tree: it
 * removes superseded formats, then expired entries in the current folder and in the origin folders
 * one level below it.
 */
#include "rozuz_ovezoz/proxy/asset_cache.hpp"

#include <array>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "common/atomic_file.hpp"
#include "common/folders.hpp"
#include "common/log.hpp"
#include "common/siphash.hpp"
#include "common/utf8.hpp"
#include "rozuz_ovezoz/proxy/upstream_content_type.hpp"

namespace rozuz_ovezoz::proxy::asset_cache
{

namespace fs = std::filesystem;

// The format number is part of the path, so files of different layouts never share a folder. Raise
// it when the layout written by `store_in_asset_cache` changes.
fs::path current_folder(const fs::path& data)
{
    return data / BASE_FOLDER / fmt::format("v{}", CACHE_FORMAT);
}

// The closing 0xFF byte is part of the hashed input. Changing it or the hash renames all entries
// and origin folders, so existing files would no longer be found and would stay until they expire.
std::uint64_t url_hash(std::string_view url)
{
    std::string bytes(url);
    bytes.push_back(static_cast<char>(0xFF));
    return common::siphash13(bytes);
}

fs::path asset_cache_key(const fs::path& folder, std::string_view url)
{
    // Zero padding keeps names at 16 digits: a hash of 0x1a gives "000000000000001a.bin". Pruning
    // looks for this extension, so the two must change together.
    return folder / fmt::format("{:016x}.bin", url_hash(url));
}

bool is_get_for_page(std::string_view method, std::string_view path)
{
    if (!http::iequals(method, "get"))
    {
        return false;
    }
    // The query is cut off first, so "/i/a.gif?x=1" counts as an image while "/main.php?f=a.gif"
    // does not.
    const std::string_view route = path.substr(0, path.find('?'));
    for (const std::string_view ext :
         {".gif", ".png", ".jpg", ".jpeg", ".ico", ".svg", ".css", ".js", ".woff", ".woff2", ".ttf"})
    {
        if (route.size() >= ext.size() && http::iequals(route.substr(route.size() - ext.size()), ext))
        {
            return true;
        }
    }
    return false;
}

// Gives each local origin its own subfolder, so entries stored under one origin are not served
// under another. Housekeeping descends exactly one level, which is where these folders lie.
fs::path origin_folder(const fs::path& version_folder, std::string_view local_origin)
{
    return version_folder / fmt::format("{:016x}", url_hash(local_origin));
}

namespace
{

constexpr std::string_view MAGIC = "KDAC1\n";
constexpr std::string_view PROXY_TARGET = "rozuz_ovezoz::proxy";

// Whole seconds since the file's last change; 0 for a time in the future.
std::chrono::seconds age_of(fs::file_time_type modified, fs::file_time_type now)
{
    // After the clock is set back, an entry can carry a future time; it then counts as new instead
    // of getting a negative age.
    if (modified >= now)
    {
        return std::chrono::seconds{0};
    }
    return std::chrono::duration_cast<std::chrono::seconds>(now - modified);
}

// Refuses control bytes other than the tab, since a CR or LF in a header value would break the
// header apart. Bytes from 0x80 up pass, which is wider than what storing writes.
bool header_value_byte(unsigned char c)
{
    return c == '\t' || (c >= 0x20 && c != 0x7F);
}

std::optional<std::string> read_whole(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
    {
        return std::nullopt;
    }
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
    {
        return std::nullopt;
    }
    return data;
}

// Yields 1 to MAX_CONTENT_TYPE printable ASCII characters. As a line break can never get in, the
// first one after the magic line ends the type when the file is read back.
std::string stored_content_type(std::span<const http::Header> headers)
{
    const std::string value =
        upstream_content_type::clean_content_type(headers).value_or(std::string(DEFAULT_CONTENT_TYPE));
    std::string clean;
    for (const char c : value)
    {
        if (c >= ' ' && c <= '~' && clean.size() < MAX_CONTENT_TYPE)
        {
            clean.push_back(c);
        }
    }
    return clean.empty() ? std::string(DEFAULT_CONTENT_TYPE) : clean;
}

// "v" and a decimal number below the current format, an optional "+" first.
bool is_superseded_version(std::string_view name)
{
    if (name.size() < 2 || name.front() != 'v')
    {
        return false;
    }
    std::string_view digits = name.substr(1);
    if (digits.front() == '+')
    {
        digits.remove_prefix(1);
    }
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos)
    {
        return false;
    }
    // Leading zeros are dropped before the comparison, so "v007" is judged as 7. A number that
    // still has two or more digits is kept.
    const std::size_t first = digits.find_first_not_of('0');
    if (first == std::string_view::npos)
    {
        return true; // zero
    }
    digits.remove_prefix(first);
    return digits.size() == 1 && static_cast<unsigned>(digits.front() - '0') < CACHE_FORMAT;
}

bool is_superseded(std::string_view name)
{
    return name == "images" || name == "assets" || name == "index.json" || is_superseded_version(name);
}

// An entry that cannot be removed is logged and passed over, so one locked file does not keep the
// others from being removed.
void sweep_superseded(const fs::path& root)
{
    std::error_code error;
    fs::directory_iterator it(root, error);
    if (error)
    {
        return;
    }
    for (fs::directory_iterator end; it != end; it.increment(error))
    {
        if (error)
        {
            return;
        }
        const fs::path entry = it->path();
        if (!is_superseded(entry.filename().string()))
        {
            continue;
        }
        std::error_code kind_error;
        // `is_directory` follows links, hence the second test: a link to a folder is removed as a
        // link, and its target keeps its contents.
        const bool directory = it->is_directory(kind_error) && !it->is_symlink(kind_error);
        std::string failure;
        if (directory)
        {
            if (auto purged = purge_cache_dir(entry); !purged)
            {
                failure = purged.error();
            }
        }
        else
        {
            std::error_code removed;
            fs::remove(entry, removed);
            if (removed)
            {
                failure = removed.message();
            }
        }
        if (!failure.empty())
        {
            common::log::warn(LOG_TARGET, "asset cache: remove superseded {}: {}", entry.string(), failure);
            continue;
        }
        common::log::info(LOG_TARGET, "asset cache: removed superseded {}", entry.string());
    }
}

// Deletes the expired ".bin" files of one folder; the number deleted, or none
// when the folder cannot be listed.
std::optional<std::size_t> prune_folder(
    const fs::path& folder,
    fs::file_time_type now,
    std::vector<fs::path>* subfolders)
{
    std::error_code error;
    fs::directory_iterator it(folder, error);
    if (error)
    {
        return std::nullopt;
    }
    std::size_t pruned = 0;
    for (fs::directory_iterator end; it != end; it.increment(error))
    {
        if (error)
        {
            break;
        }
        const fs::path entry = it->path();
        std::error_code kind_error;
        // A null `subfolders` ends the descent: origin folders are collected on the first level,
        // and nothing deeper is listed.
        if (subfolders != nullptr && it->is_directory(kind_error) && !it->is_symlink(kind_error))
        {
            subfolders->push_back(entry);
            continue;
        }
        // A name that only begins with a dot has no extension.
        if (entry.extension() != ".bin")
        {
            continue;
        }
        std::error_code time_error;
        const auto modified = fs::last_write_time(entry, time_error);
        // A file whose time cannot be read is kept. The limit is the one used when serving, so an
        // entry that could still be served is not pruned.
        if (time_error || age_of(modified, now) < ENTRY_LIFETIME)
        {
            continue;
        }
        std::error_code removed;
        // `remove` returns false for a file that is already gone, for example one deleted by a
        // request that found it expired, so it is not counted here.
        if (fs::remove(entry, removed) && !removed)
        {
            ++pruned;
        }
    }
    return pruned;
}

} // namespace

// Every failed check is a plain miss, so the caller can fetch the file anew and overwrite the
// entry. Only an expired entry is deleted on the way.
std::optional<CachedAnswer> serve_from_asset_cache(const fs::path& folder, std::string_view key)
{
    const fs::path file = asset_cache_key(folder, key);
    std::error_code error;
    const auto modified = fs::last_write_time(file, error);
    if (error)
    {
        return std::nullopt;
    }
    if (age_of(modified, fs::file_time_type::clock::now()) >= ENTRY_LIFETIME)
    {
        std::error_code ignored;
        fs::remove(file, ignored);
        return std::nullopt;
    }
    auto data = read_whole(file);
    if (!data || data->size() < MAGIC.size() + 1 || !std::string_view(*data).starts_with(MAGIC))
    {
        return std::nullopt;
    }
    const std::string_view rest = std::string_view(*data).substr(MAGIC.size());
    // For "KDAC1\nimage/gif\nGIF89a" the rest starts at "image/gif", `line_end` is 9 and the body
    // begins at 10. The extra byte in the search window lets a type of exactly MAX_CONTENT_TYPE
    // characters find its line break, while a break further on, inside the body, is not taken for
    // it.
    const std::size_t line_end = rest.substr(0, MAX_CONTENT_TYPE + 1).find('\n');
    if (line_end == std::string_view::npos)
    {
        return std::nullopt;
    }
    const std::string_view content_type = rest.substr(0, line_end);
    // A difference means the type was not valid UTF-8, so the entry is not used.
    if (common::utf8::sanitize(content_type) != content_type)
    {
        return std::nullopt;
    }
    for (const char c : content_type)
    {
        if (!header_value_byte(static_cast<unsigned char>(c)))
        {
            return std::nullopt;
        }
    }
    // The file records no status and every hit is answered with 200, so only replies that may be
    // repeated as 200 belong in the cache.
    CachedAnswer answer{
        .status = 200,
        .content_type = std::string(content_type),
        .body = std::string(rest.substr(line_end + 1))};
    common::log::trace(PROXY_TARGET, "asset cache hit: {} ({} bytes)", key, answer.body.size());
    return answer;
}

void store_in_asset_cache(
    const fs::path& folder,
    std::string_view key,
    std::string_view body,
    std::span<const http::Header> headers)
{
    const std::string content_type = stored_content_type(headers);
    std::string file;
    file.reserve(body.size() + content_type.size() + MAGIC.size() + 1);
    file.append(MAGIC).append(content_type).append("\n").append(body);
    (void)common::folders::create_private_folders(folder);
    // The atomic write keeps a concurrent reader from seeing half an entry. A folder that could
    // not be created shows up here as a failed write, which is logged and costs no more than a
    // later miss.
    if (auto written = common::atomic_file::write_file_atomic(asset_cache_key(folder, key), file); !written)
    {
        common::log::warn(LOG_TARGET, "asset cache: store failed for {}: {}", key, written.error().text());
    }
    common::log::trace(PROXY_TARGET, "asset cache store: {} ({} bytes)", key, body.size());
}

void asset_cache_housekeeping(const fs::path& root, const fs::path& current)
{
    // Runs before the current folder is listed, so old formats are removed even when that folder
    // does not exist yet.
    sweep_superseded(root);
    const auto now = fs::file_time_type::clock::now();
    std::vector<fs::path> origins;
    const auto own = prune_folder(current, now, &origins);
    if (!own)
    {
        return;
    }
    std::size_t pruned = *own;
    for (const auto& origin : origins)
    {
        pruned += prune_folder(origin, now, nullptr).value_or(0);
        std::error_code ignored;
        if (fs::is_empty(origin, ignored) && !ignored)
        {
            // `fs::remove` refuses a folder that is not empty, so an entry stored just after the
            // emptiness check is not lost.
            fs::remove(origin, ignored);
        }
    }
    if (pruned > 0)
    {
        common::log::info(LOG_TARGET, "asset cache: pruned {} expired entries", pruned);
    }
}

// Removes the folder itself along with its contents. A folder that is already missing counts as
// success, so purging twice is harmless.
std::expected<void, std::string> purge_cache_dir(const fs::path& folder)
{
    std::error_code error;
    fs::remove_all(folder, error);
    if (error && error != std::errc::no_such_file_or_directory)
    {
        return std::unexpected(fmt::format("purge cache dir {}: {}", folder.string(), error.message()));
    }
    return {};
}

} // namespace rozuz_ovezoz::proxy::asset_cache
