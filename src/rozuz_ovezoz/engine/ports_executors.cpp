/*
 * Builds a link resolver that holds its own handle to the upstream hosts rather than a reference
 * to the context.
 */
#include "rozuz_ovezoz/engine/ports_executors.hpp"

namespace rozuz_ovezoz::engine
{

std::function<std::expected<std::string, std::string>(std::string_view link)> link_url_port(
    const engine::context::EngineContext& context)
{
    return [hosts = context.upstream_hosts](std::string_view link) {
        return action_queue::executors::session::page_link_url(*hosts, link);
    };
}

} // namespace rozuz_ovezoz::engine
