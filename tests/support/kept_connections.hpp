#pragma once

// Loopback servers for tests of kept connections: the listener and
// connection threads they share, and one that keeps every connection and can
// close one under a request.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace test_support
{

// A listening socket on 127.0.0.1 at a free port, written to `port`.
inline int loopback_listener(std::uint16_t& port)
{
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    (void)::bind(listener, reinterpret_cast<sockaddr*>(&address), length);
    (void)::listen(listener, 8);
    (void)::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    return listener;
}

// The listener and connection threads of a loopback test server: each
// connection accepted (up to `most`) is served on a thread of its own by
// `serve(fd, n)`, n counting from 0; the end shuts every connection down,
// joins their threads and closes them. It goes last among its owner's
// members, so it stops before what `serve` uses goes.
class LoopbackConnections
{
public:
    using Serve = std::function<void(int fd, int connection)>;

    explicit LoopbackConnections(Serve serve, int most = std::numeric_limits<int>::max())
        : serve_(std::move(serve))
        , most_(most)
    {
        listener_ = loopback_listener(port_);
        acceptor_ = std::thread([this] { accept_all(); });
    }

    ~LoopbackConnections()
    {
        ::shutdown(listener_, SHUT_RDWR);
        acceptor_.join();
        {
            std::lock_guard lock(mutex_);
            for (const int fd : connections_)
            {
                ::shutdown(fd, SHUT_RDWR);
            }
        }
        for (auto& t : servers_)
        {
            t.join();
        }
        for (const int fd : connections_)
        {
            ::close(fd);
        }
        ::close(listener_);
    }

    LoopbackConnections(const LoopbackConnections&) = delete;
    LoopbackConnections& operator=(const LoopbackConnections&) = delete;

    [[nodiscard]] std::uint16_t port() const
    {
        return port_;
    }

    [[nodiscard]] int accepted() const
    {
        std::lock_guard lock(mutex_);
        return static_cast<int>(connections_.size());
    }

private:
    void accept_all()
    {
        for (int n = 0; n < most_; ++n)
        {
            const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
            {
                return;
            }
            std::lock_guard lock(mutex_);
            connections_.push_back(fd);
            servers_.emplace_back([this, fd, n] { serve_(fd, n); });
        }
    }

    Serve serve_;
    int most_;
    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::thread acceptor_;
    mutable std::mutex mutex_;
    std::vector<int> connections_;
    std::vector<std::thread> servers_;
};

// A loopback server that keeps every connection and answers each request on
// it with "answer to {target}", counting the connections it accepted and
// noting which one carried each request. One request, by its number over all
// connections, can be read and left unanswered as its connection closes, or
// answered and its connection closed after it.
class KeptConnections
{
public:
    enum class Close
    {
        Unanswered,
        AfterAnswer,
    };

    struct Seen
    {
        int connection = 0;
        std::string method;
        std::string target;
        std::string cookie;
    };

    KeptConnections() = default;

    KeptConnections(const KeptConnections&) = delete;
    KeptConnections& operator=(const KeptConnections&) = delete;

    void close_at(int request, Close how)
    {
        std::lock_guard lock(mutex_);
        close_at_ = request;
        close_how_ = how;
    }

    // The answer to that request, bytes as they are sent.
    void answer_with(int request, std::string answer)
    {
        std::lock_guard lock(mutex_);
        scripted_[request] = std::move(answer);
    }

    [[nodiscard]] std::string url(std::string_view path) const
    {
        return fmt::format("http://127.0.0.1:{}{}", connections_.port(), path);
    }

    [[nodiscard]] int accepted() const
    {
        return connections_.accepted();
    }

    [[nodiscard]] std::vector<Seen> seen() const
    {
        std::lock_guard lock(mutex_);
        return seen_;
    }

private:
    static std::string lower(std::string text)
    {
        for (char& c : text)
        {
            c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        }
        return text;
    }

    void serve(int fd, int connection)
    {
        std::string pending;
        char buffer[4096];
        const auto fill = [&](std::size_t bytes) {
            while (pending.size() < bytes)
            {
                const auto got = ::recv(fd, buffer, sizeof buffer, 0);
                if (got <= 0)
                {
                    return false;
                }
                pending.append(buffer, static_cast<std::size_t>(got));
            }
            return true;
        };
        for (;;)
        {
            std::size_t end = 0;
            while ((end = pending.find("\r\n\r\n")) == std::string::npos)
            {
                if (!fill(pending.size() + 1))
                {
                    return;
                }
            }
            const std::string head = pending.substr(0, end + 2);
            pending.erase(0, end + 4);
            std::size_t length = 0;
            Seen seen;
            seen.connection = connection;
            std::size_t line_start = head.find("\r\n") + 2;
            const std::string request_line = head.substr(0, line_start - 2);
            seen.method = request_line.substr(0, request_line.find(' '));
            seen.target = request_line.substr(seen.method.size() + 1, request_line.rfind(' ') - seen.method.size() - 1);
            while (line_start < head.size())
            {
                const std::size_t line_end = head.find("\r\n", line_start);
                const std::string line = head.substr(line_start, line_end - line_start);
                line_start = line_end + 2;
                const std::string name = line.substr(0, line.find(':'));
                const std::string value = line.substr(std::min(line.size(), name.size() + 2));
                if (lower(name) == "content-length")
                {
                    length = std::stoul(value);
                }
                else if (lower(name) == "cookie")
                {
                    seen.cookie = value;
                }
            }
            if (!fill(length))
            {
                return;
            }
            pending.erase(0, length);
            std::optional<Close> close;
            std::optional<std::string> scripted;
            {
                std::lock_guard lock(mutex_);
                const int number = static_cast<int>(seen_.size());
                if (number == close_at_)
                {
                    close = close_how_;
                }
                if (const auto at = scripted_.find(number); at != scripted_.end())
                {
                    scripted = at->second;
                }
                seen_.push_back(seen);
            }
            if (close == Close::Unanswered)
            {
                ::shutdown(fd, SHUT_RDWR);
                return;
            }
            const std::string body = "answer to " + seen.target;
            const std::string answer =
                scripted.value_or(fmt::format("HTTP/1.1 200 OK\r\nContent-Length: {}\r\n\r\n{}", body.size(), body));
            (void)::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL);
            if (close == Close::AfterAnswer)
            {
                ::shutdown(fd, SHUT_RDWR);
                return;
            }
        }
    }

    mutable std::mutex mutex_;
    std::vector<Seen> seen_;
    int close_at_ = -1;
    Close close_how_ = Close::Unanswered;
    std::map<int, std::string> scripted_;
    LoopbackConnections connections_{[this](int fd, int n) {
        serve(fd, n);
    }};
};

} // namespace test_support
