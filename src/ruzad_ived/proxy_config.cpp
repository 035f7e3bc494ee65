/*
 * Converts the proxy setting to and from JSON, checks it, and builds the text pieces of a proxy
 * URL. Reading and checking are separate steps: from_json settles types and ranges, and
 * validate_proxy_config then judges whether the values can be used, so a config that was read may
 * still be refused. scheme_text is the one source of scheme names for the JSON, the parser and the
 * endpoint text. Failures come back as error texts, and the functions keep no state.
 */
#include "ruzad_ived/proxy_config.hpp"

#include <fmt/format.h>

#include "common/debug_text.hpp"

namespace ruzad_ived::proxy_config
{

namespace
{

// Two layers of result: an error means the key holds a wrong type, while a success holding nothing
// means it is missing or null. An empty string counts as present.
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
    // Reached only by a value outside the enumerators, such as one made by a cast.
    return "socks5h";
}

std::optional<ProxyScheme> parse_scheme(std::string_view text)
{
    // Compares with scheme_text, so the match is exact and "HTTP" is refused. A new scheme needs
    // an entry in this list as well as in the switch, or it could be written but not read back.
    for (auto scheme : {ProxyScheme::Socks5h, ProxyScheme::Socks5, ProxyScheme::Http, ProxyScheme::Https})
    {
        if (scheme_text(scheme) == text)
        {
            return scheme;
        }
    }
    return std::nullopt;
}

nlohmann::ordered_json to_json(const ProxyConfig& config)
{
    nlohmann::ordered_json out;
    out["enabled"] = config.enabled;
    out["scheme"] = scheme_text(config.scheme);
    out["host"] = config.host;
    out["port"] = config.port;
    // An absent credential leaves its key out, while an empty one is written as "", so from_json
    // restores the same difference.
    if (config.username)
    {
        out["username"] = *config.username;
    }
    if (config.password)
    {
        out["password"] = *config.password;
    }
    return out;
}

std::expected<ProxyConfig, std::string> from_json(const nlohmann::json& value)
{
    if (!value.is_object())
    {
        return std::unexpected("invalid type, expected a proxy object");
    }
    // Must come before the lookups below: operator[] on a const json object has undefined
    // behaviour for a missing key.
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
        return std::unexpected("invalid type for `enabled`, expected a boolean");
    }
    config.enabled = value["enabled"].get<bool>();
    if (!value["scheme"].is_string())
    {
        return std::unexpected("invalid type for `scheme`, expected a string");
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
        return std::unexpected("invalid type for `host`, expected a string");
    }
    config.host = value["host"].get<std::string>();
    const auto& port = value["port"];
    // Negative and fractional numbers fail the type test, and so does a json value built in code
    // from a signed int, even a positive one. Port 0 passes here and is refused by
    // validate_proxy_config.
    if (!port.is_number_unsigned() || port.get<std::uint64_t>() > 65535)
    {
        return std::unexpected("invalid value for `port`, expected an integer in 0..=65535");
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
    config.password = std::move(*password);
    return config;
}

// The result is a view into the argument, so the caller must keep that text alive.
std::string_view trim_white(std::string_view text)
{
    constexpr std::string_view white = " \t\n\v\f\r";
    auto first = text.find_first_not_of(white);
    if (first == std::string_view::npos)
    {
        return {};
    }
    // A non-white character is known to exist here, so the last one is found too: " ab " gives
    // first 1, last 2 and length 2.
    return text.substr(first, text.find_last_not_of(white) - first + 1);
}

std::expected<void, std::string> validate_proxy_config(const ProxyConfig& config)
{
    std::string_view host = trim_white(config.host);
    if (host.empty())
    {
        return std::unexpected("proxy host is empty");
    }
    // Runs on the trimmed host, so outer spaces are fine and inner ones are not. Refusing ":"
    // rules out "host:3128" as well as IPv6 literals.
    if (host.find_first_of("\t\n\f\r #/:?@") != std::string_view::npos)
    {
        return std::unexpected("proxy host has invalid characters: " + common::debug_text::quoted(host));
    }
    if (config.port == 0)
    {
        return std::unexpected("proxy port must be 1..=65535");
    }
    // An empty password counts as none, and a username without a password is accepted.
    if (config.password && !config.password->empty() && (!config.username || config.username->empty()))
    {
        return std::unexpected("proxy password set without a username");
    }
    return {};
}

std::string percent_encode_userinfo(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text)
    {
        // Without the unsigned cast a byte above 0x7F could be negative and print with a minus
        // sign. As it is, "é" in UTF-8 becomes "%C3%A9".
        auto b = static_cast<unsigned char>(c);
        bool keep = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' ||
                    b == '.' || b == '_' || b == '~';
        if (keep)
        {
            out += c;
        }
        else
        {
            // "%" is itself encoded, as "%25", so text must go through here once only: a second
            // pass turns "%40" into "%2540".
            out += fmt::format("%{:02X}", b);
        }
    }
    return out;
}

std::string proxy_endpoint_text(const ProxyConfig& config)
{
    // Does no checks of its own; the host is trimmed as in validate_proxy_config, so the text
    // shows the host that was checked.
    return fmt::format("{}://{}:{}", scheme_text(config.scheme), trim_white(config.host), config.port);
}

} // namespace ruzad_ived::proxy_config
