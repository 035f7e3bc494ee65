#pragma once

// The session's one game cookie jar, its face towards the HTTP client, and its
// file "cookies.json". The jar is created once with the session record and
// lives as long as the process; every upstream client shares it. Cookie values
// never reach a log line.
//
// Thread: any. The jar's lock is held only for the in-memory work; file I/O
// never happens under it.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <istream>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/atomic_file.hpp"
#include "rozuz_ovezoz/http/http.hpp"
#include "rozuz_ovezoz/locks/locks.hpp"
#include "rozuz_ovezoz/proxy_state/cookies.hpp"

namespace rozuz_ovezoz::proxy_state::cookie_jar
{

inline constexpr std::string_view LOG_TARGET = "rozuz_ovezoz::proxy_state";

class SessionCookieJar
{
public:
    // Unix seconds now; tests pass their own.
    using Clock = std::function<std::int64_t()>;

    explicit SessionCookieJar(Clock clock = cookies::unix_now);
    SessionCookieJar(const SessionCookieJar&) = delete;
    SessionCookieJar& operator=(const SessionCookieJar&) = delete;

    // Stores the valid cookies of one answer from `url`; the rest are dropped.
    void accept(const http::UrlParts& url, std::span<const std::string> values);
    [[nodiscard]] std::optional<std::string> header_for(const http::UrlParts& url);
    // A copy of every stored cookie, in jar order.
    [[nodiscard]] std::vector<cookies::StoredCookie> snapshot();
    // The value of the first stored cookie of that name in jar order, copying
    // no other: the character's key is read this way at every record write.
    [[nodiscard]] std::optional<std::string> first_value(std::string_view name);
    // Takes the contents of a loaded file in place of the current ones;
    // "store mutex poisoned" when a holder failed under its lock.
    [[nodiscard]] std::expected<void, std::string> replace(cookies::CookieStore store);
    // Empties the jar; "store mutex poisoned" when a holder failed under its lock.
    [[nodiscard]] std::expected<void, std::string> clear();

    [[nodiscard]] std::int64_t now() const
    {
        return clock_();
    }

private:
    locks::Mutex<cookies::CookieStore> store_;
    Clock clock_;
};

using SharedCookieJar = std::shared_ptr<SessionCookieJar>;

// The jar as the HTTP client's cookie store.
class UpstreamCookieProvider final : public http::CookieProvider
{
public:
    explicit UpstreamCookieProvider(SharedCookieJar jar);

    void accept_set_cookies(const std::string& url, std::span<const std::string> values) override;
    [[nodiscard]] std::optional<std::string> cookie_header_for(const std::string& url) override;

    [[nodiscard]] const SharedCookieJar& jar() const
    {
        return jar_;
    }

private:
    SharedCookieJar jar_;
};

// "upstream Set-Cookie on {url}: {name (lifetime), ...}" names only: values
// never appear.
[[nodiscard]] std::string describe_set_cookies(std::span<const std::string> values);

// The file's bytes: a pretty-printed JSON array and one newline.
[[nodiscard]] std::string serialize_cookies(const std::vector<cookies::StoredCookie>& cookies);
// The most of a "cookies.json" read: a jar of a few dozen cookies is a few
// kilobytes, and a game cookie is at most 4 KB.
inline constexpr std::size_t MAX_COOKIE_FILE_BYTES = std::size_t{8} << 20;

// Reads a "cookies.json"; cookies whose expiry is at or before `now` are
// dropped. A file longer than MAX_COOKIE_FILE_BYTES or nested past the JSON
// depth limit is refused.
[[nodiscard]] std::expected<cookies::CookieStore, std::string> load_cookie_file(
    std::istream& in,
    std::int64_t now = cookies::unix_now());

// Writes the jar to `path` atomically and logs "saved cookies to {}".
[[nodiscard]] std::expected<void, common::atomic_file::FileWriteError> save_cookie_file(
    SessionCookieJar& jar,
    const std::filesystem::path& path);

[[nodiscard]] std::expected<void, std::string> clear_cookie_jar(SessionCookieJar& jar);

// The value of the first "VazidOdez" cookie in that character's saved file.
[[nodiscard]] std::optional<std::string> read_character_puid(
    const std::filesystem::path& sessions_root,
    std::string_view character_id);

// Deletes a process-wide file of earlier versions.
void remove_legacy_global_cache(const std::filesystem::path& path);

} // namespace rozuz_ovezoz::proxy_state::cookie_jar
