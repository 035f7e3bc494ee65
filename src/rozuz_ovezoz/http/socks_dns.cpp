/*
 * Turns a host name into address strings with IPv4 ahead of IPv6. `resolve` hands copies of its
 * lookup and the host to a blocking task, waits for the reply, passes failures on as text and
 * reorders what remains through `ipv4_first`.
 */
#include "rozuz_ovezoz/http/socks_dns.hpp"

#include <algorithm>
#include <array>

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include "common/log.hpp"
#include "runtime/task.hpp"

namespace rozuz_ovezoz::http::socks_dns
{

namespace
{

bool is_ipv6(const std::string& address)
{
    // Textual IPv6 always contains a colon, dotted IPv4 never does.
    return address.find(':') != std::string::npos;
}

} // namespace

std::expected<std::vector<std::string>, std::string> system_lookup(const std::string& host)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // With no socket type set, getaddrinfo may list the same address once per type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    int rc = getaddrinfo(host.c_str(), nullptr, &hints, &found);
    if (rc != 0)
    {
        return std::unexpected(std::string(gai_strerror(rc)));
    }
    std::vector<std::string> out;
    for (addrinfo* a = found; a != nullptr; a = a->ai_next)
    {
        std::array<char, INET6_ADDRSTRLEN> text{};
        // Stays null for any other family, so that entry is skipped.
        const void* raw = nullptr;
        if (a->ai_family == AF_INET)
        {
            raw = &reinterpret_cast<sockaddr_in*>(a->ai_addr)->sin_addr;
        }
        else if (a->ai_family == AF_INET6)
        {
            raw = &reinterpret_cast<sockaddr_in6*>(a->ai_addr)->sin6_addr;
        }
        if (raw != nullptr && inet_ntop(a->ai_family, raw, text.data(), text.size()) != nullptr)
        {
            std::string address(text.data());
            // Keeps the first occurrence only, so the received order survives.
            if (std::ranges::find(out, address) == out.end())
            {
                out.push_back(std::move(address));
            }
        }
    }
    freeaddrinfo(found);
    return out;
}

std::vector<std::string> ipv4_first(std::vector<std::string> addresses)
{
    std::ranges::stable_partition(addresses, [](const std::string& a) { return !is_ipv6(a); });
    return addresses;
}

SocksDnsResolver::SocksDnsResolver(Lookup lookup)
    : lookup_(std::move(lookup))
{}

std::expected<std::vector<std::string>, std::string> SocksDnsResolver::resolve(const std::string& host)
{
    auto reply = rt::spawn_blocking([lookup = lookup_, host] { return lookup(host); }).recv();
    // No reply from the task at all; the lookup's own error is checked separately below.
    if (!reply)
    {
        return std::unexpected("name lookup did not finish");
    }
    auto addresses = std::move(*reply);
    if (!addresses)
    {
        return std::unexpected(addresses.error());
    }
    std::vector<std::string> received = std::move(*addresses);
    std::vector<std::string> ordered = ipv4_first(received);
    // The fronts differ only when IPv6 came first and an IPv4 address exists; the empty check must
    // precede `front()`.
    if (!received.empty() && ordered.front() != received.front())
    {
        common::log::debug(
            LOG_TARGET,
            "socks5 dns: {} answered IPv6 first; sending the proxy {}",
            host,
            ordered.front());
    }
    return ordered;
}

} // namespace rozuz_ovezoz::http::socks_dns
