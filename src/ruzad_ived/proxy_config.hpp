#pragma once

// The egress proxy setting used across the system (session credentials,
// commands, export bundles, profile import), its JSON form and its checks.
// Pure. The password is a secret of the user's: only `proxy_endpoint_text`
// may reach a log line or an error text.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace ruzad_ived::proxy_config
{

enum class ProxyScheme
{
    Socks5h,
    Socks5,
    Http,
    Https,
};

// "socks5h", "socks5", "http", "https": the JSON text and the proxy URL scheme.
[[nodiscard]] std::string_view scheme_text(ProxyScheme scheme);
[[nodiscard]] std::optional<ProxyScheme> parse_scheme(std::string_view text);

struct ProxyConfig
{
    bool enabled = false;
    ProxyScheme scheme = ProxyScheme::Socks5h;
    std::string host; // used trimmed
    std::uint16_t port = 0;
    std::optional<std::string> username;
    std::optional<std::string> password;

    bool operator==(const ProxyConfig&) const = default;
};

// {"enabled", "scheme", "host", "port"[, "username"][, "password"]}.
[[nodiscard]] nlohmann::ordered_json to_json(const ProxyConfig& config);
// The four first keys are required; "username" and "password" may be missing
// or null; other keys are ignored.
[[nodiscard]] std::expected<ProxyConfig, std::string> from_json(const nlohmann::json& value);

// Nothing, or the first failing check's text; "enabled" is not looked at.
[[nodiscard]] std::expected<void, std::string> validate_proxy_config(const ProxyConfig& config);

// Every byte but ASCII letters, digits, "-", ".", "_" and "~" as "%XX".
[[nodiscard]] std::string percent_encode_userinfo(std::string_view text);

// "scheme://host:port", the host trimmed; never the credentials.
[[nodiscard]] std::string proxy_endpoint_text(const ProxyConfig& config);

[[nodiscard]] std::string_view trim_white(std::string_view text);

} // namespace ruzad_ived::proxy_config
