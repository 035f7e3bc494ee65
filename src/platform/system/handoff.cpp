#include "platform/system/handoff.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <fmt/format.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "common/log.hpp"

namespace platform::system::handoff
{

namespace
{

constexpr std::size_t MAX_MESSAGE = 64;
constexpr int IO_TIMEOUT_MS = 2000;

std::string errno_text()
{
    return std::strerror(errno);
}

std::expected<sockaddr_un, std::string> address_of(const std::filesystem::path& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string text = path.string();
    if (text.size() >= sizeof(address.sun_path))
    {
        return std::unexpected(fmt::format("handoff: socket path {} is too long", text));
    }
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    return address;
}

int connect_to(const std::filesystem::path& path)
{
    const auto address = address_of(path);
    if (!address)
    {
        return -1;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
    {
        return -1;
    }
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof(*address)) != 0)
    {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Reads up to a line feed, at most MAX_MESSAGE bytes, waiting at most IO_TIMEOUT_MS.
std::string read_line(int fd)
{
    std::string line;
    char c = 0;
    while (line.size() < MAX_MESSAGE)
    {
        pollfd ready{.fd = fd, .events = POLLIN, .revents = 0};
        if (::poll(&ready, 1, IO_TIMEOUT_MS) <= 0)
        {
            break;
        }
        const ssize_t got = ::read(fd, &c, 1);
        if (got <= 0 || c == '\n')
        {
            break;
        }
        line.push_back(c);
    }
    return line;
}

void write_text(int fd, std::string_view text)
{
    while (!text.empty())
    {
        const ssize_t sent = ::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
        if (sent <= 0)
        {
            return;
        }
        text.remove_prefix(static_cast<std::size_t>(sent));
    }
}

} // namespace

std::optional<std::filesystem::path> runtime_folder()
{
    const char* value = std::getenv("XDG_RUNTIME_DIR");
    if (value == nullptr || *value == '\0')
    {
        return std::nullopt;
    }
    return std::filesystem::path(value);
}

std::expected<std::filesystem::path, std::string> socket_path(
    const std::filesystem::path& runtime,
    std::string_view folder_name,
    std::string_view app_id)
{
    const auto folder = runtime / folder_name;
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
    {
        return std::unexpected(fmt::format("handoff: create {}: {}", folder.string(), errno_text()));
    }

    struct stat info
    {};

    if (::lstat(folder.c_str(), &info) != 0)
    {
        return std::unexpected(fmt::format("handoff: {}: {}", folder.string(), errno_text()));
    }
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() || (info.st_mode & 077) != 0)
    {
        return std::unexpected(
            fmt::format("handoff: {} is not a folder of this user closed to others", folder.string()));
    }
    return folder / fmt::format("{}.sock", app_id);
}

Listener::Listener(std::filesystem::path path, int fd, std::function<void()> on_show)
    : path_(std::move(path))
    , fd_(fd)
    , on_show_(std::move(on_show))
{
    if (::pipe2(wake_, O_CLOEXEC) != 0)
    {
        wake_[0] = wake_[1] = -1;
    }
    thread_ = std::thread([this] { serve(); });
}

Listener::~Listener()
{
    if (wake_[1] >= 0)
    {
        const char stop = 'x';
        (void)::write(wake_[1], &stop, 1);
    }
    if (thread_.joinable())
    {
        thread_.join();
    }
    ::close(fd_);
    for (const int end : wake_)
    {
        if (end >= 0)
        {
            ::close(end);
        }
    }
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
}

void Listener::serve()
{
    for (;;)
    {
        pollfd ready[2] = {
            {.fd = fd_, .events = POLLIN, .revents = 0},
            {.fd = wake_[0], .events = POLLIN, .revents = 0}};
        if (::poll(ready, wake_[0] >= 0 ? 2 : 1, -1) < 0)
        {
            if (errno == EINTR)
            {
                continue;
            }
            return;
        }
        if ((ready[1].revents & POLLIN) != 0)
        {
            return;
        }
        const int peer = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (peer < 0)
        {
            continue;
        }
        ucred credentials{};
        socklen_t length = sizeof(credentials);
        if (::getsockopt(peer, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 || credentials.uid != ::geteuid())
        {
            common::log::warn(LOG_TARGET, "launch: hand-off from uid {} refused", credentials.uid);
            ::close(peer);
            continue;
        }
        const std::string message = read_line(peer);
        if (message == SHOW)
        {
            write_text(peer, "ok\n");
            ::close(peer);
            try
            {
                on_show_();
            }
            catch (const std::exception& e)
            {
                common::log::error(LOG_TARGET, "launch: showing the window for a second copy failed: {}", e.what());
            }
            continue;
        }
        common::log::warn(LOG_TARGET, "launch: hand-off message refused ({} bytes)", message.size());
        write_text(peer, "refused\n");
        ::close(peer);
    }
}

std::expected<std::unique_ptr<Listener>, std::string> listen(
    const std::filesystem::path& path,
    std::function<void()> on_show)
{
    const auto address = address_of(path);
    if (!address)
    {
        return std::unexpected(address.error());
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
    {
        return std::unexpected(fmt::format("handoff: socket: {}", errno_text()));
    }
    auto bind_to = [&] {
        return ::bind(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof(*address)) == 0;
    };
    if (!bind_to())
    {
        if (errno != EADDRINUSE)
        {
            const auto text = errno_text();
            ::close(fd);
            return std::unexpected(fmt::format("handoff: bind {}: {}", path.string(), text));
        }
        // Left behind by a copy that ended, unless someone still answers.
        if (const int live = connect_to(path); live >= 0)
        {
            ::close(live);
            ::close(fd);
            return std::unexpected(fmt::format("handoff: another copy listens on {}", path.string()));
        }
        ::unlink(path.c_str());
        if (!bind_to())
        {
            const auto text = errno_text();
            ::close(fd);
            return std::unexpected(fmt::format("handoff: bind {}: {}", path.string(), text));
        }
    }
    ::chmod(path.c_str(), 0600);
    if (::listen(fd, 4) != 0)
    {
        const auto text = errno_text();
        ::close(fd);
        ::unlink(path.c_str());
        return std::unexpected(fmt::format("handoff: listen {}: {}", path.string(), text));
    }
    return std::unique_ptr<Listener>(new Listener(path, fd, std::move(on_show)));
}

std::string exchange(const std::filesystem::path& path, std::string_view message)
{
    const int fd = connect_to(path);
    if (fd < 0)
    {
        return {};
    }
    write_text(fd, message);
    const std::string answer = read_line(fd);
    ::close(fd);
    return answer;
}

bool hand_off(const std::filesystem::path& path)
{
    return exchange(path, "show\n") == "ok";
}

} // namespace platform::system::handoff
