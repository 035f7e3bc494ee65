/*
 * Keeps one base URL per game host behind a read-write lock and corrects them from the outcome of
 * real requests. A probe run takes a generation number, tries the schemes for a host and hands the
 * result to store_upstream_bases, which decides under the write lock whether it still counts.
 * Readers take a snapshot of shared immutable texts, so a later store leaves the URL they are
 * building alone. Host names and option flags are settled in the constructor and read without the
 * lock.
 */
#include "rozuz_ovezoz/upstream/hosts.hpp"

#include "common/log.hpp"
#include "runtime/task.hpp"

namespace rozuz_ovezoz::upstream::hosts
{

namespace
{

constexpr std::string_view HOSTS_LOCK = "upstream_hosts";

SharedText text(std::string value)
{
    return std::make_shared<const std::string>(std::move(value));
}

// "127.0.0.1:8080" -> "127.0.0.1"; "[::1]:80" -> "::1".
std::string name_without_port(const std::string& host)
{
    if (host.starts_with('['))
    {
        // For "[::1]:80" the bracket closes at index 4, so substr(1, 3) gives "::1"; without a
        // closing bracket the text comes back whole.
        auto close = host.find(']');
        return close == std::string::npos ? host : host.substr(1, close - 1);
    }
    auto colon = host.find(':');
    return colon == std::string::npos ? host : host.substr(0, colon);
}

bool is_loopback(const std::string& host)
{
    std::string name = name_without_port(host);
    return name == "localhost" || name == "::1" || name.starts_with("127.");
}

std::string scheme_of(const std::string& base)
{
    return base.substr(0, base.find("://"));
}

// Counts a request as in flight for as long as it lives.
class InFlight
{
public:
    explicit InFlight(std::atomic<std::uint64_t>& counter)
        : counter_(counter)
    {
        counter_.fetch_add(1);
    }

    ~InFlight()
    {
        counter_.fetch_sub(1);
    }

    // A copy would subtract twice for one addition.
    InFlight(const InFlight&) = delete;
    InFlight& operator=(const InFlight&) = delete;

private:
    std::atomic<std::uint64_t>& counter_;
};

} // namespace

const SharedText& HostBases::of(HostKind kind) const
{
    switch (kind)
    {
        case HostKind::Main:
            return main;
        case HostKind::Image:
            return image;
        case HostKind::Forum:
            return forum;
        case HostKind::Service:
            return service;
        case HostKind::Wiki:
            return wiki;
    }
    // Reached just for a value outside the enum, which is treated as Main.
    return main;
}

SharedText& HostBases::of(HostKind kind)
{
    return const_cast<SharedText&>(std::as_const(*this).of(kind));
}

// names_ and allow_plain_http_ must be set before the body runs, as the loop reads both through
// plain_http_allowed and host_name.
UpstreamHosts::UpstreamHosts(GameHosts names, HostsOptions options)
    : names_(std::move(names))
    , allow_plain_http_(options.allow_plain_http)
{
    State state;
    for (auto kind : {HostKind::Main, HostKind::Image, HostKind::Forum, HostKind::Service, HostKind::Wiki})
    {
        state.bases.of(kind) = text((plain_http_allowed(kind) ? "http://" : "https://") + host_name(kind));
    }
    if (options.fixed_main_base)
    {
        std::string base = *options.fixed_main_base;
        while (base.ends_with('/'))
        {
            base.pop_back();
        }
        // A fixed game server keeps the picture, forum and wiki requests on
        // it too, under the prefixes the client serves them at.
        state.bases.image = text(base + "/__img");
        state.bases.forum = text(base + "/__forum");
        state.bases.wiki = text(base + "/__wiki");
        // Main comes last because it moves base away, and the three prefixed bases are built from
        // it.
        state.bases.main = text(std::move(base));
        // This turns off the lazy probes too. The service host is not put under the fixed base and
        // keeps its starting one unless the options fix it below.
        probes_enabled_ = false;
    }
    if (options.fixed_service_base)
    {
        std::string base = *options.fixed_service_base;
        while (base.ends_with('/'))
        {
            base.pop_back();
        }
        state.bases.service = text(std::move(base));
        service_fixed_ = true;
    }
    *locks::write_named(state_, HOSTS_LOCK) = std::move(state);
}

HostBases UpstreamHosts::bases() const
{
    return locks::read_named(state_, HOSTS_LOCK)->bases;
}

std::string UpstreamHosts::host_name(HostKind kind) const
{
    switch (kind)
    {
        case HostKind::Main:
            return names_.main;
        case HostKind::Image:
            return names_.image;
        case HostKind::Forum:
            return names_.forum;
        case HostKind::Service:
            return names_.service;
        case HostKind::Wiki:
            return names_.wiki;
    }
    return names_.main;
}

bool UpstreamHosts::plain_http_allowed(HostKind kind) const
{
    return allow_plain_http_ || is_loopback(host_name(kind));
}

std::uint64_t UpstreamHosts::accepted_generation() const
{
    return locks::read_named(state_, HOSTS_LOCK)->accepted;
}

bool UpstreamHosts::lazily_probed(HostKind kind) const
{
    if (!probes_enabled_)
    {
        return false;
    }
    return (kind == HostKind::Service && !service_fixed_) || kind == HostKind::Wiki;
}

std::uint64_t UpstreamHosts::current_generation() const
{
    return counter_.load();
}

HostGate& UpstreamHosts::gate(HostKind kind)
{
    return kind == HostKind::Wiki ? wiki_gate_ : service_gate_;
}

std::uint64_t UpstreamHosts::next_generation()
{
    // fetch_add gives the old value, so the first run is number 1 and 0 means that no run has
    // begun.
    return counter_.fetch_add(1) + 1;
}

void UpstreamHosts::store_upstream_bases(
    std::string_view label,
    std::uint64_t generation,
    HostKind kind,
    const std::optional<std::string>& new_base)
{
    auto state = locks::write_named(state_, HOSTS_LOCK);
    // Equal numbers pass, since several hosts store under one run. The accepted number is shared
    // by all kinds: once run 2 has stored for the main host, a late image result of run 1 is
    // dropped.
    if (generation < state->accepted)
    {
        common::log::info(LOG_TARGET, "upstream ({}): dropping a stale probe result", label);
        return;
    }
    // Raised before the check for a base, so a failed probe of a newer run also shuts out older
    // results.
    state->accepted = generation;
    if (!new_base)
    {
        return;
    }
    SharedText& stored = state->bases.of(kind);
    if (*stored == *new_base)
    {
        return;
    }
    // Covers the case where https was briefly unreachable and http answered; the accepted number
    // has moved on all the same.
    if (scheme_of(*stored) == "https" && scheme_of(*new_base) == "http")
    {
        common::log::info(LOG_TARGET, "upstream ({}): keeping {}; a base never moves back to http", label, *stored);
        return;
    }
    common::log::info(LOG_TARGET, "upstream ({}): {} -> {}", label, *stored, *new_base);
    stored = text(*new_base);
}

std::string upstream_main_base(const UpstreamHosts& hosts)
{
    return *hosts.bases().main;
}

// One slash is dropped, so "/main.php" and "main.php" give the same URL, and an empty path gives
// the base with a closing slash.
std::string upstream_url(const UpstreamHosts& hosts, std::string_view path)
{
    if (path.starts_with('/'))
    {
        path.remove_prefix(1);
    }
    return upstream_main_base(hosts) + "/" + std::string(path);
}

// Any HTTP status counts as an answer, 404 and 500 included; none means that the send itself
// failed.
std::optional<ProbeAnswer> probe_request(
    std::string_view label,
    const std::string& url,
    const http::Client& client,
    const ProbeAccounting& accounting)
{
    InFlight in_flight(accounting.in_flight);
    proxy_state::request_window::note_upstream_request(accounting.request_storm, "upstream probe");
    http::Request request;
    request.url = url;
    request.timeout = PROBE_TIMEOUT;
    auto response = client.send(std::move(request));
    if (!response)
    {
        common::log::warn(
            LOG_TARGET,
            "upstream probe ({}): {} unreachable: {}",
            label,
            url,
            http::describe_http_error(response.error()));
        return std::nullopt;
    }
    ProbeAnswer answer{.final_url = response->head().final_url, .status = response->status()};
    // The body only keeps the connection usable; a failure to read it changes nothing.
    (void)response->read_body();
    return answer;
}

std::optional<SchemeResult> probe_upstream_scheme(
    std::string_view label,
    const std::string& host,
    const http::Client& client,
    const ProbeAccounting& accounting,
    bool allow_plain_http)
{
    std::vector<std::string> schemes = {"https"};
    if (allow_plain_http)
    {
        schemes.emplace_back("http");
    }
    // Moves on to http just when https gives no answer at all; an error status ends the search.
    for (const auto& scheme : schemes)
    {
        std::string base = scheme + "://" + host;
        auto answer = probe_request(label, base + "/", client, accounting);
        if (!answer)
        {
            continue;
        }
        std::string chosen = scheme;
        auto reached = http::parse_url(answer->final_url);
        if (reached && reached->host == name_without_port(host) &&
            (reached->scheme == "https" || reached->scheme == "http"))
        {
            // An https host that points back to http stays https.
            if (!(scheme == "https" && reached->scheme == "http"))
            {
                chosen = reached->scheme;
            }
        }
        if (chosen != scheme)
        {
            common::log::warn(LOG_TARGET, "upstream probe ({}): {} redirects to {}", label, base, chosen);
        }
        return SchemeResult{.base = chosen + "://" + host, .status = answer->status};
    }
    common::log::warn(
        LOG_TARGET,
        "upstream probe ({}): {} answered on no scheme; keeping the current origin",
        label,
        host);
    return std::nullopt;
}

std::optional<int> probe_and_store_host(
    UpstreamHosts& hosts,
    std::string_view label,
    std::uint64_t generation,
    const http::Client& client,
    const ProbeAccounting& accounting,
    HostKind kind)
{
    auto result =
        probe_upstream_scheme(label, hosts.host_name(kind), client, accounting, hosts.plain_http_allowed(kind));
    // A failure is passed on too, as an empty base, so that its generation is recorded. The status
    // returned below tells that the host answered, not that the base changed.
    hosts.store_upstream_bases(label, generation, kind, result ? std::optional(result->base) : std::nullopt);
    if (!result)
    {
        return std::nullopt;
    }
    return result->status;
}

std::optional<int> probe_main_host(
    UpstreamHosts& hosts,
    std::string_view label,
    std::uint64_t generation,
    const http::Client& client,
    const ProbeAccounting& accounting)
{
    return probe_and_store_host(hosts, label, generation, client, accounting, HostKind::Main);
}

void probe_media_hosts(
    UpstreamHosts& hosts,
    std::string_view label,
    std::uint64_t generation,
    const http::Client& client,
    const ProbeAccounting& accounting)
{
    auto image = rt::spawn("probe-image", [&] {
        probe_and_store_host(hosts, label, generation, client, accounting, HostKind::Image);
    });
    probe_and_store_host(hosts, label, generation, client, accounting, HostKind::Forum);
    // The image task borrows this call's references, so the join must come before the return.
    image.join();
}

} // namespace rozuz_ovezoz::upstream::hosts
