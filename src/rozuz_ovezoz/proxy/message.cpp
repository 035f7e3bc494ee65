/*
 * Splits request addresses into host, path and query, and brings paths to one form so that
 * different spellings of a path compare equal. Normalizing runs in a fixed order: unreserved
 * escapes are decoded, backslashes become slashes, dot segments are resolved, runs of slashes are
 * merged, and a leading slash is ensured. Each step can expose work for the next, so the order
 * matters. Small helpers for header lists and plain-text answers complete it; no state is shared.
 */
#include "rozuz_ovezoz/proxy/message.hpp"

#include <algorithm>
#include <utility>

#include "common/percent.hpp"

namespace rozuz_ovezoz::proxy::message
{

namespace
{

// Only these characters mean the same escaped or plain. Escapes of others, such as "%2F" or "%3F",
// must stay, since decoding them would add a separator to the path.
bool is_unreserved(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

std::string decode_unreserved(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] != '%')
        {
            out.push_back(text[i]);
            continue;
        }
        // Both digits must lie inside the text: "%4" at the end counts as a stray "%".
        const int high = i + 2 < text.size() ? common::percent::hex_digit(text[i + 1]) : -1;
        const int low = i + 2 < text.size() ? common::percent::hex_digit(text[i + 2]) : -1;
        if (high < 0 || low < 0)
        {
            // A stray "%" escaped, so that no escape forms of it and a
            // decoded character ("%%32e" would read "%2e").
            out += "%25";
        }
        else if (is_unreserved(static_cast<unsigned char>(high * 16 + low)))
        {
            out.push_back(static_cast<char>(high * 16 + low));
            i += 2;
        }
        else
        {
            // Kept as written, including the case of its hex digits.
            out.append(text.substr(i, 3));
            i += 2;
        }
    }
    return out;
}

// "/a/b" becomes "/a" and "/a" becomes empty. Empty text stays empty, so surplus ".." segments
// cannot climb above the root.
void drop_last_segment(std::string& out)
{
    const auto slash = out.rfind('/');
    out.erase(slash == std::string::npos ? 0 : slash);
}

// Moves segments from `in` to `out`, and every branch shortens `in`, which ends the loop. For
// "/a/../b", "/a" is moved, "/../b" drops it again and leaves "/b".
std::string remove_dot_segments(std::string_view in)
{
    std::string out;
    out.reserve(in.size());
    while (!in.empty())
    {
        if (in.starts_with("../"))
        {
            in.remove_prefix(3);
        }
        else if (in.starts_with("./") || in.starts_with("/./"))
        {
            in.remove_prefix(2);
        }
        else if (in == "/.")
        {
            in = "/";
        }
        else if (in.starts_with("/../"))
        {
            // Three characters, not four: the closing slash stays to open the next segment.
            in.remove_prefix(3);
            drop_last_segment(out);
        }
        else if (in == "/..")
        {
            in = "/";
            drop_last_segment(out);
        }
        else if (in == "." || in == "..")
        {
            in = {};
        }
        else
        {
            // The search starts at 1 so that a leading slash travels with its segment.
            const auto end = std::min(in.find('/', 1), in.size());
            out.append(in.substr(0, end));
            in.remove_prefix(end);
        }
    }
    return out;
}

// Where the path starts: after "scheme://authority", or at the start.
std::size_t path_start(std::string_view uri)
{
    const auto scheme_end = uri.find("://");
    if (scheme_end == std::string_view::npos ||
        uri.substr(0, scheme_end).find_first_of("/?#") != std::string_view::npos)
    {
        return 0;
    }
    return std::min(uri.find_first_of("/?#", scheme_end + 3), uri.size());
}

} // namespace

UriParts split_uri(std::string_view uri)
{
    UriParts parts;
    std::string_view rest = uri;
    const auto scheme_end = rest.find("://");
    if (scheme_end != std::string_view::npos &&
        rest.substr(0, scheme_end).find_first_of("/?#") == std::string_view::npos)
    {
        rest.remove_prefix(scheme_end + 3);
        const auto authority_end = std::min(rest.find_first_of("/?#"), rest.size());
        std::string_view authority = rest.substr(0, authority_end);
        rest.remove_prefix(authority_end);
        // User information and port are left out of the host, and a bracketed IPv6 address loses
        // its brackets: "u@[::1]:80" gives "::1".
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
    // The fragment goes first, so a "?" inside it does not start a query.
    rest = rest.substr(0, rest.find('#'));
    const auto question = rest.find('?');
    const std::string_view path = rest.substr(0, question);
    parts.path.assign(path.begin(), path.end());
    // "/a?" gets an empty query and "/a" none; `request_path` relies on this to restore the "?".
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

namespace
{

// Runs of slashes as one, so that no path starts with "//", which a URL
// reader takes for an authority ("//host/path"). After the dot segments
// went, as a browser resolves them, so no new one forms.
std::string single_slashes(std::string text)
{
    const auto end = std::ranges::unique(text, [](char a, char b) { return a == '/' && b == '/'; });
    text.erase(end.begin(), end.end());
    return text;
}

} // namespace

std::string normalized_path(std::string_view path)
{
    // A browser reads a backslash in an http path as a slash.
    std::string decoded = decode_unreserved(path);
    std::ranges::replace(decoded, '\\', '/');
    // Merging first would change the result: "/a//../b" resolves to "/a/b", but "/a/../b" to "/b".
    std::string normal = single_slashes(remove_dot_segments(decoded));
    if (normal.empty() || normal.front() != '/')
    {
        normal.insert(normal.begin(), '/');
    }
    return normal;
}

std::string with_normalized_path(std::string_view uri)
{
    const UriParts parts = split_uri(uri);
    // Scheme and authority are copied unchanged, with user information and port, which `UriParts`
    // lacks. The query is kept byte for byte and a fragment is dropped.
    std::string out(uri.substr(0, path_start(uri)));
    out += normalized_path(parts.path);
    if (parts.query)
    {
        out += '?';
        out += *parts.query;
    }
    return out;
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
    // Removes every header of that name in any letter case, so exactly one remains, at the end of
    // the list.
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
