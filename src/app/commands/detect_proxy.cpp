#include "app/commands/detect_proxy.hpp"

#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <fmt/format.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "app/commands/engine_state.hpp"
#include "app/commands/proxy.hpp"
#include "common/log.hpp"
#include "rozuz_ovezoz/proxy_state/cookie_jar.hpp"
#include "rozuz_ovezoz/upstream/hosts.hpp"
#include "rozuz_ovezoz/upstream/upstream.hpp"
#include "ruzad_ived/page/text.hpp"

namespace keldmark_lib::commands::detect_proxy
{

namespace
{

using command::Answer;
using ruzad_ived::settings::proxy::ProxyConfig;
using ruzad_ived::settings::proxy::ProxyScheme;
namespace model = ruzad_ived::settings::proxy;
namespace ps = rozuz_ovezoz::proxy_state;
using Clock = std::chrono::steady_clock;

constexpr std::array<ProxyScheme, 4> CANDIDATES = {
    ProxyScheme::Socks5,
    ProxyScheme::Http,
    ProxyScheme::Socks5h,
    ProxyScheme::Https,
};

class Socket
{
public:
    explicit Socket(int fd)
        : fd_(fd)
    {}

    ~Socket()
    {
        if (fd_ >= 0)
        {
            ::close(fd_);
        }
    }

    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    [[nodiscard]] int fd() const
    {
        return fd_;
    }

private:
    int fd_;
};

enum class Attempt
{
    Connected,
    Failed,
    TimedOut,
};

Attempt try_address(const addrinfo& address, Clock::time_point deadline, std::string& error)
{
    Socket socket(::socket(address.ai_family, address.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, address.ai_protocol));
    if (socket.fd() < 0)
    {
        error = std::strerror(errno);
        return Attempt::Failed;
    }
    if (::connect(socket.fd(), address.ai_addr, address.ai_addrlen) == 0)
    {
        return Attempt::Connected;
    }
    if (errno != EINPROGRESS)
    {
        error = std::strerror(errno);
        return Attempt::Failed;
    }
    for (;;)
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
        {
            return Attempt::TimedOut;
        }
        pollfd one{.fd = socket.fd(), .events = POLLOUT, .revents = 0};
        const int ready = ::poll(&one, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR)
        {
            continue;
        }
        if (ready <= 0)
        {
            return ready == 0 ? Attempt::TimedOut : (error = std::strerror(errno), Attempt::Failed);
        }
        int code = 0;
        socklen_t size = sizeof code;
        if (::getsockopt(socket.fd(), SOL_SOCKET, SO_ERROR, &code, &size) != 0)
        {
            code = errno;
        }
        if (code == 0)
        {
            return Attempt::Connected;
        }
        error = std::strerror(code);
        return Attempt::Failed;
    }
}

std::string proxy_text(const ProxyConfig& config)
{
    return model::proxy_endpoint_text(config);
}

// Whether the answer is the game's: its watermark cookie, or the challenge
// page's "Please Wait" near the top of the body.
bool probe(const ps::ProxyState& state, const std::string& route, const std::string& url, const ProxyConfig& config)
{
    const auto shown = proxy_text(config);
    auto jar = std::make_shared<ps::cookie_jar::SessionCookieJar>();
    auto client = rozuz_ovezoz::upstream::build_upstream_client(jar, route, config, state.client_environment);
    if (!client)
    {
        common::log::debug(proxy::LOG_TARGET, "detect_proxy: {} client build failed: {}", shown, client.error());
        return false;
    }
    rozuz_ovezoz::http::Request request;
    request.url = url;
    request.timeout = proxy::DETECT_TIMEOUT;
    auto response = (*client)->send(std::move(request));
    if (!response)
    {
        if (response.error().kind == rozuz_ovezoz::http::ErrorKind::Timeout)
        {
            common::log::debug(proxy::LOG_TARGET, "detect_proxy: {} timed out", shown);
        }
        else
        {
            common::log::debug(proxy::LOG_TARGET, "detect_proxy: {} failed: request: {}", shown, response.error().text);
        }
        return false;
    }
    for (const auto& value : rozuz_ovezoz::http::header_values(response->head().headers, "Set-Cookie"))
    {
        if (value.find("watermark=") != std::string::npos)
        {
            return true;
        }
    }
    std::string body;
    while (body.size() <= proxy::DETECT_BODY_LIMIT)
    {
        auto chunk = response->next_chunk();
        if (!chunk)
        {
            common::log::debug(proxy::LOG_TARGET, "detect_proxy: {} failed: body: {}", shown, chunk.error().text);
            return false;
        }
        if (!*chunk)
        {
            break;
        }
        body += **chunk;
        // Judged on the first bytes only, however the body comes in chunks.
        if (std::string_view(body).substr(0, proxy::DETECT_BODY_LIMIT).find("Please Wait") != std::string_view::npos)
        {
            return true;
        }
    }
    response->cancel();
    common::log::debug(
        proxy::LOG_TARGET,
        "detect_proxy: {} answered HTTP {} but not as the game \u2014 ignoring",
        shown,
        response->status());
    return false;
}

} // namespace

std::expected<void, std::string> connect_test(
    std::string_view host,
    std::uint16_t port,
    std::chrono::milliseconds limit)
{
    const auto deadline = Clock::now() + limit;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const std::string name(host);
    const std::string service = std::to_string(port);
    const int resolved = ::getaddrinfo(name.c_str(), service.c_str(), &hints, &found);
    if (resolved != 0 || found == nullptr)
    {
        return std::unexpected(std::string("could not resolve to any address"));
    }
    std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> addresses(found, ::freeaddrinfo);
    std::string error = "could not resolve to any address";
    for (const addrinfo* address = found; address != nullptr; address = address->ai_next)
    {
        switch (try_address(*address, deadline, error))
        {
            case Attempt::Connected:
                return {};
            case Attempt::TimedOut:
                return std::unexpected(std::string(CONNECT_TIMED_OUT));
            case Attempt::Failed:
                break;
        }
    }
    return std::unexpected(std::move(error));
}

Answer detect_proxy_command(const declared::Call& call)
{
    ProxyConfig base{
        .enabled = true,
        .scheme = ProxyScheme::Socks5h,
        .host = call.text("host"),
        .port = static_cast<std::uint16_t>(call.integer("port")),
        .username = call.optional_text("username"),
        .password = std::nullopt,
    };
    // Straight from the call's own text, which goes with the call.
    if (const auto* password = call.value("password"))
    {
        base.password.emplace(password->get_ref<const std::string&>());
    }
    if (auto valid = model::validate_proxy_config(base); !valid)
    {
        return std::unexpected(std::move(valid.error()));
    }
    const auto trimmed = std::string(ruzad_ived::page::text::trim(base.host));
    if (auto reached = connect_test(trimmed, base.port, proxy::DETECT_TIMEOUT); !reached)
    {
        return std::unexpected(std::string(CONNECT_FAILED) + reached.error());
    }

    auto& ports = call.engine->ports;
    const auto route = ps::endpoint_id(*ports.proxy_state);
    const auto url = rozuz_ovezoz::upstream::hosts::upstream_url(*ports.upstream_hosts, "/");
    std::array<bool, CANDIDATES.size()> worked{};
    {
        std::vector<std::jthread> probes;
        for (std::size_t i = 0; i < CANDIDATES.size(); ++i)
        {
            ProxyConfig candidate = base;
            candidate.scheme = CANDIDATES[i];
            probes.emplace_back([&worked, i, candidate = std::move(candidate), &ports, &route, &url] {
                try
                {
                    worked[i] = probe(*ports.proxy_state, route, url, candidate);
                }
                catch (const std::exception& e)
                {
                    common::log::debug(
                        proxy::LOG_TARGET,
                        "detect_proxy: {} failed: {}",
                        proxy_text(candidate),
                        e.what());
                }
            });
        }
    }
    for (std::size_t i = 0; i < CANDIDATES.size(); ++i)
    {
        if (worked[i])
        {
            const auto scheme = model::scheme_text(CANDIDATES[i]);
            common::log::info(proxy::LOG_TARGET, "detect_proxy: {}:{} speaks {}", trimmed, base.port, scheme);
            return nlohmann::ordered_json(scheme);
        }
    }
    return std::unexpected(std::string(NOT_RECOGNISED));
}

} // namespace keldmark_lib::commands::detect_proxy
