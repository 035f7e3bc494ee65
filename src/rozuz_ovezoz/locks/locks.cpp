/*
 * Holds the out-of-line part of the lock helpers: the two warnings logged when a poisoned slot is
 * taken, and the lock-file wait. The wait creates the parent folders, opens the file once, then
 * tries that one handle until the lock is taken, a system error comes back or the deadline passes.
 */
#include "rozuz_ovezoz/locks/locks.hpp"

#include <chrono>
#include <thread>

#include "common/debug_text.hpp"
#include "common/folders.hpp"
#include "common/log.hpp"

namespace rozuz_ovezoz::locks
{

namespace detail
{

void warn_mutex_poisoned(std::string_view name)
{
    common::log::warn(LOG_TARGET, "{} mutex poisoned; recovering", name);
}

void warn_rwlock_poisoned(std::string_view name)
{
    common::log::warn(LOG_TARGET, "{} rwlock poisoned; recovering", name);
}

} // namespace detail

std::expected<platform::system::file_lock::LockFile, LockFileError> lock_file_with_deadline(
    const std::filesystem::path& path)
{
    auto failure = [&](const std::error_code& error) {
        return std::unexpected(
            LockFileError{"lock " + common::debug_text::quoted(path.string()) + ": " + error.message()});
    };

    const std::filesystem::path parent = path.parent_path();
    // A bare file name has an empty parent path, so there is no folder to create.
    if (!parent.empty())
    {
        std::error_code error = common::folders::create_private_folders(parent);
        if (error)
        {
            return failure(error);
        }
    }

    auto file = platform::system::file_lock::open_lock_file(path);
    if (!file)
    {
        return failure(file.error());
    }

    // A steady clock keeps the wait's length unaffected by changes to the system time.
    const auto deadline = std::chrono::steady_clock::now() + LOCK_FILE_DEADLINE;
    for (;;)
    {
        auto taken = file->try_lock();
        // An error ends the wait at once; only a refusal is retried.
        if (!taken)
        {
            return failure(taken.error());
        }
        if (*taken)
        {
            return std::move(*file);
        }
        // Checked after a refusal and before the pause: no attempt is made
        // once the deadline has been seen to pass.
        if (std::chrono::steady_clock::now() >= deadline)
        {
            return std::unexpected(
                LockFileError{"lock " + common::debug_text::quoted(path.string()) + ": held by another copy"});
        }
        std::this_thread::sleep_for(LOCK_FILE_RETRY);
    }
}

} // namespace rozuz_ovezoz::locks
