#include "platform/system/file_lock.hpp"

#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace platform::system::file_lock
{

LockFile::LockFile(int fd)
    : fd_(fd)
{}

LockFile::LockFile(LockFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1))
{}

LockFile& LockFile::operator=(LockFile&& other) noexcept
{
    if (this != &other)
    {
        if (fd_ >= 0)
        {
            ::close(fd_);
        }
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

LockFile::~LockFile()
{
    if (fd_ >= 0)
    {
        ::close(fd_);
    }
}

std::expected<bool, std::error_code> LockFile::try_lock()
{
    return try_flock(fd_, LOCK_EX);
}

std::expected<bool, std::error_code> LockFile::try_lock_shared()
{
    return try_flock(fd_, LOCK_SH);
}

std::expected<bool, std::error_code> LockFile::try_flock(int fd, int operation)
{
    for (;;)
    {
        if (::flock(fd, operation | LOCK_NB) == 0)
        {
            return true;
        }
        if (errno == EINTR)
        {
            continue;
        }
        if (errno == EWOULDBLOCK)
        {
            return false;
        }
        return std::unexpected(std::error_code(errno, std::system_category()));
    }
}

std::expected<LockFile, std::error_code> open_lock_file(const std::filesystem::path& path)
{
    // Close-on-exec: a child program must not inherit, and so keep, the lock.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
    {
        return std::unexpected(std::error_code(errno, std::system_category()));
    }
    return LockFile(fd);
}

std::expected<LockFile, std::error_code> open_existing_lock_file(const std::filesystem::path& path)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
    {
        return std::unexpected(std::error_code(errno, std::system_category()));
    }
    return LockFile(fd);
}

} // namespace platform::system::file_lock
