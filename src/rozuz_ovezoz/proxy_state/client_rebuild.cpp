// Replacing the upstream client when the route or the egress proxy changes.
// One rebuild lock covers the copy of the other field, the build and the
// stores, so two changes at once never leave a route id of one build beside
// the client of the other.

#include <utility>

#include "common/log.hpp"
#include "rozuz_ovezoz/proxy_state/proxy_state.hpp"

namespace rozuz_ovezoz::proxy_state
{

namespace
{

std::expected<void, std::string> apply_proxy_locked(ProxyState& state, std::optional<ProxyConfig> proxy)
{
    if (proxy)
    {
        if (auto valid = ruzad_ived::settings::proxy::validate_proxy_config(*proxy); !valid)
        {
            return std::unexpected(std::move(valid.error()));
        }
    }
    const std::string route = endpoint_id(state);
    if (auto rebuilt = rebuild_upstream_client(state, route, proxy); !rebuilt)
    {
        return rebuilt;
    }
    if (proxy && proxy->enabled)
    {
        common::log::info(LOG_TARGET, "apply_proxy: outbound proxy = {}", client_builder::proxy_description(*proxy));
    }
    else
    {
        common::log::info(LOG_TARGET, "apply_proxy: direct (no proxy)");
    }
    return {};
}

} // namespace

std::expected<void, std::string> rebuild_upstream_client(
    ProxyState& state,
    std::string_view route_id,
    const std::optional<ProxyConfig>& proxy)
{
    auto client = client_builder::build_upstream_client(state.cookie_jar, route_id, proxy, state.client_environment);
    if (!client)
    {
        return std::unexpected(std::move(client.error()));
    }
    *locks::lock_named(state.endpoint_id, slot::ENDPOINT_ID) = std::string(route_id);
    *locks::write_named(state.session_proxy, slot::SESSION_PROXY) = proxy;
    *locks::write_named(state.upstream_client, slot::UPSTREAM_CLIENT) = std::move(*client);
    return {};
}

std::expected<void, std::string> apply_proxy(ProxyState& state, std::optional<ProxyConfig> proxy)
{
    auto rebuilding = locks::lock_named(state.rebuild, slot::REBUILD);
    return apply_proxy_locked(state, std::move(proxy));
}

std::expected<void, std::string> apply_endpoint(ProxyState& state, std::string_view route_id)
{
    auto rebuilding = locks::lock_named(state.rebuild, slot::REBUILD);
    if (auto rebuilt = rebuild_upstream_client(state, route_id, saved_proxy_config(state)); !rebuilt)
    {
        return rebuilt;
    }
    common::log::info(LOG_TARGET, "apply_endpoint: upstream route = {}", route_id);
    return {};
}

std::expected<void, std::string> drop_session_proxy(ProxyState& state)
{
    return apply_proxy(state, std::nullopt);
}

std::expected<void, std::string> apply_credentials_proxy(ProxyState& state, const SessionCreds& creds)
{
    // Compared under the rebuild lock: two callers with the same credentials build once.
    auto rebuilding = locks::lock_named(state.rebuild, slot::REBUILD);
    if (saved_proxy_config(state) == creds.proxy)
    {
        return {};
    }
    return apply_proxy_locked(state, creds.proxy);
}

} // namespace rozuz_ovezoz::proxy_state
