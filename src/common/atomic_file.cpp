#include "common/atomic_file.hpp"

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include <fcntl.h>
#include <fmt/format.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/folders.hpp"
#include "common/log.hpp"

namespace common::atomic_file
{

namespace
{

constexpr std::string_view LOG_TARGET = "rozuz_ovezoz::util";

// A stale temporary of an earlier run with the same process id makes the
// exclusive create fail; the next numbers are tried before giving up.
constexpr int NAME_ATTEMPTS = 16;

constexpr mode_t NEW_FILE_MODE = 0600;

// One counter for the whole process, so concurrent writers never share a name.
std::atomic<std::uint64_t> next_sequence{0};

std::error_code last_error()
{
    return {errno, std::system_category()};
}

class Fd
{
public:
    explicit Fd(int fd)
        : fd_(fd)
    {}

    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;

    ~Fd()
    {
        if (fd_ >= 0)
        {
            ::close(fd_);
        }
    }

    [[nodiscard]] int get() const
    {
        return fd_;
    }

    // Closes now and reports the close's own error.
    [[nodiscard]] std::error_code close()
    {
        int fd = std::exchange(fd_, -1);
        return ::close(fd) == 0 ? std::error_code{} : last_error();
    }

private:
    int fd_;
};

// The target's permission bits when it is a regular file: a rewrite never
// widens who may read it.
mode_t mode_for(const std::filesystem::path& target)
{
    struct stat st
    {};

    if (::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode))
    {
        return st.st_mode & 0777;
    }
    return NEW_FILE_MODE;
}

std::error_code write_all(int fd, std::string_view content)
{
    while (!content.empty())
    {
        ssize_t n = ::write(fd, content.data(), content.size());
        if (n < 0)
        {
            if (errno == EINTR)
            {
                continue;
            }
            return last_error();
        }
        content.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

void remove_temporary(const std::filesystem::path& tmp, std::string_view after)
{
    if (::unlink(tmp.c_str()) != 0)
    {
        std::error_code error = last_error();
        log::warn(LOG_TARGET, "failed to clean up tmp {} after {} failure: {}", tmp.string(), after, error.message());
    }
}

void sync_folder(const std::filesystem::path& folder)
{
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0)
    {
        std::error_code error = last_error();
        log::warn(LOG_TARGET, "sync dir {}: {}", folder.string(), error.message());
    }
    if (fd >= 0)
    {
        ::close(fd);
    }
}

} // namespace

std::string FileWriteError::text() const
{
    return fmt::format("{}: {}", context, error.message());
}

namespace
{

// The writer's process id of a temporary name, or none for any other name.
std::optional<long> temporary_owner(std::string_view name)
{
    const auto last_dot = name.rfind('.');
    if (last_dot == std::string_view::npos || last_dot == 0)
    {
        return std::nullopt;
    }
    const auto pid_dot = name.rfind('.', last_dot - 1);
    if (pid_dot == std::string_view::npos || pid_dot < 4 || name.substr(pid_dot - 4, 4) != ".tmp")
    {
        return std::nullopt;
    }
    const auto digits = [](std::string_view text) {
        return !text.empty() && text.size() <= 20 && text.find_first_not_of("0123456789") == std::string_view::npos;
    };
    const auto pid_text = name.substr(pid_dot + 1, last_dot - pid_dot - 1);
    if (!digits(pid_text) || !digits(name.substr(last_dot + 1)))
    {
        return std::nullopt;
    }
    long pid = 0;
    const auto [end, error] = std::from_chars(pid_text.data(), pid_text.data() + pid_text.size(), pid);
    if (error != std::errc{} || end != pid_text.data() + pid_text.size() || pid <= 0)
    {
        return std::nullopt;
    }
    return pid;
}

} // namespace

bool process_gone(long pid)
{
    return pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

namespace
{

bool remove_if_stale(const std::filesystem::directory_entry& entry)
{
    std::error_code kind_error;
    if (!entry.is_regular_file(kind_error) || entry.is_symlink(kind_error))
    {
        return false;
    }
    const auto owner = temporary_owner(entry.path().filename().string());
    if (!owner || *owner == static_cast<long>(::getpid()) || !process_gone(*owner))
    {
        return false;
    }
    std::error_code gone;
    if (!std::filesystem::remove(entry.path(), gone))
    {
        return false;
    }
    common::log::info(LOG_TARGET, "removed a left-over temporary file {}", entry.path().string());
    return true;
}

} // namespace

std::size_t remove_stale_temporaries(const std::filesystem::path& folder)
{
    std::size_t removed = 0;
    std::error_code error;
    std::filesystem::directory_iterator it(folder, error);
    for (; !error && it != std::filesystem::directory_iterator(); it.increment(error))
    {
        removed += remove_if_stale(*it) ? 1 : 0;
    }
    return removed;
}

std::size_t remove_stale_temporaries_below(const std::filesystem::path& root)
{
    std::size_t removed = 0;
    std::error_code error;
    std::filesystem::recursive_directory_iterator it(
        root,
        std::filesystem::directory_options::skip_permission_denied,
        error);
    for (; !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
    {
        if (it.depth() >= SWEEP_DEPTH_LIMIT - 1)
        {
            it.disable_recursion_pending();
        }
        removed += remove_if_stale(*it) ? 1 : 0;
    }
    return removed;
}

std::filesystem::path temporary_path(const std::filesystem::path& target, long process_id, std::uint64_t sequence)
{
    std::filesystem::path tmp = target;
    tmp.replace_extension(fmt::format("tmp.{}.{}", process_id, sequence));
    return tmp;
}

std::expected<void, FileWriteError> write_file_atomic(
    const std::filesystem::path& target,
    std::string_view content,
    const WriteOptions& options)
{
    const std::filesystem::path parent = target.parent_path();
    if (!parent.empty())
    {
        std::error_code error = common::folders::create_private_folders(parent);
        if (error)
        {
            return std::unexpected(FileWriteError{"create dir " + parent.string(), error});
        }
    }

    const mode_t mode = mode_for(target);
    std::filesystem::path tmp;
    int raw_fd = -1;
    for (int attempt = 0; attempt < NAME_ATTEMPTS; ++attempt)
    {
        tmp = options.temporary_name
                  ? options.temporary_name(target)
                  : temporary_path(target, static_cast<long>(::getpid()), next_sequence.fetch_add(1));
        raw_fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (raw_fd >= 0 || errno != EEXIST)
        {
            break;
        }
    }
    if (raw_fd < 0)
    {
        return std::unexpected(FileWriteError{"open tmp " + tmp.string(), last_error()});
    }
    Fd fd(raw_fd);

    auto fail = [&](std::string step, std::error_code error) -> std::expected<void, FileWriteError> {
        (void)fd.close();
        remove_temporary(tmp, "write");
        return std::unexpected(FileWriteError{std::move(step) + tmp.string(), error});
    };

    // The umask must not narrow a kept mode, nor anything widen it.
    if (::fchmod(fd.get(), mode) != 0)
    {
        return fail("open tmp ", last_error());
    }
    if (std::error_code error = write_all(fd.get(), content))
    {
        return fail("write tmp ", error);
    }
    if (::fsync(fd.get()) != 0)
    {
        return fail("sync tmp ", last_error());
    }
    if (std::error_code error = fd.close())
    {
        remove_temporary(tmp, "write");
        return std::unexpected(FileWriteError{"write tmp " + tmp.string(), error});
    }

    if (options.before_rename)
    {
        options.before_rename(tmp);
    }

    if (::rename(tmp.c_str(), target.c_str()) != 0)
    {
        std::error_code error = last_error();
        remove_temporary(tmp, "rename");
        return std::unexpected(FileWriteError{"rename " + tmp.string() + " -> " + target.string(), error});
    }
    sync_folder(parent.empty() ? std::filesystem::path(".") : parent);
    return {};
}

} // namespace common::atomic_file
