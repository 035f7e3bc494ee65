#include "app/commands/proxy_line.hpp"

#include <utility>
#include <vector>

#include "common/secret_wipe.hpp"

namespace keldmark_lib::commands::proxy_line
{

namespace
{

namespace proxy = ruzad_ived::settings::proxy;
namespace wipe = common::secret_wipe;
using common::guarded_text::GuardedText;
using proxy::ProxyScheme;

constexpr std::string_view BLANKS = "\t\n\v\f\r ";
constexpr std::string_view SEPARATORS = "\t\n\f\r :";

std::string_view trim(std::string_view text)
{
    const auto first = text.find_first_not_of(BLANKS);
    if (first == std::string_view::npos)
    {
        return {};
    }
    return text.substr(first, text.find_last_not_of(BLANKS) - first + 1);
}

std::optional<ProxyScheme> scheme_word(std::string_view word)
{
    std::string lower(word);
    for (char& c : lower)
    {
        if (c >= 'A' && c <= 'Z')
        {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    if (lower == "http")
    {
        return ProxyScheme::Http;
    }
    if (lower == "https")
    {
        return ProxyScheme::Https;
    }
    if (lower == "socks" || lower == "socks5h")
    {
        return ProxyScheme::Socks5h;
    }
    if (lower == "socks5")
    {
        return ProxyScheme::Socks5;
    }
    return std::nullopt;
}

std::vector<std::string_view> fields_of(std::string_view text)
{
    std::vector<std::string_view> out;
    std::size_t at = 0;
    while (at < text.size())
    {
        const auto start = text.find_first_not_of(SEPARATORS, at);
        if (start == std::string_view::npos)
        {
            break;
        }
        auto end = text.find_first_of(SEPARATORS, start);
        if (end == std::string_view::npos)
        {
            end = text.size();
        }
        out.push_back(text.substr(start, end - start));
        at = end;
    }
    return out;
}

std::optional<std::string> credential(std::string_view text)
{
    return text.empty() ? std::nullopt : std::optional<std::string>(text);
}

std::optional<GuardedText> secret_credential(std::string_view text)
{
    return text.empty() ? std::nullopt : std::optional<GuardedText>(text);
}

std::expected<ParsedProxyLine, std::string> build(
    std::optional<ProxyScheme> scheme,
    std::string_view host,
    std::uint16_t port,
    std::optional<std::string> username,
    std::optional<GuardedText> password)
{
    // The endpoint check would drop a password without a user name; a line
    // such as ":p@h:1" still names one, and the player sees it kept, so the
    // password stays out of the check.
    auto checked = proxy::validate_proxy_endpoint(
        scheme.value_or(ProxyScheme::Socks5h),
        host,
        port,
        std::move(username),
        std::nullopt);
    if (!checked)
    {
        return std::unexpected(std::move(checked.error()));
    }
    return ParsedProxyLine{
        .scheme = scheme,
        .host = std::move(checked->host),
        .port = checked->port,
        .username = std::move(checked->username),
        .password = std::move(password),
    };
}

std::expected<ParsedProxyLine, std::string> with_credentials(
    std::optional<ProxyScheme> scheme,
    std::string_view rest,
    std::size_t at)
{
    const auto credentials = rest.substr(0, at);
    const auto address = rest.substr(at + 1);
    const auto colon = credentials.find(':');
    std::string username(credentials.substr(0, colon));
    std::optional<GuardedText> password;
    if (colon != std::string_view::npos)
    {
        password.emplace(credentials.substr(colon + 1));
    }
    if (scheme)
    {
        auto decoded = proxy::percent_decode_credential(username);
        if (!decoded)
        {
            return std::unexpected(std::move(decoded.error()));
        }
        username = std::move(*decoded);
        if (password)
        {
            auto decoded_password = proxy::percent_decode_credential(password->view());
            if (!decoded_password)
            {
                return std::unexpected(std::move(decoded_password.error()));
            }
            password.emplace(*decoded_password);
            wipe::wipe_string(*decoded_password);
        }
    }
    const auto port_at = address.rfind(':');
    if (port_at == std::string_view::npos)
    {
        return std::unexpected("proxy address has no port: " + std::string(trim(address)));
    }
    auto port = proxy::parse_proxy_port(address.substr(port_at + 1));
    if (!port)
    {
        return std::unexpected(std::move(port.error()));
    }
    return build(
        scheme,
        address.substr(0, port_at),
        *port,
        credential(username),
        password ? secret_credential(password->view()) : std::nullopt);
}

std::expected<ParsedProxyLine, std::string> without_credentials(
    std::optional<ProxyScheme> scheme,
    std::string_view rest)
{
    const auto fields = fields_of(rest);
    if (fields.size() == 2)
    {
        auto port = proxy::parse_proxy_port(fields[1]);
        if (!port)
        {
            return std::unexpected(std::move(port.error()));
        }
        return build(scheme, fields[0], *port, std::nullopt, std::nullopt);
    }
    if (fields.size() == 4)
    {
        if (auto port = proxy::parse_proxy_port(fields[1]))
        {
            return build(scheme, fields[0], *port, credential(fields[2]), secret_credential(fields[3]));
        }
        if (auto port = proxy::parse_proxy_port(fields[3]))
        {
            return build(scheme, fields[2], *port, credential(fields[0]), secret_credential(fields[1]));
        }
        return std::unexpected(
            std::string("proxy line has no valid port in field 2 or field 4 (expected host:port:user:pass)"));
    }
    return std::unexpected(
        std::string("unrecognized proxy line (expected host:port, host:port:user:pass, or user:pass@host:port)"));
}

} // namespace

std::expected<ParsedProxyLine, std::string> parse_proxy_line(std::string_view line)
{
    auto text = trim(line);
    if (text.empty())
    {
        return std::unexpected(std::string("proxy line is empty"));
    }
    std::optional<ProxyScheme> scheme;
    std::string_view rest = text;
    if (const auto mark = text.find("://"); mark != std::string_view::npos)
    {
        const auto word = trim(text.substr(0, mark));
        scheme = scheme_word(word);
        if (!scheme)
        {
            return std::unexpected("unknown proxy type: " + std::string(word));
        }
        rest = text.substr(mark + 3);
        rest = trim(rest.substr(0, rest.find('/')));
    }
    if (rest.empty())
    {
        return std::unexpected(std::string("proxy line has no address"));
    }
    if (const auto at = rest.rfind('@'); at != std::string_view::npos)
    {
        return with_credentials(scheme, rest, at);
    }
    return without_credentials(scheme, rest);
}

nlohmann::ordered_json to_json(const ParsedProxyLine& parsed)
{
    nlohmann::ordered_json out;
    out["scheme"] = parsed.scheme ? nlohmann::ordered_json(proxy::scheme_text(*parsed.scheme)) : nullptr;
    out["host"] = parsed.host;
    out["port"] = parsed.port;
    out["username"] = parsed.username ? nlohmann::ordered_json(*parsed.username) : nullptr;
    // Written into the answer's own string, which the bridge wipes once sent.
    out["password"] = nullptr;
    if (parsed.password)
    {
        out["password"] = std::string();
        out["password"].get_ref<std::string&>().assign(parsed.password->view());
    }
    return out;
}

} // namespace keldmark_lib::commands::proxy_line
