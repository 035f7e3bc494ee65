// An HTTP answer as a server sends it, read by the client as its callers do:
// the head, then the body under a limit (a declared length, chunks, gzip and
// a body cut short included). A loopback listener sends the input as the
// whole answer to one request and closes the connection.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "rozuz_ovezoz/http/http.hpp"

namespace
{

namespace http = rozuz_ovezoz::http;

// The most of the request head read before the answer goes out.
constexpr std::size_t REQUEST_HEAD_LIMIT = 16 * 1024;
constexpr int WAIT_MS = 2000;
constexpr std::size_t BODY_LIMIT = 64 * 1024;

struct Listener
{
    int fd = -1;
    std::uint16_t port = 0;
};

Listener& listener()
{
    static Listener held = [] {
        Listener out;
        out.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        if (out.fd < 0 || ::bind(out.fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(out.fd, 16) != 0 || ::getsockname(out.fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        {
            std::abort();
        }
        out.port = ntohs(address.sin_port);
        return out;
    }();
    return held;
}

bool readable(int fd)
{
    pollfd one{.fd = fd, .events = POLLIN, .revents = 0};
    return ::poll(&one, 1, WAIT_MS) == 1;
}

// Takes one connection, reads its request head and answers with `answer`.
void answer_once(int listening, std::string_view answer)
{
    if (!readable(listening))
    {
        return;
    }
    const int fd = ::accept4(listening, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0)
    {
        return;
    }
    std::string head;
    char buffer[4096];
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < REQUEST_HEAD_LIMIT && readable(fd))
    {
        const auto got = ::recv(fd, buffer, sizeof(buffer), 0);
        if (got <= 0)
        {
            break;
        }
        head.append(buffer, static_cast<std::size_t>(got));
    }
    std::size_t sent = 0;
    while (sent < answer.size())
    {
        const auto wrote = ::send(fd, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
        if (wrote <= 0)
        {
            break;
        }
        sent += static_cast<std::size_t>(wrote);
    }
    ::shutdown(fd, SHUT_WR);
    ::close(fd);
}

std::shared_ptr<http::Client> client()
{
    static const auto built = http::Client::build(http::ClientOptions{
        .user_agent = std::nullopt,
        .cookies = nullptr,
        .max_redirects = 0,
        .connect_timeout = std::chrono::milliseconds(WAIT_MS),
        .read_timeout = std::chrono::milliseconds(WAIT_MS),
        .total_timeout = std::chrono::milliseconds(WAIT_MS),
        .proxy = std::nullopt,
        .resolver = nullptr,
        .pins = {},
        .forbid_reuse = true,
        .ca_file = std::nullopt,
        .https_redirects_only = false,
    });
    if (!built)
    {
        std::abort();
    }
    return *built;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view answer(reinterpret_cast<const char*>(data), size);
    const Listener& held = listener();
    std::thread server([&] { answer_once(held.fd, answer); });
    http::Request request;
    request.url = "http://127.0.0.1:" + std::to_string(held.port) + "/";
    if (auto response = client()->send(std::move(request)))
    {
        (void)response->head().header("Content-Length");
        (void)http::status_text(response->status());
        if (auto body = response->read_body_limited(BODY_LIMIT); !body)
        {
            (void)http::describe_http_error(body.error());
        }
    }
    else
    {
        (void)http::describe_http_error(response.error());
    }
    server.join();
    return 0;
}
