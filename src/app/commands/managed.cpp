#include "app/commands/managed.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <system_error>
#include <utility>

#include <fmt/format.h>
#include <unistd.h>

#include "app/commands/files.hpp"
#include "common/atomic_file.hpp"
#include "common/folders.hpp"
#include "common/log.hpp"

namespace keldmark_lib::commands::managed
{

void PickedFiles::remember(const std::filesystem::path& path)
{
    std::lock_guard lock(mutex_);
    auto text = path.string();
    std::erase(paths_, text);
    paths_.push_back(std::move(text));
    while (paths_.size() > LIMIT)
    {
        paths_.pop_front();
    }
}

void PickedFiles::forget(std::string_view path)
{
    std::lock_guard lock(mutex_);
    std::erase(paths_, path);
}

bool PickedFiles::contains(std::string_view path) const
{
    std::lock_guard lock(mutex_);
    return std::ranges::find(paths_, path) != paths_.end();
}

namespace
{

// The last part of a name the browser gave, "file" when it has none.
std::string plain_name(std::string_view name)
{
    auto last = std::filesystem::path(std::string(name)).filename().string();
    if (last.empty() || last == "." || last == ".." || last.find('\0') != std::string::npos)
    {
        return "file";
    }
    return last;
}

constexpr std::string_view RUN_PREFIX = "run-";

// A run folder ("run-<pid>-XXXXXX") whose run is gone, or one of the form
// before the process id was in the name ("run-XXXXXX"), which only older
// builds made.
bool run_folder_left_behind(std::string_view name)
{
    if (!name.starts_with(RUN_PREFIX))
    {
        return false;
    }
    name.remove_prefix(RUN_PREFIX.size());
    const auto dash = name.find('-');
    if (dash == std::string_view::npos)
    {
        return name.size() == 6;
    }
    long pid = 0;
    const auto digits = name.substr(0, dash);
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
    return error == std::errc{} && end == digits.data() + digits.size() && common::atomic_file::process_gone(pid);
}

void sweep_left_runs(const std::filesystem::path& parent)
{
    std::error_code error;
    for (std::filesystem::directory_iterator it(parent, error); !error && it != std::filesystem::directory_iterator();
         it.increment(error))
    {
        std::error_code kind_error;
        if (!it->is_directory(kind_error) || it->is_symlink(kind_error) ||
            !run_folder_left_behind(it->path().filename().string()))
        {
            continue;
        }
        std::error_code gone;
        std::filesystem::remove_all(it->path(), gone);
        if (gone)
        {
            common::log::warn(
                "keldmark_lib::commands",
                "browser files: remove {}: {}",
                it->path().string(),
                gone.message());
        }
        else
        {
            common::log::info("keldmark_lib::commands", "browser files: removed {} of a run gone", it->path().string());
        }
    }
}

} // namespace

BrowserFiles::BrowserFiles(std::filesystem::path folder)
    : folder_(std::move(folder))
{}

std::expected<std::shared_ptr<BrowserFiles>, std::string> BrowserFiles::create(const std::filesystem::path& parent)
{
    std::error_code error = common::folders::create_private_folders(parent);
    if (!error)
    {
        // Made 0755 by earlier builds.
        std::filesystem::permissions(parent, std::filesystem::perms::owner_all, error);
    }
    if (error)
    {
        return std::unexpected(fmt::format("browser files: create {}: {}", parent.string(), error.message()));
    }
    sweep_left_runs(parent);
    auto pattern = (parent / fmt::format("{}{}-XXXXXX", RUN_PREFIX, ::getpid())).string();
    // mkdtemp makes the folder 0700.
    if (::mkdtemp(pattern.data()) == nullptr)
    {
        return std::unexpected(fmt::format(
            "browser files: create a folder in {}: {}",
            parent.string(),
            std::error_code(errno, std::generic_category()).message()));
    }
    return std::shared_ptr<BrowserFiles>(new BrowserFiles(std::filesystem::path(pattern)));
}

BrowserFiles::~BrowserFiles()
{
    std::error_code error;
    std::filesystem::remove_all(folder_, error);
    if (error)
    {
        common::log::warn("keldmark_lib::commands", "browser files: remove {}: {}", folder_.string(), error.message());
    }
}

std::expected<std::filesystem::path, std::string> BrowserFiles::fresh_path(std::string_view name)
{
    const auto folder = folder_ / std::to_string(next_++);
    std::error_code error;
    if (!std::filesystem::create_directory(folder, error) || error)
    {
        return std::unexpected(fmt::format("browser files: create {}: {}", folder.string(), error.message()));
    }
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all, error);
    return folder / plain_name(name);
}

std::expected<std::filesystem::path, std::string> BrowserFiles::keep(std::string_view name, std::string_view bytes)
{
    std::lock_guard lock(mutex_);
    auto path = fresh_path(name);
    if (!path)
    {
        return path;
    }
    if (auto written = common::atomic_file::write_file_atomic(*path, bytes); !written)
    {
        return std::unexpected(written.error().text());
    }
    kept_.push_back(path->string());
    return path;
}

bool BrowserFiles::release(std::string_view path)
{
    std::lock_guard lock(mutex_);
    const auto found = std::ranges::find(kept_, path);
    if (found == kept_.end())
    {
        return false;
    }
    const std::filesystem::path file(*found);
    kept_.erase(found);
    std::error_code error;
    std::filesystem::remove_all(file.parent_path(), error);
    if (error)
    {
        common::log::warn(
            "keldmark_lib::commands",
            "browser files: remove {}: {}",
            file.parent_path().string(),
            error.message());
    }
    return true;
}

std::expected<std::filesystem::path, std::string> BrowserFiles::place(std::string_view name)
{
    std::lock_guard lock(mutex_);
    auto path = fresh_path(name);
    if (path)
    {
        placed_.push_back(path->string());
    }
    return path;
}

std::expected<std::string, std::string> BrowserFiles::take(std::string_view path)
{
    std::lock_guard lock(mutex_);
    const auto found = std::ranges::find(placed_, path);
    if (found == placed_.end())
    {
        return std::unexpected(std::string("файл не выбран в окне сохранения"));
    }
    const std::filesystem::path file(*found);
    placed_.erase(found);
    auto bytes = files::read_file_limited(file, LIMIT);
    std::error_code error;
    std::filesystem::remove_all(file.parent_path(), error);
    return bytes;
}

std::string not_managed(std::string_view key, std::string_view command)
{
    return fmt::format("state `{}` is not managed for command `{}`", key, command);
}

std::expected<EngineState*, std::string> engine(const ManagedState& state, std::string_view command)
{
    if (!state.engine)
    {
        return std::unexpected(not_managed("engine", command));
    }
    return state.engine.get();
}

std::expected<keldmark_lib::vault::VaultState*, std::string> vault(const ManagedState& state, std::string_view command)
{
    if (!state.vault)
    {
        return std::unexpected(not_managed("vault", command));
    }
    return state.vault.get();
}

} // namespace keldmark_lib::commands::managed
