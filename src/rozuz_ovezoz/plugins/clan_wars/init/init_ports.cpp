/*
 * Wires the clan wars cache to the engine: fetching, emitting, time and tasks become callbacks
 * over a reduced copy of the context. Callers get ports that own the cache, whereas the warm-up
 * hook keeps only a weak reference and builds its ports anew at each call. The hook checks the
 * cookie, the setting and the age of the war set first, and only then starts a task.
 */
#include "rozuz_ovezoz/plugins/clan_wars/init/init_ports.hpp"

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "rozuz_ovezoz/engine/ports.hpp"
#include "rozuz_ovezoz/engine/ports_notices.hpp"
#include "rozuz_ovezoz/notices/notifications.hpp"
#include "rozuz_ovezoz/plugins/chat/pipeline.hpp"
#include "rozuz_ovezoz/plugins/loot/totals_events.hpp"
#include "rozuz_ovezoz/plugins/player_info/init/init_ports.hpp"
#include "rozuz_ovezoz/proxy_state/request_window.hpp"
#include "rozuz_ovezoz/session/post_login.hpp"
#include "rozuz_ovezoz/settings/settings.hpp"
#include "rozuz_ovezoz/upstream/hosts.hpp"

namespace rozuz_ovezoz::plugins::clan_wars::init_ports
{
namespace
{

// The members the clan wars ports use, and no others: the cache's own hook
// holds these ports, so the view must not hold the cache.
engine::context::EngineContext clan_wars_view(const engine::context::EngineContext& context)
{
    engine::context::EngineContext view;
    view.runtime = context.runtime;
    view.sink = context.sink;
    view.upstream_hosts = context.upstream_hosts;
    view.proxy_state = context.proxy_state;
    view.player_ids = context.player_ids;
    view.settings_data = context.settings_data;
    // Left null on purpose: the callbacks below copy this view, so a handle here would let the
    // cache own itself through its hook.
    view.clan_wars = nullptr;
    return view;
}

// The cache comes in separately from the view, since the view has none. Both fetch callbacks hold
// the whole view by value and can outlive the context it was made from.
plugins::clan_wars::ClanWarsPorts clan_wars_ports_of(
    const engine::context::EngineContext& view,
    std::shared_ptr<plugins::clan_wars::ClanWarsCache> cache)
{
    namespace clan_wars = plugins::clan_wars;
    return clan_wars::ClanWarsPorts{
        .cache = std::move(cache),
        .fetch_wars =
            [view] {
                // The address is worked out at each fetch from the hosts handle, which must be set
                // by the time the callback runs.
                return clan_wars::fetch_wars(
                    engine::service_ports(view),
                    upstream::hosts::upstream_url(*view.upstream_hosts, clan_wars::WARS_PATH));
            },
        .fetch_card =
            [view](std::string_view nick) {
                return plugins::player_info::card::fetch_player_card(
                    plugins::player_info::init_ports::player_card_ports(view),
                    nick,
                    std::nullopt);
            },
        .emit =
            [sink = view.sink](std::string_view nick, const clan_wars::ClanVerdict& verdict) {
                // Without a sink the status is dropped silently; storing the verdict does not
                // depend on it.
                if (sink)
                {
                    plugins::loot::totals_events::emit_boss_clan_status(
                        *sink,
                        nick,
                        plugins::loot::totals_events::ClanStatus{
                            .clan = verdict.clan,
                            .fight_id = verdict.fight_id,
                            .at_war = verdict.at_war,
                        });
                }
            },
        .now_ms = [] { return proxy_state::request_window::unix_now_ms(); },
        .spawn =
            [runtime = view.runtime](std::string name, std::function<void()> body) {
                runtime->spawn(std::move(name), std::move(body));
            },
    };
}

} // namespace

plugins::clan_wars::ClanWarsPorts clan_wars_ports(const engine::context::EngineContext& context)
{
    return clan_wars_ports_of(clan_wars_view(context), context.clan_wars);
}

std::function<void()> clan_wars_warm_up(const engine::context::EngineContext& context)
{
    // The closure is kept in the cache's `after_login`, so a shared pointer here would form a
    // cycle and the cache would not be freed.
    return [view = clan_wars_view(context), weak = std::weak_ptr(context.clan_wars)] {
        // From here on the cache is held strongly; if it is already gone, the call does nothing.
        auto cache = weak.lock();
        if (!cache)
        {
            return;
        }
        auto ports = clan_wars_ports_of(view, std::move(cache));
        // A missing proxy state counts as no cookie, which stops the warm-up.
        const bool cookie =
            view.proxy_state &&
            session::post_login::jar_cookie(*view.proxy_state, session::post_login::SESSION_COOKIE).has_value();
        const bool enabled = plugins::chat::pipeline::switch_on(
            view.settings_data ? settings::read_global_setting(*view.settings_data, "clan_wars", "enabled")
                               : std::nullopt);
        if (!plugins::clan_wars::should_prefetch(ports, cookie, enabled))
        {
            return;
        }
        // Raised before the task is spawned, so the flag also covers the time until the task
        // starts running.
        ports.cache->warming = true;
        // The task copies the ports, and with them a strong reference that keeps the cache alive
        // until the refresh ends. The flag is lowered once the prefetch returns, whether or not it
        // got a set.
        ports.spawn("clan-wars prefetch", [ports] {
            plugins::clan_wars::prefetch_war_set(ports);
            ports.cache->warming = false;
        });
    };
}

} // namespace rozuz_ovezoz::plugins::clan_wars::init_ports
