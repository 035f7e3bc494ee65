#include "rozuz_ovezoz/proxy_state/proxy_state.hpp"

#include <utility>

#include "common/log.hpp"

namespace rozuz_ovezoz::proxy_state
{

namespace fs = std::filesystem;

ProxyState::ProxyState(
    fs::path root,
    cookie_jar::SharedCookieJar jar,
    event_sink::SharedEventSink event_sink,
    std::shared_ptr<storage_health::StorageHealth> health,
    SharedClient client,
    upstream::ClientEnvironment environment)
    : sessions_root(std::move(root))
    , cookie_jar(std::move(jar))
    , sink(std::move(event_sink))
    , storage_health(std::move(health))
    , session_watch(rt::watch_channel(false).first)
    , upstream_client(std::move(client))
    , client_environment(std::move(environment))
{}

std::expected<SharedProxyState, std::string> build_proxy_state(
    fs::path root,
    event_sink::SharedEventSink sink,
    std::shared_ptr<storage_health::StorageHealth> health,
    upstream::ClientEnvironment environment)
{
    auto jar = std::make_shared<cookie_jar::SessionCookieJar>();
    auto client = upstream::build_upstream_client(jar, DEFAULT_ROUTE, std::nullopt, environment);
    if (!client)
    {
        return std::unexpected(std::move(client.error()));
    }
    return std::make_shared<ProxyState>(
        std::move(root),
        std::move(jar),
        std::move(sink),
        std::move(health),
        std::move(*client),
        std::move(environment));
}

std::string endpoint_id(ProxyState& state)
{
    return *util::lock_named(state.endpoint_id, slot::ENDPOINT_ID);
}

SharedClient upstream_client(const ProxyState& state)
{
    return *util::read_named(state.upstream_client, slot::UPSTREAM_CLIENT);
}

std::expected<void, std::string> apply_endpoint(ProxyState& state, std::string_view route_id)
{
    const auto proxy = *util::read_named(state.session_proxy, slot::SESSION_PROXY);
    auto client = upstream::build_upstream_client(state.cookie_jar, route_id, proxy, state.client_environment);
    if (!client)
    {
        return std::unexpected(std::move(client.error()));
    }
    *util::lock_named(state.endpoint_id, slot::ENDPOINT_ID) = std::string(route_id);
    *util::write_named(state.upstream_client, slot::UPSTREAM_CLIENT) = std::move(*client);
    common::log::info(LOG_TARGET, "apply_endpoint: upstream route = {}", route_id);
    return {};
}

} // namespace rozuz_ovezoz::proxy_state
