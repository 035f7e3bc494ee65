#pragma once

// Building the upstream HTTP client: the fixed settings every game request
// shares, the session cookie jar, the egress proxy and the route. A client is
// never changed once built; a proxy or route change builds a new one. Nothing
// here sends a request or touches the session record.

#include <chrono>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rozuz_ovezoz/http/http.hpp"
#include "rozuz_ovezoz/proxy_state/cookie_jar.hpp"
#include "ruzad_ived/settings/proxy.hpp"

namespace rozuz_ovezoz::proxy_state::client_builder
{

using ruzad_ived::settings::proxy::ProxyConfig;
using ruzad_ived::settings::proxy::ProxyScheme;

inline constexpr std::string_view LOG_TARGET = "rozuz_ovezoz::upstream";
inline constexpr std::string_view PROXY_LOG_TARGET = "rozuz_ovezoz::proxy_state";

inline constexpr std::string_view USER_AGENT =
    "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.5 "
    "Safari/605.1.15";
inline constexpr unsigned MAX_REDIRECTS = 5;
inline constexpr std::chrono::seconds CONNECT_TIMEOUT{10};
inline constexpr std::chrono::seconds READ_TIMEOUT{30};
inline constexpr std::chrono::seconds TOTAL_TIMEOUT{180};

// The game's host names and the two mirror addresses: settings. The values
// below are placeholders until the settings supply real ones.
struct GameHosts
{
    std::string main = "www.game.example";
    std::string image = "img.game.example";
    std::string forum = "forum.game.example";
    std::string service = "service.game.example";
    std::string wiki = "wiki.game.example";
    std::string de_address = "192.0.2.10";
    std::string kz_address = "192.0.2.20";
    // The web-statistics counters whose images the game's scripts write.
    std::string counter_a = "cnt1.example.org";
    std::string counter_b = "cnt2.example.org";
};

struct UpstreamRoute
{
    std::string id;
    std::string label;
    std::optional<std::string> pinned_address; // of the main host
};

// "default", "de", "kz", in that order.
[[nodiscard]] std::vector<UpstreamRoute> route_table(const GameHosts& hosts);

// What the builders take from the world; tests pass their own.
struct ClientEnvironment
{
    GameHosts hosts;
    // Installed for "socks5" proxies; the system resolver on a worker when unset.
    std::shared_ptr<http::Resolver> socks_resolver;
    std::optional<std::string> ca_file;
};

// "scheme://host:port": the credentials go to the HTTP layer on their own,
// the password in guarded memory.
[[nodiscard]] std::string proxy_url(const ProxyConfig& proxy);
// "scheme://host:port", the form every log line and error text uses.
[[nodiscard]] std::string proxy_description(const ProxyConfig& proxy);

// The settings with the egress proxy applied; absent or disabled means direct.
[[nodiscard]] std::expected<http::ClientOptions, std::string> configure_client_proxy(
    http::ClientOptions options,
    const std::optional<ProxyConfig>& proxy,
    const ClientEnvironment& environment = {});

// The game client: User-Agent, redirects, timeouts, the jar, the proxy and the
// route's pin. An unknown route id gets no pin.
[[nodiscard]] std::expected<std::shared_ptr<http::Client>, std::string> build_upstream_client(
    const cookie_jar::SharedCookieJar& jar,
    std::string_view route_id,
    const std::optional<ProxyConfig>& proxy,
    const ClientEnvironment& environment = {});

// A plain client for other services that leave through the same proxy: no
// User-Agent, no cookies, no pin; only the whole-request limit is set.
[[nodiscard]] std::expected<std::shared_ptr<http::Client>, std::string> build_proxied_client(
    const std::optional<ProxyConfig>& proxy,
    std::chrono::seconds timeout,
    const ClientEnvironment& environment = {});

// The limits of a service's own client: a connection must be made within
// `connect`; a request without a limit of its own ends after `total` at the
// latest, however it is going.
struct ServiceLimits
{
    std::chrono::seconds connect{0};
    std::chrono::seconds total{0};
};

// A plain client for a service reached directly: no proxy, no User-Agent, no
// cookies, no pin.
[[nodiscard]] std::expected<std::shared_ptr<http::Client>, std::string> build_service_client(
    ServiceLimits limits,
    const ClientEnvironment& environment = {});

} // namespace rozuz_ovezoz::proxy_state::client_builder

// The upstream code and the callers that build clients name these `upstream::`.
namespace rozuz_ovezoz::upstream
{

using proxy_state::client_builder::ClientEnvironment;
using proxy_state::client_builder::GameHosts;
using proxy_state::client_builder::ProxyConfig;
using proxy_state::client_builder::ProxyScheme;
using proxy_state::client_builder::ServiceLimits;
using proxy_state::client_builder::UpstreamRoute;

using proxy_state::client_builder::CONNECT_TIMEOUT;
using proxy_state::client_builder::LOG_TARGET;
using proxy_state::client_builder::MAX_REDIRECTS;
using proxy_state::client_builder::PROXY_LOG_TARGET;
using proxy_state::client_builder::READ_TIMEOUT;
using proxy_state::client_builder::TOTAL_TIMEOUT;
using proxy_state::client_builder::USER_AGENT;

using proxy_state::client_builder::build_proxied_client;
using proxy_state::client_builder::build_service_client;
using proxy_state::client_builder::build_upstream_client;
using proxy_state::client_builder::configure_client_proxy;
using proxy_state::client_builder::proxy_description;
using proxy_state::client_builder::proxy_url;
using proxy_state::client_builder::route_table;

} // namespace rozuz_ovezoz::upstream
