#include "rozuz_ovezoz/engine/ports_watches.hpp"

#include <memory>
#include <string>
#include <utility>

#include "rozuz_ovezoz/engine/ports_proxy.hpp"
#include "rozuz_ovezoz/engine/ports_session.hpp"
#include "rozuz_ovezoz/proxy/self_fetch.hpp"
#include "rozuz_ovezoz/util.hpp"

namespace rozuz_ovezoz::engine::ports
{

frame_watchdog::WatchdogPorts frame_watchdog_ports(const context::EngineContext& context)
{
    using namespace frame_watchdog;
    auto shared = std::make_shared<context::EngineContext>(context);
    const rt::StopToken stop = context::stop_token_of(*shared);
    return WatchdogPorts{
        .keepalive =
            [shared] {
                return *rozuz_ovezoz::util::lock_named(
                    shared->push_state->keepalive,
                    settings::push_state::KEEPALIVE_SLOT);
            },
        .last_activity =
            [shared] {
                return *rozuz_ovezoz::util::lock_named(
                    shared->proxy_state->last_activity,
                    proxy_state::slot::LAST_ACTIVITY);
            },
        .stamp_activity =
            [shared](rt::Instant now) {
                *rozuz_ovezoz::util::lock_named(shared->proxy_state->last_activity, proxy_state::slot::LAST_ACTIVITY) =
                    now;
            },
        .automation_busy =
            [shared] {
                const auto craft = *rozuz_ovezoz::util::read_named(shared->craft->state, records::CRAFT_STATE_SLOT);
                if (craft && craft_busy(craft->status()))
                {
                    return true;
                }
                const auto fishing =
                    *rozuz_ovezoz::util::read_named(shared->fishing->state, records::FISHING_STATE_SLOT);
                if (fishing && fishing_busy(fishing->status))
                {
                    return true;
                }
                return mine_busy(*rozuz_ovezoz::util::read_named(shared->mine->state, records::MINE_STATE_SLOT));
            },
        .probe =
            [shared] {
                const auto answer = proxy::self_fetch::request_main_page_via_proxy(self_fetch_ports(*shared));
                return ProbeAnswer{.status = answer.status, .page = answer.page};
            },
        .reload_frame =
            [shared](frame_reload::FrameReloadKind kind) {
                proxy_state::ProxyState& state = *shared->proxy_state;
                frame_reload::request_frame_reload(
                    frame_reload::FrameReloadPorts{*shared->sink, state.frame_link, state.page_load_epoch},
                    RELOAD_SOURCE,
                    kind);
            },
        .relogin_now =
            [shared] {
                return session::relogin_run::run_relogin_now(
                    relogin_ports(*shared),
                    session::relogin_run::command_login_step());
            },
        .has_credentials = [shared] { return proxy_state::session_credentials(*shared->proxy_state).has_value(); },
        .now = [] { return rt::Clock::now(); },
        .sleep = [stop](std::chrono::nanoseconds pause) { return rt::sleep_for(pause, stop); },
    };
}

plugins::dnv_market::SchedulerPorts dnv_market_scheduler_ports(const context::EngineContext& context)
{
    return plugins::dnv_market::SchedulerPorts{.deferred = context.deferred, .stop = context::stop_token_of(context)};
}

elixir_watch::WatchPorts elixir_watch_ports(const context::EngineContext& context)
{
    return elixir_watch::WatchPorts{
        .push = context.push_state,
        .queue = context.action_queue,
        .spawn =
            [runtime = context.runtime](std::string name, std::move_only_function<void()> body) {
                runtime->spawn(std::move(name), std::move(body));
            },
        .stop = context::stop_token_of(context),
    };
}

tiredness::TirednessPorts tiredness_ports(const context::EngineContext& context)
{
    return tiredness::TirednessPorts{.queue = context.action_queue, .stop = context::stop_token_of(context)};
}

} // namespace rozuz_ovezoz::engine::ports
