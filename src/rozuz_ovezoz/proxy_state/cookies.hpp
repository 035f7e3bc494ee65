#pragma once

// Game cookies: the Set-Cookie reader and writer, the stored form of a cookie
// (its domain, path and expiry as the storage model of RFC 6265 settles them)
// and the ordered store that the session jar keeps them in. Pure: no locks, no
// I/O; times are Unix seconds, UTC.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rozuz_ovezoz/http/http.hpp"

namespace rozuz_ovezoz::proxy_state::cookies
{

enum class SameSite
{
    Strict,
    Lax,
    None,
};

// A Set-Cookie value as parsed: the name, the value and the attributes given.
struct SetCookie
{
    std::string name;
    std::string value;
    bool http_only = false;
    std::optional<SameSite> same_site;
    bool partitioned = false;
    bool secure = false;
    std::optional<std::string> path;
    std::optional<std::string> domain;   // without a leading dot
    std::optional<std::int64_t> max_age; // whole seconds, never below 0
    std::optional<std::int64_t> expires; // Unix seconds

    bool operator==(const SetCookie&) const = default;
};

[[nodiscard]] std::optional<SetCookie> parse_set_cookie(std::string_view text);
// The Set-Cookie form written to the cookie file ("raw_cookie").
[[nodiscard]] std::string format_set_cookie(const SetCookie& cookie);

// The lifetime named in debug lines: "max-age=N", "expires=<date>" or "session".
[[nodiscard]] std::string lifetime_text(const SetCookie& cookie);

struct CookiePath
{
    std::string text;
    bool from_attribute = false;

    bool operator==(const CookiePath&) const = default;
};

struct CookieDomain
{
    enum class Kind
    {
        HostOnly,
        Suffix,
        NotPresent,
        Empty,
    };
    Kind kind = Kind::NotPresent;
    std::string domain; // for HostOnly and Suffix

    bool operator==(const CookieDomain&) const = default;
};

// AtUtc when `at` is set, SessionEnd otherwise.
struct CookieExpiry
{
    std::optional<std::int64_t> at;

    bool operator==(const CookieExpiry&) const = default;
};

struct StoredCookie
{
    SetCookie cookie;
    CookiePath path;
    CookieDomain domain;
    CookieExpiry expires;

    bool operator==(const StoredCookie&) const = default;

    [[nodiscard]] bool expired_at(std::int64_t now) const
    {
        return expires.at && *expires.at <= now;
    }
};

// Cookies grouped by domain, then path, then name, each group in the order it
// was first stored. A cookie with the domain, path and name of a stored one
// takes its place.
class CookieStore
{
public:
    void insert(StoredCookie cookie);
    void remove(const std::string& domain, const std::string& path, const std::string& name);

    void clear()
    {
        domains_.clear();
    }

    [[nodiscard]] bool empty() const
    {
        return domains_.empty();
    }

    // Every cookie in store order.
    void for_each(const std::function<void(const StoredCookie&)>& visit) const;
    [[nodiscard]] std::vector<StoredCookie> all() const;

    // Stores a cookie received in an answer from `url` by RFC 6265's storage
    // model; false when it is refused, or only removed an older one.
    bool store_from_response(const SetCookie& cookie, const http::UrlParts& url, std::int64_t now);
    // The Cookie header for a request to `url`, or none.
    [[nodiscard]] std::optional<std::string> header_for(const http::UrlParts& url, std::int64_t now) const;

private:
    struct Named
    {
        std::string name;
        StoredCookie cookie;
    };

    struct PathGroup
    {
        std::string path;
        std::vector<Named> cookies;
    };

    struct DomainGroup
    {
        std::string domain;
        std::vector<PathGroup> paths;
    };

    std::vector<DomainGroup> domains_;
};

[[nodiscard]] bool domain_match(const std::string& host, const std::string& domain);
[[nodiscard]] bool path_match(const std::string& request_path, const std::string& cookie_path);
[[nodiscard]] std::string default_path(const std::string& request_path);
[[nodiscard]] bool cookie_matches(const StoredCookie& cookie, const http::UrlParts& url, std::int64_t now);

// Dates.
[[nodiscard]] std::int64_t unix_now();
// RFC 6265's lenient cookie-date reader.
[[nodiscard]] std::optional<std::int64_t> parse_cookie_date(std::string_view text);
// "Wed, 21 Oct 2015 07:28:00 GMT"
[[nodiscard]] std::string format_imf_fixdate(std::int64_t seconds);
// "2015-10-21T07:28:00Z"
[[nodiscard]] std::string format_utc(std::int64_t seconds);
// RFC 3339 date-time (the form above, a fraction and an offset allowed).
[[nodiscard]] std::optional<std::int64_t> parse_utc(std::string_view text);

} // namespace rozuz_ovezoz::proxy_state::cookies
