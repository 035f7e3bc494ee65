/*
 * Checks and converts the egress proxy setting along two paths. Parts typed by the user go through
 * the scheme, port and credential parsers, whose results validate_proxy_endpoint joins into a
 * ProxyEndpoint. A stored setting comes in through from_json, which checks types and the port's
 * upper limit but lets a blank host or port 0 through, so validate_proxy_config has to pass before
 * the setting is used. Failures come back as text in std::expected, and a host is put into such
 * text only after shown_host has masked it.
 */
#include "ruzad_ived/settings/proxy.hpp"

#include <fmt/format.h>

#include "common/debug_text.hpp"
#include "common/percent.hpp"
#include "common/secret_wipe.hpp"
#include "common/utf8.hpp"
#include "ruzad_ived/page/text.hpp"

namespace ruzad_ived::settings::proxy
{

namespace
{

constexpr std::string_view PORT_ERROR = "proxy port must be a number in 1..=65535";

// A host with "@" may still carry "user:password@" from a pasted line; the
// error text shows the host without it.
std::string shown_host(std::string_view host)
{
    // The last "@" counts, because a password may itself hold one: "u:p@q@host" is shown as
    // "***@host".
    auto at = host.rfind('@');
    if (at == std::string_view::npos)
    {
        return std::string(host);
    }
    return "***@" + std::string(host.substr(at + 1));
}

} // namespace

std::string_view scheme_text(ProxyScheme scheme)
{
    switch (scheme)
    {
        case ProxyScheme::Socks5h:
            return "socks5h";
        case ProxyScheme::Socks5:
            return "socks5";
        case ProxyScheme::Http:
            return "http";
        case ProxyScheme::Https:
            return "https";
    }
    // Reached only by a value outside the enum, which then reads as the default scheme.
    return "socks5h";
}

std::optional<ProxyScheme> parse_scheme(std::string_view text)
{
    // Comparing with scheme_text keeps both directions in step. The match is case-sensitive, so
    // "HTTP" gives none, and a new enumerator must be added to this list as well or its text will
    // not parse.
    for (auto scheme : {ProxyScheme::Socks5h, ProxyScheme::Socks5, ProxyScheme::Http, ProxyScheme::Https})
    {
        if (scheme_text(scheme) == text)
        {
            return scheme;
        }
    }
    return std::nullopt;
}

std::expected<std::uint16_t, std::string> parse_proxy_port(std::string_view text)
{
    auto digits = page::text::trim(text);
    if (digits.starts_with('+'))
    {
        digits.remove_prefix(1);
    }
    // Catches blank input and a lone "+". A second "+" is refused by the digit check below.
    if (digits.empty())
    {
        return std::unexpected(std::string(PORT_ERROR));
    }
    std::uint32_t value = 0;
    for (char c : digits)
    {
        if (c < '0' || c > '9')
        {
            return std::unexpected(std::string(PORT_ERROR));
        }
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
        // Checked after each digit so that value cannot overflow: it is at most 65535 before a
        // step, hence at most 655359 after it. Leading zeros are harmless, "0080" gives 80.
        if (value > 65535)
        {
            return std::unexpected(std::string(PORT_ERROR));
        }
    }
    if (value == 0)
    {
        return std::unexpected(std::string(PORT_ERROR));
    }
    return static_cast<std::uint16_t>(value);
}

std::expected<std::string, std::string> percent_decode_credential(std::string_view text)
{
    // Sized once and wiped when refused: the text may be a password.
    std::string bytes;
    // Decoding never lengthens the text, so this capacity is enough. Without it, growth would
    // leave partial copies of the password in freed memory, where the wipe cannot reach them.
    bytes.reserve(text.size());
    const auto refuse = [&bytes](std::string_view why) {
        common::secret_wipe::wipe_string(bytes);
        return std::unexpected(std::string(why));
    };
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] != '%')
        {
            bytes.push_back(text[i]);
            continue;
        }
        // Both digits must lie inside the text: "%41" passes with 2 < 3, while "%4" is refused
        // with 2 >= 2.
        if (i + 2 >= text.size())
        {
            return refuse("bad percent-escape in proxy credentials");
        }
        int high = common::percent::hex_digit(text[i + 1]);
        int low = common::percent::hex_digit(text[i + 2]);
        if (high < 0 || low < 0)
        {
            return refuse("bad percent-escape in proxy credentials");
        }
        // "%4A" gives 4 * 16 + 10 = 74, the letter "J". The index then skips the two digits, and
        // the loop's own step moves past the last of them.
        bytes.push_back(static_cast<char>(high * 16 + low));
        i += 2;
    }
    // Checked on the whole result, since one character may span several escapes: "%C3%A9" is valid
    // together, "%C3" alone is not.
    if (!common::utf8::is_valid(bytes))
    {
        return refuse("proxy credentials are not valid UTF-8");
    }
    return bytes;
}

std::expected<ProxyEndpoint, std::string> validate_proxy_endpoint(
    ProxyScheme scheme,
    std::string_view host,
    std::uint16_t port,
    std::optional<std::string> username,
    std::optional<std::string> password)
{
    auto trimmed = page::text::trim(host);
    if (trimmed.empty())
    {
        return std::unexpected(std::string("proxy host is empty"));
    }
    // The colon rules out a pasted "host:8080" as well as an IPv6 literal; the port has to come in
    // its own argument.
    if (trimmed.find_first_of("\t\n\f\r #/:?@") != std::string_view::npos)
    {
        return std::unexpected(fmt::format("proxy host has invalid characters: {}", shown_host(trimmed)));
    }
    // An empty username becomes none first, so that the next step also drops its password. Here a
    // password without a username is silently discarded, whereas validate_proxy_config reports it
    // as an error.
    if (username && username->empty())
    {
        username.reset();
    }
    if (!username)
    {
        password.reset();
    }
    return ProxyEndpoint{scheme, std::string(trimmed), port, std::move(username), std::move(password)};
}

std::string percent_encode_userinfo(std::string_view text)
{
    // Undone by percent_decode_credential: "p@ss" becomes "p%40ss" and decodes back to "p@ss".
    return common::percent::percent_encode(text);
}

std::string proxy_endpoint_text(const ProxyConfig& config)
{
    return fmt::format("{}://{}:{}", scheme_text(config.scheme), page::text::trim(config.host), config.port);
}

nlohmann::ordered_json to_json(const ProxyConfig& config)
{
    nlohmann::ordered_json out;
    out["enabled"] = config.enabled;
    out["scheme"] = scheme_text(config.scheme);
    out["host"] = config.host;
    out["port"] = config.port;
    if (config.username)
    {
        out["username"] = *config.username;
    }
    if (config.password)
    {
        // The JSON holds the password as plain text, so the result must be kept out of logs like
        // the setting itself.
        out["password"] = std::string(config.password->view());
    }
    return out;
}

namespace
{

// Has three outcomes: an error for a wrong type, an empty optional for a missing or null key, and
// otherwise the text. An empty string counts as present. The error names the key but not the
// value, which could be a password.
std::expected<std::optional<std::string>, std::string> optional_text(const nlohmann::json& value, const char* key)
{
    auto it = value.find(key);
    if (it == value.end() || it->is_null())
    {
        return std::optional<std::string>{};
    }
    if (!it->is_string())
    {
        return std::unexpected(fmt::format("invalid type for `{}`, expected a string", key));
    }
    return std::optional<std::string>(it->get<std::string>());
}

} // namespace

std::expected<ProxyConfig, std::string> from_json(const nlohmann::json& value)
{
    if (!value.is_object())
    {
        return std::unexpected(std::string("invalid type, expected a proxy object"));
    }
    // Must come before the lookups below: operator[] on a const JSON object has no defined result
    // for a missing key.
    for (const char* key : {"enabled", "scheme", "host", "port"})
    {
        if (!value.contains(key))
        {
            return std::unexpected(fmt::format("missing field `{}`", key));
        }
    }
    ProxyConfig config;
    if (!value["enabled"].is_boolean())
    {
        return std::unexpected(std::string("invalid type for `enabled`, expected a boolean"));
    }
    config.enabled = value["enabled"].get<bool>();
    if (!value["scheme"].is_string())
    {
        return std::unexpected(std::string("invalid type for `scheme`, expected a string"));
    }
    auto scheme = parse_scheme(value["scheme"].get<std::string>());
    if (!scheme)
    {
        return std::unexpected(fmt::format(
            "unknown variant `{}`, expected one of `socks5h`, `socks5`, `http`, `https`",
            value["scheme"].get<std::string>()));
    }
    config.scheme = *scheme;
    if (!value["host"].is_string())
    {
        return std::unexpected(std::string("invalid type for `host`, expected a string"));
    }
    // Kept as written, spaces included; the functions that use the host trim it themselves.
    config.host = value["host"].get<std::string>();
    const auto& port = value["port"];
    // The type test comes first, so negative numbers, fractions and texts never reach get. Zero is
    // accepted here and refused by validate_proxy_config.
    if (!port.is_number_unsigned() || port.get<std::uint64_t>() > 65535)
    {
        return std::unexpected(std::string("invalid value for `port`, expected an integer in 0..=65535"));
    }
    config.port = static_cast<std::uint16_t>(port.get<std::uint64_t>());
    auto username = optional_text(value, "username");
    if (!username)
    {
        return std::unexpected(username.error());
    }
    config.username = std::move(*username);
    auto password = optional_text(value, "password");
    if (!password)
    {
        return std::unexpected(password.error());
    }
    config.password = *password;
    if (*password)
    {
        // The setting has its guarded copy by now, so the plain temporary is wiped before its
        // memory is released.
        common::secret_wipe::wipe_string(**password);
    }
    return config;
}

std::expected<void, std::string> validate_proxy_config(const ProxyConfig& config)
{
    auto host = page::text::trim(config.host);
    if (host.empty())
    {
        return std::unexpected(std::string("proxy host is empty"));
    }
    if (host.find_first_of("\t\n\f\r #/:?@") != std::string_view::npos)
    {
        return std::unexpected("proxy host has invalid characters: " + common::debug_text::quoted(shown_host(host)));
    }
    if (config.port == 0)
    {
        return std::unexpected(std::string("proxy port must be 1..=65535"));
    }
    // An empty password counts as none, so it passes without a username; a non-empty one needs a
    // non-empty username.
    if (config.password && !config.password->empty() && (!config.username || config.username->empty()))
    {
        return std::unexpected(std::string("proxy password set without a username"));
    }
    return {};
}

} // namespace ruzad_ived::settings::proxy
