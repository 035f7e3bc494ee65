#pragma once

// The game's plain text files (ratings, clan lists, city hall feeds, the
// modules/api replies): one GET with a time-out, the status check, the
// windows-1251 decoding and the caller's reader, with the three reasons a
// player sees. And the lazy probe of the service and wiki hosts: at most one
// answered probe per probe run, behind the host's gate.
//
// Thread: the calling task; every call blocks for its requests.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "rozuz_ovezoz/http/http.hpp"
#include "rozuz_ovezoz/locks/locks.hpp"
#include "rozuz_ovezoz/proxy_state/proxy_state.hpp"
#include "rozuz_ovezoz/proxy_state/request_window.hpp"
#include "rozuz_ovezoz/upstream/hosts.hpp"

namespace rozuz_ovezoz::upstream::service
{

inline constexpr std::string_view FETCH_LOG_TARGET = "rozuz_ovezoz::util";
inline constexpr std::string_view NO_CONNECTION = "нет связи с сервером";
inline constexpr std::string_view UNKNOWN_FORMAT = "неизвестный формат ответа";
inline constexpr std::string_view TOO_LARGE = "ответ сервера слишком большой";
// The most of a file read; the largest game text file is far below it.
inline constexpr std::size_t SERVICE_TEXT_LIMIT = std::size_t{8} << 20;

// What the fetches and probes take of the session record.
struct ServicePorts
{
    hosts::UpstreamHosts* hosts = nullptr;
    // The session's current game client.
    std::function<std::shared_ptr<http::Client>()> client;
    std::atomic<std::uint64_t>* in_flight = nullptr;
    locks::Mutex<proxy_state::request_window::RequestWindow>* request_storm = nullptr;
};

// Over the session record `state` (shared, kept alive by the ports).
[[nodiscard]] ServicePorts session_service_ports(
    const std::shared_ptr<hosts::UpstreamHosts>& hosts,
    const std::shared_ptr<proxy_state::ProxyState>& state);

// Probes a lazily probed host (service, wiki) unless it already answered in
// the current probe run; concurrent callers wait at the host's gate and share
// one answered probe. Never fails: a failed probe leaves the base and the gate
// as they were, so the next call probes again.
void ensure_upstream_bases(const ServicePorts& ports, hosts::HostKind kind);

// The service host's base, probed first when needed; no trailing "/".
[[nodiscard]] std::string service_base(const ServicePorts& ports);

// "<base>/<path>", the path without a leading "/".
[[nodiscard]] std::string join_base(std::string_view base, std::string_view path);

// At most 600 bytes after the leading blanks, decoded, trailing white space
// trimmed: for log lines.
[[nodiscard]] std::string body_excerpt(std::string_view body);

// The Last-Modified time in Unix milliseconds; none when absent, not an
// HTTP date, or before 1970.
[[nodiscard]] std::optional<std::int64_t> last_modified_ms(std::span<const http::Header> headers);

struct FetchedText
{
    std::string text; // decoded
    std::string body; // raw bytes, for the log's excerpt
    std::vector<http::Header> headers;
};

// The GET and its decoding, without the reader: the Russian reason on failure,
// already logged.
[[nodiscard]] std::expected<FetchedText, std::string> fetch_decoded(
    const ServicePorts& ports,
    const std::string& url,
    std::string_view label,
    std::chrono::seconds timeout);

// Logs a reader's refusal; answers UNKNOWN_FORMAT.
[[nodiscard]] std::string reader_refused(
    std::string_view label,
    const std::string& url,
    std::string_view reason,
    std::string_view body);

template <class T>
struct ServiceText
{
    T value;
    std::vector<http::Header> headers;
};

// The reader takes the decoded text and gives its value or an English reason.
template <class T>
using ServiceReader = std::function<std::expected<T, std::string>(std::string_view text)>;

// One request, no retry. Failures: NO_CONNECTION, "сервер ответил <code>",
// TOO_LARGE (a body past SERVICE_TEXT_LIMIT), UNKNOWN_FORMAT, each logged first.
template <class T>
[[nodiscard]] std::expected<ServiceText<T>, std::string> fetch_service_text(
    const ServicePorts& ports,
    const std::string& url,
    std::string_view label,
    std::chrono::seconds timeout,
    const ServiceReader<T>& reader)
{
    auto fetched = fetch_decoded(ports, url, label, timeout);
    if (!fetched)
    {
        return std::unexpected(std::move(fetched.error()));
    }
    auto value = reader(fetched->text);
    if (!value)
    {
        return std::unexpected(reader_refused(label, url, value.error(), fetched->body));
    }
    return ServiceText<T>{std::move(*value), std::move(fetched->headers)};
}

} // namespace rozuz_ovezoz::upstream::service
