#pragma once

// Whole-file exclusive locks on lock files, in place of byte-range locks on a
// handle: flock on an open file. The lock belongs to the open file, so it
// excludes other processes and a second open of the same file in this process.

#include <expected>
#include <filesystem>
#include <system_error>

namespace platform::system::file_lock
{

// An open lock file; holds the lock once `try_lock` succeeded. Closing it (the
// destructor) releases the lock. Move-only; any thread.
class LockFile
{
public:
    LockFile(LockFile&& other) noexcept;
    LockFile& operator=(LockFile&& other) noexcept;
    LockFile(const LockFile&) = delete;
    LockFile& operator=(const LockFile&) = delete;
    ~LockFile();

    // Takes the exclusive lock without waiting: true when taken, false when
    // another open file holds it, an error for anything else.
    [[nodiscard]] std::expected<bool, std::error_code> try_lock();
    // The same for a shared lock: many holders at once, none while an
    // exclusive one is held.
    [[nodiscard]] std::expected<bool, std::error_code> try_lock_shared();

private:
    friend std::expected<LockFile, std::error_code> open_lock_file(const std::filesystem::path& path);
    friend std::expected<LockFile, std::error_code> open_existing_lock_file(const std::filesystem::path& path);
    explicit LockFile(int fd);
    static std::expected<bool, std::error_code> try_flock(int fd, int operation);

    int fd_;
};

// Opens the file for reading and writing, creating it empty (mode 0600) when it
// is missing; an existing file keeps its content.
[[nodiscard]] std::expected<LockFile, std::error_code> open_lock_file(const std::filesystem::path& path);
// Opens an existing lock file for reading only, to probe it; a missing file is
// the error `no_such_file_or_directory`.
[[nodiscard]] std::expected<LockFile, std::error_code> open_existing_lock_file(const std::filesystem::path& path);

} // namespace platform::system::file_lock
