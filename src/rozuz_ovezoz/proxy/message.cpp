#include "rozuz_ovezoz/proxy/message.hpp"

#include <algorithm>
#include <utility>

namespace rozuz_ovezoz::proxy::message
{

UriParts split_uri(std::string_view uri)
{
    UriParts parts;
    std::string_view rest = uri;
    const auto scheme_end = rest.find("://");
    if (scheme_end != std::string_view::npos && rest.substr(0, scheme_end).find_first_of("/?#") == std::string_view::npos)
    {
        rest.remove_prefix(scheme_end + 3);
        const auto authority_end = std::min(rest.find_first_of("/?#"), rest.size());
        std::string_view authority = rest.substr(0, authority_end);
        rest.remove_prefix(authority_end);
        if (const auto at = authority.rfind('@'); at != std::string_view::npos)
        {
            authority.remove_prefix(at + 1);
        }
        std::string_view host = authority;
        if (host.starts_with('['))
        {
            host.remove_prefix(1);
            host = host.substr(0, host.find(']'));
        }
        else
        {
            host = host.substr(0, host.find(':'));
        }
        parts.host.emplace(host.begin(), host.end());
    }
    rest = rest.substr(0, rest.find('#'));
    const auto question = rest.find('?');
    const std::string_view path = rest.substr(0, question);
    parts.path.assign(path.begin(), path.end());
    if (question != std::string_view::npos)
    {
        const std::string_view query = rest.substr(question + 1);
        parts.query.emplace(query.begin(), query.end());
    }
    if (parts.path.empty())
    {
        parts.path = "/";
    }
    return parts;
}

std::string request_path(const UriParts& parts)
{
    if (!parts.query)
    {
        return parts.path;
    }
    return parts.path + "?" + *parts.query;
}

void set_header(std::vector<http::Header>& headers, std::string_view name, std::string value)
{
    std::erase_if(headers, [&](const http::Header& header) { return http::iequals(header.name, name); });
    headers.push_back({std::string(name), std::move(value)});
}

Answer text_answer(int status, std::string body)
{
    return Answer{
        .status = status,
        .headers = {{"Content-Type", "text/plain; charset=utf-8"}},
        .body = std::move(body),
        .page = std::nullopt,
    };
}

} // namespace rozuz_ovezoz::proxy::message
