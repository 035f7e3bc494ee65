#include "common/bounded_read.hpp"

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace common::bounded_read
{

namespace
{

std::error_code last_error()
{
    return {errno, std::system_category()};
}

} // namespace

std::expected<BoundedFile, std::error_code> read_file_bounded(const std::filesystem::path& path, std::size_t limit)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
    {
        return std::unexpected(last_error());
    }
    BoundedFile out;
    const std::size_t wanted = limit + 1;
    std::error_code failure;
    char chunk[65536];
    while (out.bytes.size() < wanted)
    {
        const std::size_t room = std::min(sizeof chunk, wanted - out.bytes.size());
        ssize_t n = ::read(fd, chunk, room);
        if (n < 0)
        {
            if (errno == EINTR)
            {
                continue;
            }
            failure = last_error();
            break;
        }
        if (n == 0)
        {
            break;
        }
        out.bytes.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(fd);
    if (failure)
    {
        return std::unexpected(failure);
    }
    out.exceeds = out.bytes.size() > limit;
    return out;
}

} // namespace common::bounded_read
