#include "rozuz_ovezoz/proxy_state/cookie_jar.hpp"

#include <array>
#include <fstream>
#include <system_error>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "common/json_limits.hpp"
#include "common/log.hpp"
#include "common/utf8.hpp"
#include "rozuz_ovezoz/proxy_state/session_files.hpp"

namespace rozuz_ovezoz::proxy_state::cookie_jar
{

namespace
{

using cookies::CookieDomain;
using cookies::CookieStore;
using cookies::StoredCookie;

constexpr std::string_view JAR_LOCK = "session_cookie_jar";
constexpr std::string_view PUID_COOKIE = "VazidOdez";

bool printable_ascii(std::string_view text)
{
    for (char c : text)
    {
        auto b = static_cast<unsigned char>(c);
        if (b != '\t' && (b < 0x20 || b > 0x7E))
        {
            return false;
        }
    }
    return true;
}

nlohmann::ordered_json domain_json(const CookieDomain& domain)
{
    switch (domain.kind)
    {
        case CookieDomain::Kind::HostOnly:
            return nlohmann::ordered_json{{"HostOnly", domain.domain}};
        case CookieDomain::Kind::Suffix:
            return nlohmann::ordered_json{{"Suffix", domain.domain}};
        case CookieDomain::Kind::NotPresent:
            return "NotPresent";
        case CookieDomain::Kind::Empty:
            return "Empty";
    }
    return "NotPresent";
}

std::expected<CookieDomain, std::string> read_domain(const nlohmann::json& value)
{
    if (value.is_string())
    {
        if (value == "NotPresent")
        {
            return CookieDomain{.kind = CookieDomain::Kind::NotPresent, .domain = {}};
        }
        if (value == "Empty")
        {
            return CookieDomain{.kind = CookieDomain::Kind::Empty, .domain = {}};
        }
        return std::unexpected("unknown domain kind");
    }
    if (value.is_object() && value.size() == 1 && value.begin().value().is_string())
    {
        const std::string& key = value.begin().key();
        std::string domain = value.begin().value().get<std::string>();
        if (key == "HostOnly")
        {
            return CookieDomain{.kind = CookieDomain::Kind::HostOnly, .domain = std::move(domain)};
        }
        if (key == "Suffix")
        {
            return CookieDomain{.kind = CookieDomain::Kind::Suffix, .domain = std::move(domain)};
        }
    }
    return std::unexpected("unknown domain kind");
}

std::expected<StoredCookie, std::string> read_element(const nlohmann::json& element)
{
    if (!element.is_object())
    {
        return std::unexpected("cookie is not an object");
    }
    for (const char* key : {"raw_cookie", "path", "domain", "expires"})
    {
        if (!element.contains(key))
        {
            return std::unexpected(std::string("missing field `") + key + "`");
        }
    }
    const auto& raw = element["raw_cookie"];
    if (!raw.is_string())
    {
        return std::unexpected("raw_cookie is not a string");
    }
    auto parsed = cookies::parse_set_cookie(raw.get<std::string>());
    if (!parsed)
    {
        return std::unexpected("raw_cookie does not parse as a cookie");
    }
    const auto& path = element["path"];
    if (!path.is_array() || path.size() != 2 || !path[0].is_string() || !path[1].is_boolean())
    {
        return std::unexpected("path is not [text, flag]");
    }
    auto domain = read_domain(element["domain"]);
    if (!domain)
    {
        return std::unexpected(domain.error());
    }
    cookies::CookieExpiry expiry;
    const auto& expires = element["expires"];
    if (expires.is_object() && expires.size() == 1 && expires.contains("AtUtc") && expires["AtUtc"].is_string())
    {
        auto at = cookies::parse_utc(expires["AtUtc"].get<std::string>());
        if (!at)
        {
            return std::unexpected("AtUtc is not a date-time");
        }
        expiry.at = *at;
    }
    else if (expires != "SessionEnd")
    {
        return std::unexpected("unknown expiry kind");
    }
    return StoredCookie{
        .cookie = std::move(*parsed),
        .path = {.text = path[0].get<std::string>(), .from_attribute = path[1].get<bool>()},
        .domain = std::move(*domain),
        .expires = expiry};
}

} // namespace

SessionCookieJar::SessionCookieJar(Clock clock)
    : clock_(std::move(clock))
{}

void SessionCookieJar::accept(const http::UrlParts& url, std::span<const std::string> values)
{
    std::int64_t now = clock_();
    auto store = locks::lock_named(store_, JAR_LOCK);
    for (const auto& value : values)
    {
        if (!common::utf8::is_valid(value))
        {
            continue;
        }
        if (auto cookie = cookies::parse_set_cookie(value))
        {
            store->store_from_response(*cookie, url, now);
        }
    }
}

std::optional<std::string> SessionCookieJar::header_for(const http::UrlParts& url)
{
    std::int64_t now = clock_();
    auto store = locks::lock_named(store_, JAR_LOCK);
    return store->header_for(url, now);
}

std::vector<StoredCookie> SessionCookieJar::snapshot()
{
    auto store = locks::lock_named(store_, JAR_LOCK);
    return store->all();
}

std::optional<std::string> SessionCookieJar::first_value(std::string_view name)
{
    auto store = locks::lock_named(store_, JAR_LOCK);
    std::optional<std::string> out;
    store->for_each([&](const StoredCookie& stored) {
        if (!out && stored.cookie.name == name)
        {
            out = stored.cookie.value;
        }
    });
    return out;
}

std::expected<void, std::string> SessionCookieJar::replace(CookieStore contents)
{
    auto store = locks::lock_named(store_, JAR_LOCK);
    if (store_.is_poisoned())
    {
        return std::unexpected("store mutex poisoned");
    }
    *store = std::move(contents);
    return {};
}

std::expected<void, std::string> SessionCookieJar::clear()
{
    auto store = locks::lock_named(store_, JAR_LOCK);
    if (store_.is_poisoned())
    {
        return std::unexpected("store mutex poisoned");
    }
    store->clear();
    return {};
}

UpstreamCookieProvider::UpstreamCookieProvider(SharedCookieJar jar)
    : jar_(std::move(jar))
{}

void UpstreamCookieProvider::accept_set_cookies(const std::string& url, std::span<const std::string> values)
{
    if (!values.empty() && common::log::enabled(common::log::Level::Debug, LOG_TARGET))
    {
        common::log::debug(
            LOG_TARGET,
            "upstream Set-Cookie on {}: {}",
            http::redact_url(url),
            describe_set_cookies(values));
    }
    auto parts = http::parse_url(url);
    if (!parts)
    {
        return;
    }
    jar_->accept(*parts, values);
}

std::optional<std::string> UpstreamCookieProvider::cookie_header_for(const std::string& url)
{
    auto parts = http::parse_url(url);
    if (!parts)
    {
        return std::nullopt;
    }
    return jar_->header_for(*parts);
}

std::string describe_set_cookies(std::span<const std::string> values)
{
    std::string out;
    for (const auto& value : values)
    {
        if (!printable_ascii(value))
        {
            continue;
        }
        if (!out.empty())
        {
            out += ", ";
        }
        if (auto cookie = cookies::parse_set_cookie(value))
        {
            out += cookie->name + " (" + cookies::lifetime_text(*cookie) + ")";
        }
        else
        {
            out += "<unparsed>";
        }
    }
    return out;
}

std::string serialize_cookies(const std::vector<StoredCookie>& list)
{
    auto out = nlohmann::ordered_json::array();
    for (const auto& c : list)
    {
        nlohmann::ordered_json element;
        element["raw_cookie"] = cookies::format_set_cookie(c.cookie);
        element["path"] = nlohmann::ordered_json::array({c.path.text, c.path.from_attribute});
        element["domain"] = domain_json(c.domain);
        if (c.expires.at)
        {
            element["expires"] = nlohmann::ordered_json{{"AtUtc", cookies::format_utc(*c.expires.at)}};
        }
        else
        {
            element["expires"] = "SessionEnd";
        }
        out.push_back(std::move(element));
    }
    // Invalid UTF-8 cannot reach here: the jar stores only valid UTF-8 values.
    return out.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

std::expected<CookieStore, std::string> load_cookie_file(std::istream& in, std::int64_t now)
{
    std::string text;
    std::array<char, 8192> buffer{};
    while (in.read(buffer.data(), buffer.size()) || in.gcount() > 0)
    {
        text.append(buffer.data(), static_cast<std::size_t>(in.gcount()));
        if (text.size() > MAX_COOKIE_FILE_BYTES)
        {
            return std::unexpected(fmt::format("cookie file is longer than {} bytes", MAX_COOKIE_FILE_BYTES));
        }
    }
    if (in.bad())
    {
        return std::unexpected("cookie file could not be read");
    }
    if (!common::utf8::is_valid(text))
    {
        return std::unexpected("cookie file is not valid UTF-8");
    }
    if (auto checked = common::json_limits::check_json_text(text, MAX_COOKIE_FILE_BYTES); !checked)
    {
        return std::unexpected("cookie file: " + checked.error());
    }
    nlohmann::json document;
    try
    {
        document = nlohmann::json::parse(text);
    }
    catch (const nlohmann::json::parse_error& e)
    {
        // The parser's own message quotes what it read, which may be a cookie value.
        return std::unexpected(fmt::format("cookie file is not JSON (at byte {})", e.byte));
    }
    catch (const nlohmann::json::exception&)
    {
        return std::unexpected("cookie file is not JSON");
    }
    if (!document.is_array())
    {
        return std::unexpected("cookie file is not a JSON array");
    }
    CookieStore store;
    std::size_t index = 0;
    for (const auto& element : document)
    {
        auto cookie = read_element(element);
        if (!cookie)
        {
            return std::unexpected("cookie " + std::to_string(index) + ": " + cookie.error());
        }
        if (!cookie->expired_at(now))
        {
            store.insert(std::move(*cookie));
        }
        ++index;
    }
    return store;
}

std::expected<void, common::atomic_file::FileWriteError> save_cookie_file(
    SessionCookieJar& jar,
    const std::filesystem::path& path)
{
    // Copy under the lock, write without it.
    std::string bytes = serialize_cookies(jar.snapshot());
    auto written = common::atomic_file::write_file_atomic(path, bytes);
    if (!written)
    {
        return std::unexpected(written.error());
    }
    common::log::info(LOG_TARGET, "saved cookies to {}", path.string());
    return {};
}

std::expected<void, std::string> clear_cookie_jar(SessionCookieJar& jar)
{
    return jar.clear();
}

std::optional<std::string> read_character_puid(
    const std::filesystem::path& sessions_root,
    std::string_view character_id)
{
    auto path = session_files::character_file(sessions_root, character_id, session_files::COOKIES_FILE);
    if (!path)
    {
        return std::nullopt;
    }
    std::ifstream in(*path, std::ios::binary);
    if (!in)
    {
        return std::nullopt;
    }
    auto store = load_cookie_file(in);
    if (!store)
    {
        return std::nullopt;
    }
    std::optional<std::string> value;
    store->for_each([&](const StoredCookie& c) {
        if (!value && c.cookie.name == PUID_COOKIE)
        {
            value = c.cookie.value;
        }
    });
    return value;
}

void remove_legacy_global_cache(const std::filesystem::path& path)
{
    std::error_code error;
    if (std::filesystem::remove(path, error))
    {
        common::log::info(LOG_TARGET, "removed legacy global cache file {}", path.string());
        return;
    }
    if (error && error != std::errc::no_such_file_or_directory)
    {
        common::log::warn(LOG_TARGET, "remove_legacy: {} failed: {}", path.string(), error.message());
    }
}

} // namespace rozuz_ovezoz::proxy_state::cookie_jar
