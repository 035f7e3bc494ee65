#pragma once

// The base URLs of the game's five hosts, and the probes that settle, host by
// host, whether it is reached over https or http. Every game URL is built from
// these bases; a route never changes them. A probe result that arrives after a
// newer probe run has stored one is dropped.
//
// Bases start as https; a host is reached over plain http only where a setting
// allows it or the host is on loopback, and a stored https base never moves
// back to http.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "rozuz_ovezoz/http/http.hpp"
#include "rozuz_ovezoz/locks/locks.hpp"
#include "rozuz_ovezoz/proxy_state/request_window.hpp"
#include "rozuz_ovezoz/upstream/upstream.hpp"

namespace rozuz_ovezoz::upstream::hosts
{

inline constexpr std::chrono::seconds PROBE_TIMEOUT{6};

enum class HostKind
{
    Main,
    Image,
    Forum,
    Service,
    Wiki,
};

using SharedText = std::shared_ptr<const std::string>;

struct HostBases
{
    SharedText main;
    SharedText image;
    SharedText forum;
    SharedText service;
    SharedText wiki;

    [[nodiscard]] const SharedText& of(HostKind kind) const;
    [[nodiscard]] SharedText& of(HostKind kind);
};

struct HostsOptions
{
    // A fixed main base: it replaces the main base (trailing "/" removed) and no probe runs.
    std::optional<std::string> fixed_main_base;
    // Lets non-loopback hosts be reached over plain http.
    bool allow_plain_http = false;
    // A fixed service base ("/" removed): the service host is never probed.
    std::optional<std::string> fixed_service_base;
};

// The lazily probed hosts' gate: held across one probe and its store, so
// concurrent first callers probe once; it keeps the probe run in which the
// host last answered.
struct HostGate
{
    std::mutex mutex;
    std::optional<std::uint64_t> answered;
};

// One per engine, shared by every task; any thread.
class UpstreamHosts
{
public:
    UpstreamHosts(GameHosts names, HostsOptions options = {});
    UpstreamHosts(const UpstreamHosts&) = delete;
    UpstreamHosts& operator=(const UpstreamHosts&) = delete;

    // A copy of the five bases, taken under the read lock.
    [[nodiscard]] HostBases bases() const;
    [[nodiscard]] std::string host_name(HostKind kind) const;
    [[nodiscard]] bool plain_http_allowed(HostKind kind) const;

    [[nodiscard]] bool probes_enabled() const
    {
        return probes_enabled_;
    }

    // Whether `kind` is probed on first use in a probe run (service, wiki).
    [[nodiscard]] bool lazily_probed(HostKind kind) const;

    [[nodiscard]] std::uint64_t accepted_generation() const;
    // The number of the newest probe run.
    [[nodiscard]] std::uint64_t current_generation() const;
    // The number of a new probe run.
    [[nodiscard]] std::uint64_t next_generation();

    // The service and wiki hosts' gates; any other kind gets the service's.
    [[nodiscard]] HostGate& gate(HostKind kind);

    // Stores one probe result unless a newer run already stored one.
    void store_upstream_bases(
        std::string_view label,
        std::uint64_t generation,
        HostKind kind,
        const std::optional<std::string>& new_base);

private:
    struct State
    {
        HostBases bases;
        std::uint64_t accepted = 0;
    };

    GameHosts names_;
    bool allow_plain_http_ = false;
    bool probes_enabled_ = true;
    bool service_fixed_ = false;
    locks::RwLock<State> state_;
    HostGate service_gate_;
    HostGate wiki_gate_;
    std::atomic<std::uint64_t> counter_{0};
};

// The main base, no trailing "/".
[[nodiscard]] std::string upstream_main_base(const UpstreamHosts& hosts);
// The main base, "/", and the path without one leading "/".
[[nodiscard]] std::string upstream_url(const UpstreamHosts& hosts, std::string_view path);

// What a probe needs of the session record: the in-flight count and the request window.
struct ProbeAccounting
{
    std::atomic<std::uint64_t>& in_flight;
    locks::Mutex<proxy_state::request_window::RequestWindow>& request_storm;
};

struct ProbeAnswer
{
    std::string final_url;
    int status = 0;
};

// One GET with a 6 s limit, redirects followed by the client.
[[nodiscard]] std::optional<ProbeAnswer> probe_request(
    std::string_view label,
    const std::string& url,
    const http::Client& client,
    const ProbeAccounting& accounting);

struct SchemeResult
{
    std::string base;
    int status = 0;
};

// https first, then http where allowed; the base to use and the deciding status.
[[nodiscard]] std::optional<SchemeResult> probe_upstream_scheme(
    std::string_view label,
    const std::string& host,
    const http::Client& client,
    const ProbeAccounting& accounting,
    bool allow_plain_http);

// Probes one host and stores the result; the deciding status, or none.
std::optional<int> probe_and_store_host(
    UpstreamHosts& hosts,
    std::string_view label,
    std::uint64_t generation,
    const http::Client& client,
    const ProbeAccounting& accounting,
    HostKind kind);

std::optional<int> probe_main_host(
    UpstreamHosts& hosts,
    std::string_view label,
    std::uint64_t generation,
    const http::Client& client,
    const ProbeAccounting& accounting);

// The image and forum hosts at once; returns when both are done.
void probe_media_hosts(
    UpstreamHosts& hosts,
    std::string_view label,
    std::uint64_t generation,
    const http::Client& client,
    const ProbeAccounting& accounting);

} // namespace rozuz_ovezoz::upstream::hosts
