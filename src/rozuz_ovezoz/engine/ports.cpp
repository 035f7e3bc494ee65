/*
 * Turns the engine context into small sets of functions and handles, one set for each service. The
 * lambdas capture what they need by value, so they stay usable after the context reference passed
 * in is gone. Changing state is read when a function is called, not when its port is built, so a
 * port made at construction still sees later values.
 */
#include "rozuz_ovezoz/engine/ports.hpp"

#include <utility>

#include "rozuz_ovezoz/engine/ports_idle.hpp"
#include "rozuz_ovezoz/engine/ports_proxy.hpp"
#include "rozuz_ovezoz/engine/ports_session.hpp"
#include "rozuz_ovezoz/http/http.hpp"
#include "rozuz_ovezoz/plugins/movement/records/record.hpp"
#include "rozuz_ovezoz/proxy/self_fetch.hpp"
#include "rozuz_ovezoz/session/server_time.hpp"
#include "rozuz_ovezoz/upstream/hosts.hpp"
#include "rozuz_ovezoz/watches/idle.hpp"

namespace rozuz_ovezoz::engine
{

action_queue::deferred::DrainChecks drain_checks(const context::EngineContext& context)
{
    // The inventory check holds just the two records it reads; the other three checks come from
    // the idle ports.
    return action_queue::deferred::DrainChecks{
        .inventory_ready =
            [state = context.proxy_state, modifiers = context.modifiers] {
                return rozuz_ovezoz::watches::idle::inventory_ready(*state, *modifiers);
            },
        .map_cooldown_running = map_cooldown_running(context),
        .automation_busy = automation_busy(context),
        .movement_busy = movement_busy(context),
    };
}

action_queue::deferred::DrainerPorts drainer_ports(const context::EngineContext& context)
{
    // The queue ends and the stop token are copies, so the drainer can run on its own task without
    // reaching back to the engine.
    return action_queue::deferred::DrainerPorts{
        .deferred = context.deferred,
        .actions = context.action_queue,
        .checks = drain_checks(context),
        .captcha_active =
            [modifiers = context.modifiers] { return rozuz_ovezoz::records::services::is_captcha_active(*modifiers); },
        // The fetch takes the whole context: the proxy's pipeline is not a port yet.
        .refresh_main_page =
            [context] { (void)proxy::self_fetch::request_main_page_via_proxy(self_fetch_ports(context)); },
        .stop = context::stop_token_of(context),
    };
}

rozuz_ovezoz::session::server_clock::ReanchorPorts reanchor_ports(const context::EngineContext& context)
{
    return rozuz_ovezoz::session::server_clock::ReanchorPorts{
        .game_active =
            [state = context.proxy_state] {
                // The session counts as active once this slot holds a value. The lock lasts for
                // this one read.
                return locks::lock_named(state->last_activity, proxy_state::slot::LAST_ACTIVITY)->has_value();
            },
        .resync =
            [context] {
                auto copy = context;
                return session::server_time::resync_server_clock(clock_ports(copy));
            },
        .stop = context::stop_token_of(context),
    };
}

SessionGet session_get(const context::EngineContext& context)
{
    return [state = context.proxy_state, hosts = context.upstream_hosts, stop = context::stop_token_of(context)](
               const std::string& path) -> std::expected<SessionReply, std::string> {
        http::Request request;
        // The address and the client are looked up on every call, so a getter kept for long
        // follows a change of either. The stop token is passed along with the request.
        request.url = upstream::hosts::upstream_url(*hosts, path);
        request.stop = stop;
        auto sent = proxy_state::upstream_client(*state)->send(std::move(request));
        if (!sent)
        {
            return std::unexpected(sent.error().text);
        }
        // The status and date are taken before the body is read. The empty body is a placeholder
        // that both branches below replace.
        SessionReply reply{.status = sent->status(), .date = sent->head().header("Date"), .body = {}};
        auto body = sent->read_body_limited(http::GAME_REPLY_BODY_LIMIT);
        if (body)
        {
            reply.body = std::move(*body);
        }
        else
        {
            // A body that fails to read does not fail the call: a reply with status 200 and a date
            // keeps both, and just its body carries the error text.
            reply.body = std::unexpected(http::describe_http_error(body.error()));
        }
        return reply;
    };
}

upstream::service::ServicePorts service_ports(const context::EngineContext& context)
{
    return upstream::service::session_service_ports(context.upstream_hosts, context.proxy_state);
}

} // namespace rozuz_ovezoz::engine
