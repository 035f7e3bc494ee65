#pragma once

// A loopback listener that never accepts, its queue filled: a connect to it
// gets no answer to its SYN and times out, so a test can show a connect
// time-out without leaving the machine.

#include <string>
#include <vector>

#include <fmt/format.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace test_support
{

class FullListener
{
public:
    FullListener()
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        (void)::bind(listener_, reinterpret_cast<sockaddr*>(&address), length);
        (void)::listen(listener_, 0);
        (void)::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        for (int i = 0; i < 4; ++i)
        {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            (void)::connect(fd, reinterpret_cast<sockaddr*>(&address), length);
            fillers_.push_back(fd);
        }
    }

    ~FullListener()
    {
        for (const int fd : fillers_)
        {
            ::close(fd);
        }
        ::close(listener_);
    }

    FullListener(const FullListener&) = delete;
    FullListener& operator=(const FullListener&) = delete;

    // "http://127.0.0.1:PORT"
    [[nodiscard]] std::string base_url() const
    {
        return fmt::format("http://127.0.0.1:{}", port_);
    }

private:
    int listener_ = -1;
    int port_ = 0;
    std::vector<int> fillers_;
};

} // namespace test_support
