/*
 * Turns settings into ready HTTP clients, or into an error text when a step fails. The game client
 * and the proxied client both pass their options through `configure_client_proxy`, which checks
 * and applies the egress proxy; the service client skips that step. Options travel by value from
 * step to step and are moved into the client at the end. Logs and errors name a proxy by its
 * description, while credentials are set in separate fields.
 */
#include "rozuz_ovezoz/proxy_state/client_builder.hpp"

#include "common/guarded_text.hpp"
#include "common/log.hpp"
#include "rozuz_ovezoz/http/socks_dns.hpp"
#include "ruzad_ived/page/text.hpp"

namespace rozuz_ovezoz::proxy_state::client_builder
{

namespace
{

using ruzad_ived::settings::proxy::scheme_text;

std::expected<std::shared_ptr<http::Client>, std::string> build(http::ClientOptions options)
{
    auto client = http::Client::build(std::move(options));
    if (!client)
    {
        return std::unexpected("client build: " + client.error());
    }
    return std::move(*client);
}

} // namespace

// The ids are what `build_upstream_client` matches against. The default route has no pinned
// address, which leaves the main host to ordinary name resolution.
std::vector<UpstreamRoute> route_table(const GameHosts& hosts)
{
    return {
        UpstreamRoute{.id = "default", .label = "По умолчанию (" + hosts.main + ")", .pinned_address = std::nullopt},
        UpstreamRoute{.id = "de", .label = hosts.de_address + " (DE)", .pinned_address = hosts.de_address},
        UpstreamRoute{.id = "kz", .label = hosts.kz_address + " (KZ)", .pinned_address = hosts.kz_address},
    };
}

// Only the host is trimmed: " gate " with port 1080 ends in "gate:1080".
std::string proxy_url(const ProxyConfig& proxy)
{
    return std::string(scheme_text(proxy.scheme)) + "://" + std::string(ruzad_ived::page::text::trim(proxy.host)) +
           ":" + std::to_string(proxy.port);
}

std::string proxy_description(const ProxyConfig& proxy)
{
    return ruzad_ived::settings::proxy::proxy_endpoint_text(proxy);
}

std::expected<http::ClientOptions, std::string> configure_client_proxy(
    http::ClientOptions options,
    const std::optional<ProxyConfig>& proxy,
    const ClientEnvironment& environment)
{
    if (!proxy || !proxy->enabled)
    {
        // The HTTP layer sets "no proxy" explicitly, so the environment's never applies.
        options.proxy.reset();
        return options;
    }
    std::string description = proxy_description(*proxy);
    std::string url = proxy_url(*proxy);
    // Checked before the log line, so a URL that fails is never announced as the outbound proxy;
    // the error pairs the endpoint with the reason.
    if (auto checked = http::check_proxy_url(url); !checked)
    {
        return std::unexpected("proxy build (" + description + "): " + checked.error());
    }
    common::log::info(PROXY_LOG_TARGET, "outbound proxy: {}", description);
    http::ProxyOptions chosen;
    chosen.url = std::move(url);
    // Empty strings count as absent, and a password is considered only beside a non-empty
    // username; a password on its own is dropped.
    if (proxy->username && !proxy->username->empty())
    {
        chosen.username = *proxy->username;
        if (proxy->password && !proxy->password->empty())
        {
            chosen.password = std::make_shared<const common::guarded_text::GuardedText>(*proxy->password);
        }
    }
    switch (proxy->scheme)
    {
        case ProxyScheme::Socks5h:
            chosen.kind = http::ProxyKind::Socks5h;
            break;
        case ProxyScheme::Socks5:
            // Socks5 means host names are resolved on this side, so a resolver goes with it: the
            // environment's if set, else a new one. Socks5h leaves names to the proxy, so the
            // resolver option stays as it came.
            chosen.kind = http::ProxyKind::Socks5;
            options.resolver = environment.socks_resolver ? environment.socks_resolver
                                                          : std::make_shared<http::socks_dns::SocksDnsResolver>();
            break;
        case ProxyScheme::Http:
        case ProxyScheme::Https:
            chosen.kind = proxy->scheme == ProxyScheme::Http ? http::ProxyKind::Http : http::ProxyKind::Https;
            // Only the two HTTP kinds forbid connection reuse; for the SOCKS kinds the option
            // keeps the value the caller passed.
            options.forbid_reuse = true;
            break;
    }
    options.proxy = std::move(chosen);
    return options;
}

std::expected<std::shared_ptr<http::Client>, std::string> build_upstream_client(
    const cookie_jar::SharedCookieJar& jar,
    std::string_view route_id,
    const std::optional<ProxyConfig>& proxy,
    const ClientEnvironment& environment)
{
    http::ClientOptions options;
    options.cookies = std::make_shared<proxy_state::cookie_jar::UpstreamCookieProvider>(jar);
    options.user_agent = std::string(USER_AGENT);
    options.max_redirects = MAX_REDIRECTS;
    options.connect_timeout = CONNECT_TIMEOUT;
    options.read_timeout = READ_TIMEOUT;
    options.total_timeout = TOTAL_TIMEOUT;
    options.ca_file = environment.ca_file;
    auto configured = configure_client_proxy(std::move(options), proxy, environment);
    if (!configured)
    {
        return std::unexpected(configured.error());
    }
    // The ids in the table differ, so at most one pin is added. With "de" the main host is tied to
    // `de_address`; "default" matches but has no address, and an unknown id matches nothing and is
    // no error.
    for (const auto& route : route_table(environment.hosts))
    {
        if (route.id == route_id && route.pinned_address)
        {
            // The pin names the main host alone, so the image, forum and other hosts resolve as
            // usual on every route.
            configured->pins.push_back(
                http::AddressPin{.host = environment.hosts.main, .address = *route.pinned_address});
            common::log::info(
                LOG_TARGET,
                "upstream DNS override: {} -> {}",
                environment.hosts.main,
                *route.pinned_address);
        }
    }
    return build(std::move(*configured));
}

std::expected<std::shared_ptr<http::Client>, std::string> build_proxied_client(
    const std::optional<ProxyConfig>& proxy,
    std::chrono::seconds timeout,
    const ClientEnvironment& environment)
{
    // The connect and read timeouts, the redirect limit and the User-Agent are not set here and
    // keep the defaults of `ClientOptions`.
    http::ClientOptions options;
    options.total_timeout = timeout;
    options.ca_file = environment.ca_file;
    auto configured = configure_client_proxy(std::move(options), proxy, environment);
    if (!configured)
    {
        return std::unexpected(configured.error());
    }
    return build(std::move(*configured));
}

// Of the environment only `ca_file` is read, so a SOCKS resolver or host names set there have no
// effect. The limits are handed on unchanged, including the zeros a default `ServiceLimits` holds.
std::expected<std::shared_ptr<http::Client>, std::string> build_service_client(
    ServiceLimits limits,
    const ClientEnvironment& environment)
{
    http::ClientOptions options;
    options.connect_timeout = limits.connect;
    options.total_timeout = limits.total;
    options.ca_file = environment.ca_file;
    return build(std::move(options));
}

} // namespace rozuz_ovezoz::proxy_state::client_builder
