#pragma once

// The address resolver of clients that leave through a "socks5" proxy: names
// are resolved on this machine and the proxy is handed an address, IPv4 first.

#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "rozuz_ovezoz/http/http.hpp"

namespace rozuz_ovezoz::http::socks_dns
{

inline constexpr std::string_view LOG_TARGET = "rozuz_ovezoz::socks_dns";

// The system's answer for a name, in the order received.
using Lookup = std::function<std::expected<std::vector<std::string>, std::string>(const std::string& host)>;

// getaddrinfo, TCP, both families.
[[nodiscard]] std::expected<std::vector<std::string>, std::string> system_lookup(const std::string& host);

// Every IPv4 address before every IPv6 one, each family in its received order.
[[nodiscard]] std::vector<std::string> ipv4_first(std::vector<std::string> addresses);

class SocksDnsResolver final : public http::Resolver
{
public:
    explicit SocksDnsResolver(Lookup lookup = system_lookup);

    // Runs the lookup on a blocking worker and waits for it.
    [[nodiscard]] std::expected<std::vector<std::string>, std::string> resolve(const std::string& host) override;

private:
    Lookup lookup_;
};

} // namespace rozuz_ovezoz::http::socks_dns
