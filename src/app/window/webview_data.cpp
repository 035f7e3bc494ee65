#include "app/window/webview_data.hpp"

#include <vector>

#include <fmt/format.h>
#include <unistd.h>

#include "common/folders.hpp"
#include "common/log.hpp"

namespace keldmark_lib::window::webview_data
{

namespace
{

bool begins_with_digit_after(std::string_view stem, std::string_view prefix)
{
    return stem.size() > prefix.size() && stem.starts_with(prefix) && stem[prefix.size()] >= '0' &&
           stem[prefix.size()] <= '9';
}

} // namespace

std::string webview_folder_name(std::optional<std::string_view> accessibility, std::optional<std::string_view> version)
{
    std::string name = accessibility == std::optional<std::string_view>("1") ? "webview" : "webview-noax";
    if (!version || version->empty())
    {
        return name;
    }
    name += '-';
    for (const char c : *version)
    {
        const bool kept = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.';
        name += kept ? c : '-';
    }
    return name;
}

bool is_stale_name(std::string_view name)
{
    const auto stem = name.substr(0, name.find(".trash-"));
    return stem == "webview-noax" || stem == "EBWebView" || stem == "webview" ||
           begins_with_digit_after(stem, "webview-noax-") || begins_with_digit_after(stem, "webview-");
}

std::expected<platform::system::file_lock::LockFile, std::string> hold_folder(const std::filesystem::path& folder)
{
    std::error_code error = common::folders::create_private_folders(folder);
    if (error)
    {
        return std::unexpected(fmt::format("create {}: {}", folder.string(), error.message()));
    }
    auto lock = platform::system::file_lock::open_lock_file(folder / LOCK_FILE);
    if (!lock)
    {
        return std::unexpected(fmt::format("{}: {}", (folder / LOCK_FILE).string(), lock.error().message()));
    }
    auto taken = lock->try_lock_shared();
    if (!taken || !*taken)
    {
        return std::unexpected(fmt::format(
            "{}: {}",
            (folder / LOCK_FILE).string(),
            taken ? std::string("held by a sweep") : taken.error().message()));
    }
    return std::move(*lock);
}

std::size_t sweep_webview_data(const std::filesystem::path& data_folder, std::string_view current_name)
{
    std::error_code error;
    std::filesystem::directory_iterator entries(data_folder, error);
    if (error)
    {
        return 0;
    }
    // Listed first: renaming while listing may show an entry twice.
    std::vector<std::filesystem::directory_entry> listed;
    for (auto it = entries; it != std::filesystem::directory_iterator(); it.increment(error))
    {
        if (error)
        {
            break;
        }
        listed.push_back(*it);
    }
    std::size_t removed = 0;
    for (const auto& entry : listed)
    {
        const std::string name = entry.path().filename().string();
        std::error_code entry_error;
        if (name == current_name || !is_stale_name(name) || entry.is_symlink(entry_error) ||
            !entry.is_directory(entry_error))
        {
            continue;
        }
        // A copy using the folder holds its lock: no exclusive lock, no removal.
        std::optional<platform::system::file_lock::LockFile> lock;
        if (std::filesystem::exists(entry.path() / LOCK_FILE, entry_error))
        {
            auto opened = platform::system::file_lock::open_lock_file(entry.path() / LOCK_FILE);
            auto taken = opened ? opened->try_lock() : std::expected<bool, std::error_code>(false);
            if (!opened || !taken || !*taken)
            {
                common::log::debug(LOG_TARGET, "webview data: {} is in use, kept (locked by a running copy)", name);
                continue;
            }
            lock = std::move(*opened);
        }
        auto doomed = entry.path();
        if (name.find(".trash-") == std::string::npos)
        {
            auto trash = data_folder / fmt::format("{}.trash-{}", name, ::getpid());
            std::filesystem::rename(doomed, trash, entry_error);
            if (entry_error)
            {
                common::log::debug(LOG_TARGET, "webview data: {} is in use, kept ({})", name, entry_error.message());
                continue;
            }
            doomed = trash;
        }
        std::filesystem::remove_all(doomed, entry_error);
        if (entry_error)
        {
            common::log::debug(
                LOG_TARGET,
                "webview data: removing {} failed: {}",
                doomed.string(),
                entry_error.message());
            continue;
        }
        ++removed;
    }
    if (removed > 0)
    {
        common::log::info(LOG_TARGET, "webview data: removed {} folder(s) no copy runs in", removed);
    }
    return removed;
}

} // namespace keldmark_lib::window::webview_data
