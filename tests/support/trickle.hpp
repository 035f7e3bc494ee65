#pragma once

// Slow connections over raw sockets, the way a local process can try to hold
// a server's workers: `Trickle` sends some text at once on each connection,
// then one byte per interval; `TrickleUploads` a request head that announces
// a body, then the body a byte at a time, never finishing it;
// `ReconnectingTrickle` trickles too and connects again once closed.

#include <algorithm>
#include <atomic>
#include <cerrno>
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

// Connections that each send a byte of `trickled` per interval (its last
// byte over and over), and connect again `reconnect_after` once the server
// closes them: a flood that a server shedding connections cannot wear out.
// One thread drives them all, until destruction.
class ReconnectingTrickle
{
public:
    ReconnectingTrickle(
        std::uint16_t port,
        std::size_t count,
        std::string trickled,
        std::chrono::milliseconds interval,
        std::chrono::milliseconds reconnect_after)
        : slots_(count)
    {
        driver_ = std::thread([this, port, trickled = std::move(trickled), interval, reconnect_after] {
            drive(port, trickled, interval, reconnect_after);
        });
    }

    ReconnectingTrickle(const ReconnectingTrickle&) = delete;
    ReconnectingTrickle& operator=(const ReconnectingTrickle&) = delete;

    ~ReconnectingTrickle()
    {
        stop_.store(true);
        driver_.join();
        for (const auto& slot : slots_)
        {
            if (slot.fd >= 0)
            {
                ::close(slot.fd);
            }
        }
    }

    // Connections the server has closed so far.
    [[nodiscard]] std::size_t closed() const
    {
        return closed_.load();
    }

private:
    using Clock = std::chrono::steady_clock;

    struct Slot
    {
        int fd = -1;
        std::size_t sent = 0;
        Clock::time_point next_send;
        Clock::time_point reconnect_at;
    };

    static int connect_to(std::uint16_t port)
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        (void)::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        return fd;
    }

    void drive(
        std::uint16_t port,
        const std::string& trickled,
        std::chrono::milliseconds interval,
        std::chrono::milliseconds reconnect_after)
    {
        const auto start = Clock::now();
        for (std::size_t i = 0; i < slots_.size(); ++i)
        {
            slots_[i].fd = connect_to(port);
            // Spread over the interval, so the bytes do not all come at once.
            slots_[i].next_send = start + interval * i / slots_.size();
        }
        std::vector<pollfd> polled;
        std::vector<std::size_t> polled_slot;
        while (!stop_.load())
        {
            polled.clear();
            polled_slot.clear();
            for (std::size_t i = 0; i < slots_.size(); ++i)
            {
                if (slots_[i].fd >= 0)
                {
                    polled.push_back({.fd = slots_[i].fd, .events = POLLIN, .revents = 0});
                    polled_slot.push_back(i);
                }
            }
            (void)::poll(polled.data(), polled.size(), 10);
            const auto now = Clock::now();
            for (std::size_t k = 0; k < polled.size(); ++k)
            {
                if (polled[k].revents == 0)
                {
                    continue;
                }
                auto& slot = slots_[polled_slot[k]];
                char buffer[4096];
                const ssize_t got = ::recv(slot.fd, buffer, sizeof buffer, MSG_DONTWAIT);
                if (got > 0 || (got < 0 && (errno == EAGAIN || errno == EINTR)))
                {
                    continue;
                }
                ::close(slot.fd);
                slot.fd = -1;
                slot.sent = 0;
                slot.reconnect_at = now + reconnect_after;
                ++closed_;
            }
            for (auto& slot : slots_)
            {
                if (slot.fd < 0 && now >= slot.reconnect_at)
                {
                    slot.fd = connect_to(port);
                    slot.next_send = now + interval;
                }
                else if (slot.fd >= 0 && now >= slot.next_send)
                {
                    const char next = trickled[std::min(slot.sent, trickled.size() - 1)];
                    if (::send(slot.fd, &next, 1, MSG_NOSIGNAL | MSG_DONTWAIT) == 1)
                    {
                        ++slot.sent;
                    }
                    slot.next_send = now + interval;
                }
            }
        }
    }

    std::vector<Slot> slots_;
    std::atomic<bool> stop_{false};
    std::atomic<std::size_t> closed_{0};
    std::thread driver_;
};

} // namespace test_support
