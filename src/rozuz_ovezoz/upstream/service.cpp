/*
 * Fetches the game's text files and settles the scheme of a lazily probed host on its first use. A
 * caller asks for the base, which may run a probe behind the host's gate, joins a path to it and
 * fetches. The raw body travels with the decoded text so that a refusing reader can still log an
 * excerpt. Fetches and probes alike are counted through the ServicePorts they are given.
 */
#include "rozuz_ovezoz/upstream/service.hpp"

#include <fmt/format.h>

#include "common/cp1251.hpp"
#include "common/debug_text.hpp"
#include "common/http_date.hpp"
#include "common/log.hpp"
#include "ruzad_ived/page/text.hpp"

namespace rozuz_ovezoz::upstream::service
{

namespace
{

constexpr std::size_t EXCERPT_LIMIT = 600;

// Counts a fetch as one request in flight for as long as it lives.
class InFlight
{
public:
    explicit InFlight(std::atomic<std::uint64_t>* counter)
        : counter_(counter)
    {
        // A null counter is allowed and makes the guard do nothing.
        if (counter_ != nullptr)
        {
            counter_->fetch_add(1);
        }
    }

    ~InFlight()
    {
        if (counter_ != nullptr)
        {
            counter_->fetch_sub(1);
        }
    }

    InFlight(const InFlight&) = delete;
    InFlight& operator=(const InFlight&) = delete;

private:
    std::atomic<std::uint64_t>* counter_;
};

} // namespace

// The pointers into state stay valid while the client callable lives, because it holds a share of
// state; hosts is a bare pointer that the caller must keep alive.
ServicePorts session_service_ports(
    const std::shared_ptr<hosts::UpstreamHosts>& hosts,
    const std::shared_ptr<proxy_state::ProxyState>& state)
{
    return ServicePorts{
        .hosts = hosts.get(),
        .client = [state] { return proxy_state::upstream_client(*state); },
        .in_flight = &state->requests_in_flight,
        .request_storm = &state->request_storm,
    };
}

void ensure_upstream_bases(const ServicePorts& ports, hosts::HostKind kind)
{
    hosts::UpstreamHosts& list = *ports.hosts;
    if (!list.lazily_probed(kind))
    {
        return;
    }
    hosts::HostGate& gate = list.gate(kind);
    const std::lock_guard held(gate.mutex);
    // Read under the gate, so a caller that waited sees a run begun meanwhile. Before any run the
    // number is 0, which an empty answered does not equal, so the first caller still probes.
    const std::uint64_t epoch = list.current_generation();
    if (gate.answered == epoch)
    {
        return;
    }
    const std::shared_ptr<http::Client> client = ports.client();
    if (!client || ports.in_flight == nullptr || ports.request_storm == nullptr)
    {
        return;
    }
    const hosts::ProbeAccounting accounting{*ports.in_flight, *ports.request_storm};
    // The lines of a lazy probe name the host itself.
    if (hosts::probe_and_store_host(list, list.host_name(kind), epoch, *client, accounting, kind))
    {
        // Marked with the number read before the probe: if run 4 began while run 3 was probing,
        // the next caller probes again.
        gate.answered = epoch;
    }
}

std::string service_base(const ServicePorts& ports)
{
    ensure_upstream_bases(ports, hosts::HostKind::Service);
    return *ports.hosts->bases().service;
}

std::string join_base(std::string_view base, std::string_view path)
{
    // All leading slashes go, so "//a/b" is joined as "a/b".
    while (path.starts_with('/'))
    {
        path.remove_prefix(1);
    }
    return fmt::format("{}/{}", base, path);
}

std::string body_excerpt(std::string_view body)
{
    std::size_t start = 0;
    while (start < body.size() && (body[start] == ' ' || body[start] == '\t' || body[start] == '\n' ||
                                   body[start] == '\f' || body[start] == '\r'))
    {
        ++start;
    }
    // The limit counts raw bytes; windows-1251 has one byte per character, so the cut splits none.
    // An all-blank body leaves start at its end and gives an empty text.
    const std::string decoded = common::cp1251::decode_windows_1251(body.substr(start, EXCERPT_LIMIT));
    return std::string(ruzad_ived::page::text::trim_end(decoded));
}

std::optional<std::int64_t> last_modified_ms(std::span<const http::Header> headers)
{
    const auto value = http::find_header(headers, "Last-Modified");
    if (!value)
    {
        return std::nullopt;
    }
    const auto seconds = common::http_date::parse_http_date(*value);
    // Zero passes, as 1970 itself is valid; 60 seconds become 60000.
    if (!seconds || *seconds < 0)
    {
        return std::nullopt;
    }
    return *seconds * 1000;
}

std::expected<FetchedText, std::string> fetch_decoded(
    const ServicePorts& ports,
    const std::string& url,
    std::string_view label,
    std::chrono::seconds timeout)
{
    const InFlight in_flight(ports.in_flight);
    if (ports.request_storm != nullptr)
    {
        // Noted before the client is checked, so an attempt without a client enters the window
        // too.
        proxy_state::request_window::note_upstream_request(*ports.request_storm, label);
    }
    const std::shared_ptr<http::Client> client = ports.client ? ports.client() : nullptr;
    if (!client)
    {
        common::log::warn(FETCH_LOG_TARGET, "{}: GET {}: no game client", label, url);
        return std::unexpected(std::string(NO_CONNECTION));
    }
    http::Request request;
    request.url = url;
    request.timeout = timeout;
    auto response = client->send(std::move(request));
    if (!response)
    {
        common::log::warn(FETCH_LOG_TARGET, "{}: GET {}: {}", label, url, http::describe_http_error(response.error()));
        return std::unexpected(std::string(NO_CONNECTION));
    }
    const int status = response->status();
    if (status < 200 || status > 299)
    {
        common::log::warn(FETCH_LOG_TARGET, "{}: GET {}: HTTP {}", label, url, http::status_text(status));
        return std::unexpected(fmt::format("сервер ответил {}", status));
    }
    std::vector<http::Header> headers = response->head().headers;
    auto body = response->read_body_limited(SERVICE_TEXT_LIMIT);
    if (!body)
    {
        common::log::warn(FETCH_LOG_TARGET, "{}: body of {}: {}", label, url, http::describe_http_error(body.error()));
        // A body past the limit has a reason of its own; other read errors count as a lost
        // connection.
        return std::unexpected(std::string(body.error().kind == http::ErrorKind::TooLarge ? TOO_LARGE : NO_CONNECTION));
    }
    // Decoded first, because the return moves the raw body away.
    std::string text = common::cp1251::decode(*body);
    return FetchedText{.text = std::move(text), .body = std::move(*body), .headers = std::move(headers)};
}

std::string reader_refused(
    std::string_view label,
    const std::string& url,
    std::string_view reason,
    std::string_view body)
{
    common::log::warn(
        FETCH_LOG_TARGET,
        "{}: {}: {} (body={})",
        label,
        url,
        reason,
        common::debug_text::quoted(body_excerpt(body)));
    // The reader's reason goes to the log alone; the caller gets the fixed text for the player.
    return std::string(UNKNOWN_FORMAT);
}

} // namespace rozuz_ovezoz::upstream::service
