/*
 * Builds the port bundles that the session services run over, then offers forms of those services
 * that take the engine context itself. The bundles nest: the relogin ports hold the login ports,
 * which hold the session access, the upstream probe and the post-login ports, and these last hold
 * the clock ports. Handles are copied out of the context when a bundle is built, while the
 * closures around them do their work only when a service calls them. Nearly all the context forms
 * build a fresh bundle for one call and pass it to the overload that takes ports.
 */
#include "rozuz_ovezoz/engine/ports_session.hpp"

#include <memory>
#include <string_view>
#include <utility>

#include "rozuz_ovezoz/action_queue/action_queue.hpp"
#include "rozuz_ovezoz/engine/ports_settings.hpp"
#include "rozuz_ovezoz/engine/ports_watches.hpp"
#include "rozuz_ovezoz/plugins/chat/records/buttons.hpp"
#include "rozuz_ovezoz/plugins/inventory/actions/kinds.hpp"
#include "rozuz_ovezoz/proxy/page_flags.hpp"
#include "rozuz_ovezoz/upstream/start_probe.hpp"

namespace rozuz_ovezoz::engine
{

// Makes a one-shot channel, moves the reply end into the queued action and hands the receiving end
// to the caller. When the queue refuses the action, the receiver is dropped here and the queue's
// error is returned, so a caller never waits on an action that was not queued.
std::expected<rt::OneshotReceiver<plugins::inventory::kinds::SelfInfoReply>, std::string> queue_self_info(
    const action_queue::ActionSender& actions)
{
    auto [reply, answer] = rt::oneshot<plugins::inventory::kinds::SelfInfoReply>();
    auto sent = action_queue::enqueue_action(actions, plugins::inventory::kinds::FetchSelfInfo{std::move(reply)});
    if (!sent)
    {
        return std::unexpected(std::move(sent.error()));
    }
    // A structured binding is not moved implicitly on return, so the move has to be written out; a
    // plain `return answer` would ask for a copy.
    return std::move(answer);
}

namespace
{

// The answer is never awaited: the executor publishes what it reads.
std::expected<void, std::string> queue_self_info_unawaited(const action_queue::ActionSender& actions)
{
    // Success means only that the action was queued. The receiver inside `queued` is destroyed on
    // return, so a later failure of the fetch does not show up here.
    auto queued = queue_self_info(actions);
    if (!queued)
    {
        return std::unexpected(std::move(queued.error()));
    }
    return {};
}

// The closures share one chat handle. `apply` passes on the epoch its caller hands in and does not
// read the current one, so the caller decides which epoch the found buttons are reported under.
session::server_time::ButtonsStore chat_buttons_store(const context::EngineContext& context)
{
    namespace buttons = plugins::chat::buttons;
    return session::server_time::ButtonsStore{
        .epoch = [chat = context.chat] { return buttons::current_epoch(*chat); },
        .apply =
            [chat = context.chat, sink = context.sink](std::uint64_t epoch, buttons::ChatButtons found) {
                buttons::apply_chat_buttons(*chat, *sink, epoch, std::move(found));
            },
        .reset = [chat = context.chat, sink = context.sink] { buttons::reset_chat_buttons(*chat, *sink); },
    };
}

} // namespace

upstream::start_probe::ProbePorts probe_ports(const context::EngineContext& context)
{
    return upstream::start_probe::ProbePorts{
        .hosts = context.upstream_hosts,
        .state = context.proxy_state,
        .spawn = task_spawner(context),
    };
}

// `request_timed` feeds each reported duration into the context's shared request estimate, so
// bundles built by separate calls still add to the same estimate.
session::server_time::ClockPorts clock_ports(const context::EngineContext& context)
{
    return session::server_time::ClockPorts{
        .chat_buttons = chat_buttons_store(context),
        .state = context.proxy_state,
        .hosts = context.upstream_hosts,
        .clock = context.server_clock,
        .stop = context::stop_token_of(context),
        .request_timed = [estimate =
                              context.request_estimate](std::chrono::nanoseconds took) { estimate->measured(took); },
    };
}

// The page-flags callback holds the state and the proxy weakly, unlike the `.state` member beside
// it, so a copy of the callback alone keeps neither of them alive.
session::access::SessionAccess session_access(const context::EngineContext& context)
{
    return session::access::SessionAccess{
        .state = context.proxy_state,
        .hosts = context.upstream_hosts,
        .stop = context::stop_token_of(context),
        .page_flags =
            [state = std::weak_ptr(context.proxy_state),
             proxy = std::weak_ptr(context.proxy)](const ruzad_ived::page::PageKind& kind, std::string_view body) {
                // Both locks stay in locals until the update ends, so neither object can be
                // destroyed halfway. If either is already gone, the page is skipped silently: with
                // the state alive but the proxy released, `held_proxy` is null and the body is
                // ignored.
                const auto held_state = state.lock();
                const auto held_proxy = proxy.lock();
                if (held_state && held_proxy)
                {
                    proxy::page_flags::update_page_flags(*held_state, held_proxy->inv_entry_url, kind, body);
                }
            },
    };
}

session::auto_logout::AutoLogoutPorts auto_logout_ports(const context::EngineContext& context)
{
    return session::auto_logout::AutoLogoutPorts{.logout = session_access(context), .sink = context.sink};
}

session::post_login::PostLoginPorts post_login_ports(const context::EngineContext& context)
{
    return session::post_login::PostLoginPorts{
        .state = context.proxy_state,
        .sink = context.sink,
        .queue_self_info = [actions = context.action_queue] { return queue_self_info_unawaited(*actions); },
        .spawn =
            [runtime = context.runtime](std::string name, std::move_only_function<void()> body) {
                runtime->spawn(std::move(name), std::move(body));
            },
        .clock = clock_ports(context),
        .after_login =
            [wars = context.clan_wars, chat = context.chat_hooks] {
                // The chat hook runs before the clan wars one. Each is skipped on its own when its
                // handle is null or its function is unset, so a context without chat hooks still
                // gets `wars->after_login`.
                if (chat && chat->session_began)
                {
                    chat->session_began();
                }
                if (wars && wars->after_login)
                {
                    wars->after_login();
                }
            },
    };
}

// The probe closure owns ports built here, not a reference to the context, so it may outlive the
// context object. A handle replaced in the context afterwards is not picked up.
session::login::LoginPorts login_ports(const context::EngineContext& context)
{
    return session::login::LoginPorts{
        .session = session_access(context),
        .attempts = context.login_attempts,
        .relogin = context.relogin,
        .probe_upstream = [probe = probe_ports(context)](
                              std::string_view reason) { upstream::start_probe::probe_upstream(probe, reason); },
        .post_login = post_login_ports(context),
    };
}

// The activation ports are built at once, together with the login ports, but the activation itself
// runs only when the service calls `activate_player`.
session::relogin_run::ReloginPorts relogin_ports(const context::EngineContext& context)
{
    return session::relogin_run::ReloginPorts{
        .login = login_ports(context),
        .activate_player = [activation =
                                activation_ports(context)] { settings::activation::activate_player(activation); },
        .spawn =
            [runtime = context.runtime](std::string name, std::move_only_function<void()> body) {
                runtime->spawn(std::move(name), std::move(body));
            },
    };
}

} // namespace rozuz_ovezoz::engine

// The context-taking forms of the session services, for their callers that
// still hold a context.
namespace rozuz_ovezoz::session
{

std::expected<std::chrono::nanoseconds, std::string> server_time::resync_server_clock(
    engine::context::EngineContext& context)
{
    // The argument is a `ClockPorts`, so this picks the overload that takes ports and does not
    // recurse. The other context forms rely on the same rule.
    return resync_server_clock(engine::clock_ports(context));
}

std::expected<std::uint32_t, std::string> server_time::server_clock_now(engine::context::EngineContext& context)
{
    return server_clock_now(engine::clock_ports(context));
}

std::expected<server_time::TimeOfDay, std::string> server_time::server_time_of_day(
    engine::context::EngineContext& context)
{
    return server_time_of_day(engine::clock_ports(context));
}

void post_login::prime_self_info(action_queue::ActionSender& actions)
{
    // The callback refers to the caller's queue instead of sharing ownership as `post_login_ports`
    // does, so it must not be kept beyond this call.
    prime_self_info([&actions] { return engine::queue_self_info_unawaited(actions); });
}

std::expected<void, std::string> logout::engine_logout(engine::context::EngineContext& context)
{
    return engine_logout(engine::session_access(context));
}

std::expected<void, std::string> login::run_command_login(
    engine::context::EngineContext& context,
    const LoginRequest& request,
    const LoginOptions& options)
{
    return run_command_login(engine::login_ports(context), request, options);
}

session_probe::SessionProbeOutcome session_probe::run_session_probe(
    engine::context::EngineContext& context,
    std::string_view tag,
    const Sleep& sleep)
{
    return run_session_probe(engine::session_access(context), tag, sleep);
}

nlohmann::ordered_json endpoints::probe_endpoints(engine::context::EngineContext& context)
{
    // Takes the two objects directly, without a bundle, so both handles must be set.
    return probe_endpoints(*context.proxy_state, *context.upstream_hosts);
}

void relogin_run::run_relogin(engine::context::EngineContext& context, const ReloginOptions& options)
{
    run_relogin(engine::relogin_ports(context), options);
}

relogin_run::ReloginNowOutcome relogin_run::run_relogin_now(
    engine::context::EngineContext& context,
    const LoginStep& login_step,
    const ReloginOptions& options)
{
    // Uses the same ports as `run_relogin`; the difference is that the caller supplies the login
    // step.
    return run_relogin_now(engine::relogin_ports(context), login_step, options);
}

} // namespace rozuz_ovezoz::session

namespace rozuz_ovezoz::upstream::start_probe
{

void probe_upstream(const engine::context::EngineContext& context, std::string_view reason)
{
    probe_upstream(engine::probe_ports(context), reason);
}

void upstream_start_probe(const engine::context::EngineContext& context)
{
    upstream_start_probe(engine::probe_ports(context));
}

} // namespace rozuz_ovezoz::upstream::start_probe
