#pragma once

// The egress proxy setting and the checks of its parts when the user types or
// pastes one. The error texts reach the user unchanged. None of them, nor
// proxy_endpoint_text, ever holds the username or the password.
//
// Thread: any; pure functions.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "common/guarded_text.hpp"

namespace ruzad_ived::settings::proxy
{

enum class ProxyScheme : std::uint8_t
{
    Socks5h,
    Socks5,
    Http,
    Https,
};

// "socks5h", "socks5", "http", "https".
[[nodiscard]] std::string_view scheme_text(ProxyScheme scheme);
[[nodiscard]] std::optional<ProxyScheme> parse_scheme(std::string_view text);

// The egress proxy setting. `password` is a secret: never logged or shown.
struct ProxyConfig
{
    bool enabled = false;
    ProxyScheme scheme = ProxyScheme::Socks5h;
    std::string host;
    std::uint16_t port = 0;
    std::optional<std::string> username;
    // In guarded memory from the setting to the proxy's login.
    std::optional<common::guarded_text::GuardedText> password;

    bool operator==(const ProxyConfig&) const = default;
};

// The checked parts of a setting: the host trimmed and never empty; a username
// only when not empty; a password only beside a username.
struct ProxyEndpoint
{
    ProxyScheme scheme = ProxyScheme::Socks5h;
    std::string host;
    std::uint16_t port = 0;
    std::optional<std::string> username;
    std::optional<std::string> password;

    bool operator==(const ProxyEndpoint&) const = default;
};

// Decimal 1 to 65535, white space around it and one leading "+" allowed.
[[nodiscard]] std::expected<std::uint16_t, std::string> parse_proxy_port(std::string_view text);

// "%XX" escapes to bytes ("+" stays), then the bytes must be UTF-8.
[[nodiscard]] std::expected<std::string, std::string> percent_decode_credential(std::string_view text);

[[nodiscard]] std::expected<ProxyEndpoint, std::string> validate_proxy_endpoint(
    ProxyScheme scheme,
    std::string_view host,
    std::uint16_t port,
    std::optional<std::string> username,
    std::optional<std::string> password);

// Every byte but ASCII letters, digits and "-._~" as "%XX" (upper case).
[[nodiscard]] std::string percent_encode_userinfo(std::string_view text);

// "scheme://host:port", the host trimmed; never the credentials.
[[nodiscard]] std::string proxy_endpoint_text(const ProxyConfig& config);

// The JSON form: {"enabled", "scheme", "host", "port"[, "username"][, "password"]},
// a credential that is none left out.
[[nodiscard]] nlohmann::ordered_json to_json(const ProxyConfig& config);
// The four first keys are required; "username" and "password" may be missing
// or null (none); other keys are ignored.
[[nodiscard]] std::expected<ProxyConfig, std::string> from_json(const nlohmann::json& value);

// Whether a whole setting is usable; "enabled" is not looked at. The first
// failing check's text: "proxy host is empty", "proxy host has invalid
// characters: "..."", "proxy port must be 1..=65535", "proxy password set
// without a username".
[[nodiscard]] std::expected<void, std::string> validate_proxy_config(const ProxyConfig& config);

} // namespace ruzad_ived::settings::proxy
