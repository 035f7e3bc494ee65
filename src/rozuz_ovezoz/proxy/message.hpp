#pragma once

// One request on the local scheme and its answer, as the proxy's entries take
// and give them: the web view's requests (mapped by the application from its
// host's form) and the engine's own. Plain values; any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rozuz_ovezoz/http/http.hpp"
#include "ruzad_ived/page/page.hpp"

namespace rozuz_ovezoz::proxy::message
{

struct Request
{
    std::string method = "GET";
    // "vivovir://host/path?query", percent-encoding kept; "/path?query" has no authority.
    std::string uri;
    std::vector<http::Header> headers;
    std::string body;
    // Set on the engine's own requests; they leave the game frame's load state alone.
    bool engine_made = false;
};

struct Answer
{
    int status = 200;
    std::vector<http::Header> headers;
    std::string body;
    // The kind the after-load hook gave the page; never sent to the web view.
    std::optional<ruzad_ived::page::PageKind> page;

    [[nodiscard]] std::optional<std::string> header(std::string_view name) const
    {
        return http::find_header(headers, name);
    }
};

// The parts of a request URI.
struct UriParts
{
    std::optional<std::string> host; // without user-info and port; none without an authority
    std::string path;                // "/" at least
    std::optional<std::string> query;
};

[[nodiscard]] UriParts split_uri(std::string_view uri);

// The path as it goes to the game: %XX escapes of unreserved characters
// (letters, digits, "-", ".", "_", "~", either case) decoded, other escapes
// kept as they are and a "%" that starts none escaped ("%25"), backslashes
// read as slashes (as a browser does), then its dot segments removed (RFC
// 3986 5.2.4) and runs of slashes made one. The result has no "." or ".."
// segment, no backslash and no empty segment left, so no later step changes
// it and it never reads as "//authority".
[[nodiscard]] std::string normalized_path(std::string_view path);

// The uri with its path replaced by `normalized_path` of it; scheme,
// authority and query kept, a fragment dropped.
[[nodiscard]] std::string with_normalized_path(std::string_view uri);

// The path, and "?" and the query when there is one.
[[nodiscard]] std::string request_path(const UriParts& parts);

// Replaces every header of that name (ASCII case ignored) by one.
void set_header(std::vector<http::Header>& headers, std::string_view name, std::string value);

// Status, Content-Type "text/plain; charset=utf-8" and the body.
[[nodiscard]] Answer text_answer(int status, std::string body);

} // namespace rozuz_ovezoz::proxy::message
