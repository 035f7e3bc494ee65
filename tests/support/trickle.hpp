#pragma once

// Slow connections over raw sockets, the way a local process can try to hold
// a server's workers: `Trickle` sends some text at once on each connection,
// then one byte per interval; `TrickleUploads` a request head that announces
// a body, then the body a byte at a time, never finishing it.

#include <algorithm>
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

class Trickle
{
public:
    // Each connection sends `at_once`, then a byte of `trickled` per interval,
    // its last byte over and over once the rest is sent; nothing more when
    // `trickled` is empty.
    Trickle(
        std::uint16_t port,
        std::size_t count,
        const std::string& at_once,
        std::string trickled,
        std::chrono::milliseconds interval = std::chrono::milliseconds(200))
    {
        for (std::size_t i = 0; i < count; ++i)
        {
            const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(port);
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && !at_once.empty())
            {
                (void)::send(fd, at_once.data(), at_once.size(), MSG_NOSIGNAL);
            }
            fds_.push_back(fd);
        }
        if (trickled.empty())
        {
            return;
        }
        sender_ = std::thread([this, interval, trickled = std::move(trickled)] {
            for (std::size_t sent = 0; !stop_.load(); ++sent)
            {
                const char next = trickled[std::min(sent, trickled.size() - 1)];
                for (const int fd : fds_)
                {
                    (void)::send(fd, &next, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
                }
                std::this_thread::sleep_for(interval);
            }
        });
    }

    Trickle(const Trickle&) = delete;
    Trickle& operator=(const Trickle&) = delete;

    ~Trickle()
    {
        stop_.store(true);
        if (sender_.joinable())
        {
            sender_.join();
        }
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

class TrickleUploads : public Trickle
{
public:
    // `extra_headers`: whole lines, each ending in "\r\n".
    TrickleUploads(
        std::uint16_t port,
        std::size_t count,
        const std::string& path,
        const std::string& extra_headers = {},
        std::chrono::milliseconds interval = std::chrono::milliseconds(200))
        : Trickle(
              port,
              count,
              fmt::format(
                  "POST {} HTTP/1.1\r\nHost: 127.0.0.1:{}\r\nContent-Type: application/json\r\nContent-Length: "
                  "100000\r\n{}\r\n",
                  path,
                  port,
                  extra_headers),
              "x",
              interval)
    {}
};

} // namespace test_support
