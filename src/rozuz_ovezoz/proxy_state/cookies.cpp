#include "rozuz_ovezoz/proxy_state/cookies.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <limits>

#include <arpa/inet.h>
#include <fmt/format.h>

namespace rozuz_ovezoz::proxy_state::cookies
{

namespace
{

using namespace std::chrono;
using http::iequals;
using http::is_ip_literal;

// 0000-01-01T00:00:00Z and 9999-12-31T23:59:59Z: four-digit years only.
constexpr std::int64_t EARLIEST = -62167219200;
constexpr std::int64_t LATEST = 253402300799;

constexpr std::array<std::string_view, 12> MONTHS =
    {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr std::array<std::string_view, 7> WEEKDAYS = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

std::string_view trim(std::string_view text)
{
    constexpr std::string_view blanks = " \t\r\n";
    auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos)
    {
        return {};
    }
    auto last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

std::string lower(std::string_view text)
{
    std::string out(text);
    std::ranges::transform(out, out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

std::int64_t clamp_time(std::int64_t seconds)
{
    return std::clamp(seconds, EARLIEST, LATEST);
}

std::int64_t saturating_add(std::int64_t a, std::int64_t b)
{
    if (b > 0 && a > std::numeric_limits<std::int64_t>::max() - b)
    {
        return std::numeric_limits<std::int64_t>::max();
    }
    return a + b;
}

struct Civil
{
    int year;
    unsigned month;
    unsigned day;
    int hour;
    int minute;
    int second;
    unsigned weekday;
};

Civil to_civil(std::int64_t seconds)
{
    seconds = clamp_time(seconds);
    auto tp = sys_seconds(std::chrono::seconds(seconds));
    auto day_point = floor<days>(tp);
    year_month_day ymd(day_point);
    hh_mm_ss time(tp - day_point);
    return Civil{
        .year = static_cast<int>(ymd.year()),
        .month = static_cast<unsigned>(ymd.month()),
        .day = static_cast<unsigned>(ymd.day()),
        .hour = static_cast<int>(time.hours().count()),
        .minute = static_cast<int>(time.minutes().count()),
        .second = static_cast<int>(time.seconds().count()),
        .weekday = weekday(day_point).c_encoding()};
}

std::optional<std::int64_t> from_civil(int y, unsigned mo, unsigned d, int h, int mi, int s)
{
    year_month_day ymd{year(y), month(mo), day(d)};
    if (!ymd.ok() || h < 0 || h > 23 || mi < 0 || mi > 59 || s < 0 || s > 59)
    {
        return std::nullopt;
    }
    auto tp = sys_days(ymd) + hours(h) + minutes(mi) + std::chrono::seconds(s);
    return static_cast<std::int64_t>(tp.time_since_epoch().count());
}

// A run of 1 to `max` digits at the start of `text`, with the count read.
std::optional<int> leading_digits(std::string_view text, std::size_t min, std::size_t max, std::size_t& used)
{
    std::size_t n = 0;
    while (n < text.size() && std::isdigit(static_cast<unsigned char>(text[n])))
    {
        ++n;
    }
    if (n < min || n > max)
    {
        return std::nullopt;
    }
    int value = 0;
    std::from_chars(text.data(), text.data() + n, value);
    used = n;
    return value;
}

bool is_date_delimiter(unsigned char c)
{
    return c == 0x09 || (c >= 0x20 && c <= 0x2F) || (c >= 0x3B && c <= 0x40) || (c >= 0x5B && c <= 0x60) ||
           (c >= 0x7B && c <= 0x7E);
}

std::string domain_key(const CookieDomain& domain)
{
    return domain.kind == CookieDomain::Kind::HostOnly || domain.kind == CookieDomain::Kind::Suffix ? domain.domain
                                                                                                    : std::string();
}

} // namespace

std::int64_t unix_now()
{
    return duration_cast<std::chrono::seconds>(system_clock::now().time_since_epoch()).count();
}

std::optional<std::int64_t> parse_cookie_date(std::string_view text)
{
    std::optional<std::array<int, 3>> time;
    std::optional<int> day_of_month;
    std::optional<int> month_number;
    std::optional<int> year_number;
    std::size_t i = 0;
    while (i < text.size())
    {
        while (i < text.size() && is_date_delimiter(static_cast<unsigned char>(text[i])))
        {
            ++i;
        }
        std::size_t start = i;
        while (i < text.size() && !is_date_delimiter(static_cast<unsigned char>(text[i])))
        {
            ++i;
        }
        std::string_view token = text.substr(start, i - start);
        if (token.empty())
        {
            continue;
        }
        std::size_t used = 0;
        auto followed_by_non_digit = [&](std::size_t at) {
            return at == token.size() || !std::isdigit(static_cast<unsigned char>(token[at]));
        };
        if (!time)
        {
            std::size_t a = 0;
            std::size_t b = 0;
            std::size_t c = 0;
            auto h = leading_digits(token, 1, 2, a);
            if (h && a < token.size() && token[a] == ':')
            {
                auto m = leading_digits(token.substr(a + 1), 1, 2, b);
                std::size_t at = a + 1 + b;
                if (m && at < token.size() && token[at] == ':')
                {
                    auto s = leading_digits(token.substr(at + 1), 1, 2, c);
                    if (s && followed_by_non_digit(at + 1 + c))
                    {
                        time = std::array<int, 3>{*h, *m, *s};
                        continue;
                    }
                }
            }
        }
        if (!day_of_month)
        {
            if (auto d = leading_digits(token, 1, 2, used); d && followed_by_non_digit(used))
            {
                day_of_month = *d;
                continue;
            }
        }
        if (!month_number && token.size() >= 3)
        {
            auto found =
                std::ranges::find_if(MONTHS, [&](std::string_view m) { return iequals(token.substr(0, 3), m); });
            if (found != MONTHS.end())
            {
                month_number = static_cast<int>(found - MONTHS.begin()) + 1;
                continue;
            }
        }
        if (!year_number)
        {
            if (auto y = leading_digits(token, 2, 4, used); y && followed_by_non_digit(used))
            {
                year_number = *y;
                continue;
            }
        }
    }
    if (!time || !day_of_month || !month_number || !year_number)
    {
        return std::nullopt;
    }
    int y = *year_number;
    if (y >= 70 && y <= 99)
    {
        y += 1900;
    }
    else if (y >= 0 && y <= 69)
    {
        y += 2000;
    }
    auto [h, mi, s] = *time;
    if (*day_of_month < 1 || *day_of_month > 31 || y < 1601 || h > 23 || mi > 59 || s > 59)
    {
        return std::nullopt;
    }
    return from_civil(y, static_cast<unsigned>(*month_number), static_cast<unsigned>(*day_of_month), h, mi, s);
}

std::string format_imf_fixdate(std::int64_t seconds)
{
    Civil c = to_civil(seconds);
    return fmt::format(
        "{}, {:02} {} {:04} {:02}:{:02}:{:02} GMT",
        WEEKDAYS[c.weekday],
        c.day,
        MONTHS[c.month - 1],
        c.year,
        c.hour,
        c.minute,
        c.second);
}

std::string format_utc(std::int64_t seconds)
{
    Civil c = to_civil(seconds);
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", c.year, c.month, c.day, c.hour, c.minute, c.second);
}

std::optional<std::int64_t> parse_utc(std::string_view text)
{
    // YYYY-MM-DDTHH:MM:SS[.fraction](Z|+HH:MM|-HH:MM)
    auto number = [&](std::size_t at, std::size_t width) -> std::optional<int> {
        if (at + width > text.size())
        {
            return std::nullopt;
        }
        int value = 0;
        for (std::size_t k = at; k < at + width; ++k)
        {
            if (!std::isdigit(static_cast<unsigned char>(text[k])))
            {
                return std::nullopt;
            }
            value = value * 10 + (text[k] - '0');
        }
        return value;
    };
    auto at_char = [&](std::size_t at, std::string_view allowed) {
        return at < text.size() && allowed.find(text[at]) != std::string_view::npos;
    };
    auto y = number(0, 4);
    auto mo = number(5, 2);
    auto d = number(8, 2);
    auto h = number(11, 2);
    auto mi = number(14, 2);
    auto s = number(17, 2);
    if (!y || !mo || !d || !h || !mi || !s || !at_char(4, "-") || !at_char(7, "-") || !at_char(10, "Tt") ||
        !at_char(13, ":") || !at_char(16, ":"))
    {
        return std::nullopt;
    }
    std::size_t at = 19;
    if (at_char(at, "."))
    {
        ++at;
        std::size_t digits = 0;
        while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])))
        {
            ++at;
            ++digits;
        }
        if (digits == 0)
        {
            return std::nullopt;
        }
    }
    std::int64_t offset = 0;
    if (at_char(at, "Zz"))
    {
        ++at;
    }
    else if (at_char(at, "+-"))
    {
        auto oh = number(at + 1, 2);
        auto om = number(at + 4, 2);
        if (!oh || !om || !at_char(at + 3, ":") || *oh > 23 || *om > 59)
        {
            return std::nullopt;
        }
        offset = (*oh * 3600 + *om * 60) * (text[at] == '-' ? -1 : 1);
        at += 6;
    }
    else
    {
        return std::nullopt;
    }
    if (at != text.size() || *s > 59)
    {
        return std::nullopt;
    }
    auto local = from_civil(*y, static_cast<unsigned>(*mo), static_cast<unsigned>(*d), *h, *mi, *s);
    if (!local)
    {
        return std::nullopt;
    }
    return *local - offset;
}

std::optional<SetCookie> parse_set_cookie(std::string_view text)
{
    auto semicolon = text.find(';');
    std::string_view pair = text.substr(0, semicolon);
    auto equals = pair.find('=');
    if (equals == std::string_view::npos)
    {
        return std::nullopt;
    }
    SetCookie cookie;
    cookie.name = std::string(trim(pair.substr(0, equals)));
    cookie.value = std::string(trim(pair.substr(equals + 1)));
    if (cookie.name.empty())
    {
        return std::nullopt;
    }
    std::string_view rest = semicolon == std::string_view::npos ? std::string_view() : text.substr(semicolon + 1);
    while (!rest.empty())
    {
        auto next = rest.find(';');
        std::string_view attribute = trim(rest.substr(0, next));
        rest = next == std::string_view::npos ? std::string_view() : rest.substr(next + 1);
        auto eq = attribute.find('=');
        std::string key = lower(trim(attribute.substr(0, eq)));
        std::optional<std::string_view> value;
        if (eq != std::string_view::npos)
        {
            value = trim(attribute.substr(eq + 1));
        }
        if (key == "secure")
        {
            cookie.secure = true;
        }
        else if (key == "httponly")
        {
            cookie.http_only = true;
        }
        else if (key == "partitioned")
        {
            cookie.partitioned = true;
        }
        else if (key == "samesite" && value)
        {
            std::string v = lower(*value);
            if (v == "strict")
            {
                cookie.same_site = SameSite::Strict;
            }
            else if (v == "lax")
            {
                cookie.same_site = SameSite::Lax;
            }
            else if (v == "none")
            {
                cookie.same_site = SameSite::None;
            }
        }
        else if (key == "path" && value)
        {
            cookie.path = std::string(*value);
        }
        else if (key == "domain" && value)
        {
            std::string_view d = *value;
            if (d.starts_with('.'))
            {
                d.remove_prefix(1);
            }
            if (!d.empty())
            {
                cookie.domain = std::string(d);
            }
        }
        else if (key == "max-age" && value)
        {
            std::string_view v = *value;
            bool negative = v.starts_with('-');
            if (negative)
            {
                v.remove_prefix(1);
            }
            if (v.empty() || !std::ranges::all_of(v, [](unsigned char c) { return std::isdigit(c); }))
            {
                continue;
            }
            // A negative age asks for the earliest expiry; a huge one saturates.
            std::int64_t seconds = std::numeric_limits<std::int64_t>::max();
            std::from_chars(v.data(), v.data() + v.size(), seconds);
            cookie.max_age = negative ? 0 : seconds;
        }
        else if (key == "expires" && value)
        {
            if (auto at = parse_cookie_date(*value))
            {
                cookie.expires = *at;
            }
        }
    }
    return cookie;
}

std::string format_set_cookie(const SetCookie& cookie)
{
    std::string out = cookie.name + "=" + cookie.value;
    if (cookie.http_only)
    {
        out += "; HttpOnly";
    }
    if (cookie.same_site)
    {
        out += "; SameSite=";
        out += *cookie.same_site == SameSite::Strict ? "Strict" : *cookie.same_site == SameSite::Lax ? "Lax" : "None";
    }
    if (cookie.partitioned)
    {
        out += "; Partitioned";
    }
    if (cookie.secure || cookie.partitioned || cookie.same_site == SameSite::None)
    {
        out += "; Secure";
    }
    if (cookie.path)
    {
        out += "; Path=" + *cookie.path;
    }
    if (cookie.domain)
    {
        out += "; Domain=" + *cookie.domain;
    }
    if (cookie.max_age)
    {
        out += fmt::format("; Max-Age={}", *cookie.max_age);
    }
    if (cookie.expires)
    {
        out += "; Expires=" + format_imf_fixdate(*cookie.expires);
    }
    return out;
}

std::string lifetime_text(const SetCookie& cookie)
{
    if (cookie.max_age)
    {
        return fmt::format("max-age={}", *cookie.max_age);
    }
    if (cookie.expires)
    {
        return "expires=" + format_imf_fixdate(*cookie.expires);
    }
    return "session";
}

bool domain_match(const std::string& host, const std::string& domain)
{
    if (iequals(host, domain))
    {
        return true;
    }
    return host.size() > domain.size() && host[host.size() - domain.size() - 1] == '.' &&
           iequals(std::string_view(host).substr(host.size() - domain.size()), domain) && !is_ip_literal(host);
}

bool path_match(const std::string& request_path, const std::string& cookie_path)
{
    if (request_path == cookie_path)
    {
        return true;
    }
    if (!request_path.starts_with(cookie_path))
    {
        return false;
    }
    return cookie_path.ends_with('/') || request_path[cookie_path.size()] == '/';
}

std::string default_path(const std::string& request_path)
{
    if (request_path.empty() || request_path.front() != '/')
    {
        return "/";
    }
    auto last = request_path.rfind('/');
    if (last == 0)
    {
        return "/";
    }
    return request_path.substr(0, last);
}

bool cookie_matches(const StoredCookie& cookie, const http::UrlParts& url, std::int64_t now)
{
    if (cookie.expired_at(now))
    {
        return false;
    }
    bool domain_ok = false;
    switch (cookie.domain.kind)
    {
        case CookieDomain::Kind::HostOnly:
            domain_ok = iequals(url.host, cookie.domain.domain);
            break;
        case CookieDomain::Kind::Suffix:
            domain_ok = domain_match(url.host, cookie.domain.domain);
            break;
        default:
            break;
    }
    if (!domain_ok || !path_match(url.path, cookie.path.text))
    {
        return false;
    }
    return !cookie.cookie.secure || url.scheme == "https";
}

void CookieStore::insert(StoredCookie cookie)
{
    std::string domain = domain_key(cookie.domain);
    auto d = std::ranges::find(domains_, domain, &DomainGroup::domain);
    if (d == domains_.end())
    {
        domains_.push_back(DomainGroup{.domain = domain, .paths = {}});
        d = domains_.end() - 1;
    }
    auto p = std::ranges::find(d->paths, cookie.path.text, &PathGroup::path);
    if (p == d->paths.end())
    {
        d->paths.push_back(PathGroup{.path = cookie.path.text, .cookies = {}});
        p = d->paths.end() - 1;
    }
    auto n = std::ranges::find(p->cookies, cookie.cookie.name, &Named::name);
    if (n != p->cookies.end())
    {
        n->cookie = std::move(cookie);
        return;
    }
    std::string name = cookie.cookie.name;
    p->cookies.push_back(Named{.name = std::move(name), .cookie = std::move(cookie)});
}

void CookieStore::remove(const std::string& domain, const std::string& path, const std::string& name)
{
    auto d = std::ranges::find(domains_, domain, &DomainGroup::domain);
    if (d == domains_.end())
    {
        return;
    }
    auto p = std::ranges::find(d->paths, path, &PathGroup::path);
    if (p == d->paths.end())
    {
        return;
    }
    std::erase_if(p->cookies, [&](const Named& n) { return n.name == name; });
    if (p->cookies.empty())
    {
        d->paths.erase(p);
    }
    if (d->paths.empty())
    {
        domains_.erase(d);
    }
}

void CookieStore::for_each(const std::function<void(const StoredCookie&)>& visit) const
{
    for (const auto& d : domains_)
    {
        for (const auto& p : d.paths)
        {
            for (const auto& n : p.cookies)
            {
                visit(n.cookie);
            }
        }
    }
}

std::vector<StoredCookie> CookieStore::all() const
{
    std::vector<StoredCookie> out;
    for_each([&](const StoredCookie& c) { out.push_back(c); });
    return out;
}

bool CookieStore::store_from_response(const SetCookie& cookie, const http::UrlParts& url, std::int64_t now)
{
    StoredCookie stored{.cookie = cookie, .path = {}, .domain = {}, .expires = {}};
    if (cookie.domain)
    {
        std::string domain = lower(*cookie.domain);
        if (!domain_match(url.host, domain))
        {
            return false;
        }
        stored.domain = CookieDomain{.kind = CookieDomain::Kind::Suffix, .domain = domain};
    }
    else
    {
        stored.domain = CookieDomain{.kind = CookieDomain::Kind::HostOnly, .domain = url.host};
    }
    if (cookie.path && cookie.path->starts_with('/'))
    {
        stored.path = CookiePath{.text = *cookie.path, .from_attribute = true};
    }
    else
    {
        stored.path = CookiePath{.text = default_path(url.path), .from_attribute = false};
    }
    if (cookie.http_only && url.scheme != "http" && url.scheme != "https")
    {
        return false;
    }
    if (cookie.max_age)
    {
        stored.expires.at = clamp_time(saturating_add(now, *cookie.max_age));
    }
    else if (cookie.expires)
    {
        stored.expires.at = clamp_time(*cookie.expires);
    }
    if (stored.expired_at(now))
    {
        remove(domain_key(stored.domain), stored.path.text, cookie.name);
        return false;
    }
    insert(std::move(stored));
    return true;
}

std::optional<std::string> CookieStore::header_for(const http::UrlParts& url, std::int64_t now) const
{
    std::string header;
    for_each([&](const StoredCookie& c) {
        if (cookie_matches(c, url, now))
        {
            if (!header.empty())
            {
                header += "; ";
            }
            header += c.cookie.name + "=" + c.cookie.value;
        }
    });
    if (header.empty())
    {
        return std::nullopt;
    }
    return header;
}

} // namespace rozuz_ovezoz::proxy_state::cookies
