/*
 * Binds the player card lookup to the running engine: addresses come from the upstream hosts,
 * requests go through the proxy state's client, and the bookkeeping points into the proxy state.
 * Nothing is sent while the ports are built; the work starts when the lookup calls `url` and then
 * `get`.
 */
#include "rozuz_ovezoz/plugins/player_info/init_ports.hpp"

#include <system_error>
#include <utility>

#include "common/log.hpp"
#include "rozuz_ovezoz/engine/ports.hpp"
#include "rozuz_ovezoz/engine/ports_notices.hpp"
#include "rozuz_ovezoz/engine/ports_proxy.hpp"
#include "rozuz_ovezoz/engine/ports_session.hpp"
#include "rozuz_ovezoz/engine/ports_settings.hpp"
#include "rozuz_ovezoz/events/notifications.hpp"
#include "rozuz_ovezoz/http/http.hpp"
#include "rozuz_ovezoz/plugins/auto_siege/heard.hpp"
#include "rozuz_ovezoz/plugins/chat/lines_record.hpp"
#include "rozuz_ovezoz/plugins/loot/totals_events.hpp"
#include "rozuz_ovezoz/plugins/movement/record.hpp"
#include "rozuz_ovezoz/proxy/self_fetch.hpp"
#include "rozuz_ovezoz/proxy_state/request_window.hpp"
#include "rozuz_ovezoz/sequences/control.hpp"
#include "rozuz_ovezoz/session/post_login.hpp"
#include "rozuz_ovezoz/session/server_time.hpp"
#include "rozuz_ovezoz/settings/activation.hpp"
#include "rozuz_ovezoz/settings/readers.hpp"
#include "rozuz_ovezoz/upstream/hosts.hpp"
#include "rozuz_ovezoz/watches/idle.hpp"

namespace rozuz_ovezoz::engine::ports
{

// The client and stop token are taken once, at this call, so ports kept for later lookups go on
// using that same client. Build them anew for a lookup that should pick up the current one.
plugins::player_info::card::CardPorts player_card_ports(const context::EngineContext& context)
{
    namespace card = plugins::player_info::card;
    // `ids`, `in_flight` and `request_storm` are borrowed: the context's id cache and proxy state
    // must live until the lookup has returned.
    return card::CardPorts{
        .url = [hosts = context.upstream_hosts](
                   std::string_view path) { return upstream::hosts::upstream_url(*hosts, path); },
        .get = [client = proxy_state::upstream_client(*context.proxy_state), stop = context::stop_token_of(context)](
                   const std::string& url,
                   std::string_view label) { return card::player_info_get(*client, url, label, stop); },
        .ids = context.player_ids.get(),
        .in_flight = &context.proxy_state->requests_in_flight,
        .request_storm = &context.proxy_state->request_storm,
    };
}

} // namespace rozuz_ovezoz::engine::ports
