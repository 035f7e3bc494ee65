#pragma once

// Slow uploads over raw sockets: each connection sends a request head that
// announces a body, then one body byte per interval, never finishing it, the
// way a local process can try to hold a server's workers.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fmt/format.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace test_support
{

class TrickleUploads
{
public:
    // `extra_headers`: whole lines, each ending in "\r\n".
    TrickleUploads(
        std::uint16_t port,
        std::size_t count,
        const std::string& path,
        const std::string& extra_headers = {},
        std::chrono::milliseconds interval = std::chrono::milliseconds(200))
    {
        const std::string head = fmt::format(
            "POST {} HTTP/1.1\r\nHost: 127.0.0.1:{}\r\nContent-Type: application/json\r\nContent-Length: "
            "100000\r\n{}\r\n",
            path,
            port,
            extra_headers);
        for (std::size_t i = 0; i < count; ++i)
        {
            const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(port);
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
            {
                (void)::send(fd, head.data(), head.size(), MSG_NOSIGNAL);
            }
            fds_.push_back(fd);
        }
        sender_ = std::thread([this, interval] {
            while (!stop_.load())
            {
                for (const int fd : fds_)
                {
                    (void)::send(fd, "x", 1, MSG_NOSIGNAL | MSG_DONTWAIT);
                }
                std::this_thread::sleep_for(interval);
            }
        });
    }

    TrickleUploads(const TrickleUploads&) = delete;
    TrickleUploads& operator=(const TrickleUploads&) = delete;

    ~TrickleUploads()
    {
        stop_.store(true);
        sender_.join();
        for (const int fd : fds_)
        {
            ::close(fd);
        }
    }

    // Connections the server has answered or closed by now.
    [[nodiscard]] std::size_t answered() const
    {
        std::size_t count = 0;
        for (const int fd : fds_)
        {
            pollfd entry{.fd = fd, .events = POLLIN, .revents = 0};
            if (::poll(&entry, 1, 0) > 0)
            {
                ++count;
            }
        }
        return count;
    }

private:
    std::vector<int> fds_;
    std::atomic<bool> stop_{false};
    std::thread sender_;
};

} // namespace test_support
