/*
 * Turns the engine context into the callbacks and pointers that a player card lookup works with.
 * The address and request callbacks own the handles they captured, while the id cache, counter and
 * request window are plain pointers that keep nothing alive, so their owners must outlast the
 * ports.
 */
#include "rozuz_ovezoz/plugins/player_info/init/init_ports.hpp"

#include <string>

#include "rozuz_ovezoz/upstream/hosts.hpp"

namespace rozuz_ovezoz::plugins::player_info::init_ports
{

plugins::player_info::card::CardPorts player_card_ports(const engine::context::EngineContext& context)
{
    namespace card = plugins::player_info::card;
    return card::CardPorts{
        .url = [hosts = context.upstream_hosts](
                   std::string_view path) { return upstream::hosts::upstream_url(*hosts, path); },
        .get =
            [client = proxy_state::upstream_client(*context.proxy_state),
             stop = engine::context::stop_token_of(context)](const std::string& url, std::string_view label) {
                // The captured client serves both the id and the card request, retries included.
                return card::player_info_get(*client, url, label, stop);
            },
        .ids = context.player_ids.get(),
        .in_flight = &context.proxy_state->requests_in_flight,
        .request_storm = &context.proxy_state->request_storm,
    };
}

} // namespace rozuz_ovezoz::plugins::player_info::init_ports
