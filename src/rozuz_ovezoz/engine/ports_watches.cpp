/*
 * Connects the watches to the running engine by turning a context into port structs, and defines
 * the context forms of the watch functions on top of them. Most simple ports are copied handles,
 * while work that needs a lock, a queue or another subsystem is wrapped in a closure and done when
 * the watch calls it. The frame watchdog's closures share one copied context; the other builders
 * capture just the handles they use. Each context form builds fresh ports, or picks out the few
 * fields needed, and forwards to the overload that does the work, so no state is kept between
 * calls here.
 */
#include "rozuz_ovezoz/engine/ports_watches.hpp"

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "rozuz_ovezoz/engine/ports_notices.hpp"
#include "rozuz_ovezoz/engine/ports_proxy.hpp"
#include "rozuz_ovezoz/engine/ports_session.hpp"
#include "rozuz_ovezoz/locks/locks.hpp"
#include "rozuz_ovezoz/plugins/battle/records/battle.hpp"
#include "rozuz_ovezoz/plugins/battle/records/page_slot.hpp"
#include "rozuz_ovezoz/plugins/gathering/tool/checks.hpp"
#include "rozuz_ovezoz/plugins/mines/pages.hpp"
#include "rozuz_ovezoz/proxy/self_fetch.hpp"
#include "runtime/wait.hpp"

namespace rozuz_ovezoz::engine
{

// The closure holds just the runtime handle, which keeps it copyable as `std::function` requires.
// The task body is move-only, so it arrives as an argument of each call and is moved on, never
// stored here.
TaskSpawner task_spawner(const context::EngineContext& context)
{
    return [runtime = context.runtime](std::string name, std::move_only_function<void()> body) {
        runtime->spawn(std::move(name), std::move(body));
    };
}

watches::frame_watchdog::WatchdogPorts frame_watchdog_ports(const context::EngineContext& context)
{
    using namespace watches::frame_watchdog;
    // One copy of the context is shared by the closures, so copying the ports stays cheap and the
    // caller's context may go away first. A handle replaced in the caller's context afterwards is
    // not seen by these ports.
    auto shared = std::make_shared<context::EngineContext>(context);
    // Taken once here and captured by the sleep port alone, which needs nothing else from the
    // context.
    const rt::StopToken stop = context::stop_token_of(*shared);
    return WatchdogPorts{
        .keepalive =
            [shared] {
                // The value is copied into the result before the temporary returned by
                // `lock_named` is destroyed at the end of the statement, so the caller gets a
                // plain value and holds no lock.
                return *rozuz_ovezoz::locks::lock_named(
                    shared->push_state->keepalive,
                    settings::push_state::KEEPALIVE_SLOT);
            },
        .last_activity =
            [shared] {
                return *rozuz_ovezoz::locks::lock_named(
                    shared->proxy_state->last_activity,
                    proxy_state::slot::LAST_ACTIVITY);
            },
        .stamp_activity =
            [shared](rt::Instant now) {
                *rozuz_ovezoz::locks::lock_named(shared->proxy_state->last_activity, proxy_state::slot::LAST_ACTIVITY) =
                    now;
            },
        .automation_busy =
            [shared] {
                // The drivers are asked in turn and the first busy one ends the check. Copying the
                // state into a local ends the read access with this statement, so the status is
                // examined afterwards and the craft and fishing slots are not held together. With
                // no craft and an idle fishing state, for example, the answer is the mine's alone.
                const auto craft =
                    *rozuz_ovezoz::locks::read_named(shared->craft->state, plugins::craft::CRAFT_STATE_SLOT);
                if (craft && craft_busy(craft->status()))
                {
                    return true;
                }
                const auto fishing =
                    *rozuz_ovezoz::locks::read_named(shared->fishing->state, plugins::fishing::FISHING_STATE_SLOT);
                if (fishing && fishing_busy(fishing->status))
                {
                    return true;
                }
                // Unlike the two checks above, this one passes the slot's content straight in, so
                // the read access lasts until `mine_busy` returns.
                return mine_busy(*rozuz_ovezoz::locks::read_named(
                    shared->mine->state,
                    rozuz_ovezoz::plugins::mines::record::MINE_STATE_SLOT));
            },
        .probe =
            [shared] {
                // The fetch ports are built anew for each probe, and the answer is cut down to the
                // status and page that the watchdog takes.
                const auto answer = proxy::self_fetch::request_main_page_via_proxy(self_fetch_ports(*shared));
                return ProbeAnswer{.status = answer.status, .page = answer.page};
            },
        .reload_frame =
            [shared](events::frame_reload::FrameReloadKind kind) {
                // The reload ports are given parts of this state directly; the captured context
                // keeps its handle for the length of the call.
                proxy_state::ProxyState& state = *shared->proxy_state;
                events::frame_reload::request_frame_reload(
                    events::frame_reload::FrameReloadPorts{*shared->sink, state.frame_link, state.page_load_epoch},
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

plugins::upkeep::elixir_watch::WatchPorts elixir_watch_ports(const context::EngineContext& context)
{
    return plugins::upkeep::elixir_watch::WatchPorts{
        .push = context.push_state,
        .queue = context.action_queue,
        .spawn = task_spawner(context),
        .stop = context::stop_token_of(context),
    };
}

stores::tiredness::TirednessPorts tiredness_ports(const context::EngineContext& context)
{
    return stores::tiredness::TirednessPorts{
        .fetch_self_info =
            [queue = context.action_queue, stop = context::stop_token_of(context)](
                std::chrono::seconds limit) -> std::expected<stores::tiredness::SelfInfoWait, std::string> {
            // The error side of the result is used just for a request that could not be queued;
            // whatever happens after that is reported as a `SelfInfoWait` value.
            auto answer = queue_self_info(*queue);
            if (!answer)
            {
                return std::unexpected(std::move(answer.error()));
            }
            // The deadline is computed after the request was queued, so the time spent queueing
            // does not count against the limit.
            const auto got = answer->recv_until(rt::Clock::now() + limit, stop);
            // Just a timeout is told apart. With a limit of 30 seconds, an answer after 12 gives
            // `Ended`, silence for the full 30 gives `TimedOut`, and any other receive error also
            // gives `Ended`. `Ended` therefore means that the wait is over, not that the request
            // succeeded.
            if (!got && got.error() == rt::RecvError::Timeout)
            {
                return stores::tiredness::SelfInfoWait::TimedOut;
            }
            return stores::tiredness::SelfInfoWait::Ended;
        },
    };
}

// The notice ports and the spawner are built here along with the rest, so a heal watch that keeps
// its ports does not come back to the context for them.
plugins::upkeep::heal_watch::HealPorts heal_watch_ports(const context::EngineContext& context)
{
    return plugins::upkeep::heal_watch::HealPorts{
        .watch = context.heal_watch,
        .push = context.push_state,
        .doctor = context.doctor,
        .settings = context.settings_data,
        .player = context.player_settings,
        .queue = context.action_queue,
        .spawn = task_spawner(context),
        .stop = context::stop_token_of(context),
        .notices = notice_ports(context),
        .chat_hooks = context.chat_hooks,
    };
}

// Used both by the context form of the character switch reset and, captured in a closure, by the
// deactivation ports, so a field added here reaches both paths.
plugins::upkeep::watch_resets::ResetPorts watch_reset_ports(const context::EngineContext& context)
{
    return plugins::upkeep::watch_resets::ResetPorts{
        .chat_lines = context.chat_lines,
        .push = context.push_state,
        .reset_gather_tool =
            [gathering_push = context.gathering_push_state](events::event_sink::EventSink& sink) {
                // The sink is the one handed over at call time, not the context's sink stored in
                // the ports below.
                rozuz_ovezoz::plugins::gathering::tool::reset_gather_tool_state(gathering_push->gather_tool, sink);
            },
        .forget_mine_page = [mine = context.mine] { rozuz_ovezoz::plugins::mines::pages::forget_mine_page(*mine); },
        .forget_battle_page =
            [battle = context.battle] { rozuz_ovezoz::plugins::battle::page_slot::forget_battle_page(battle->page); },
        .heal_watch = context.heal_watch,
        .last_cut = context.last_cut,
        .auto_invis = context.auto_invis,
        .sink = context.sink,
    };
}

} // namespace rozuz_ovezoz::engine

namespace rozuz_ovezoz
{

// Defined by its qualified name, so it must match a declaration in the header or the build fails;
// that also lets the parameter types be named without their namespace. The ports passed as first
// argument select the other overload, so the call does not recurse. The forms below work the same
// way.
void plugins::upkeep::elixir_watch::elixir_watch_observe(
    const engine::context::EngineContext& context,
    const RestoreElixirConfig& config,
    const std::optional<PageVitals>& vitals,
    std::string_view reason)
{
    elixir_watch_observe(engine::elixir_watch_ports(context), config, vitals, reason);
}

void plugins::upkeep::elixir_watch::stage_restore_check(
    const engine::context::EngineContext& context,
    const RestoreElixirConfig& config,
    std::string_view reason)
{
    stage_restore_check(engine::elixir_watch_ports(context), config, reason);
}

void plugins::upkeep::elixir_watch::note_vitals_max(
    const engine::context::EngineContext& context,
    const PageVitals& vitals)
{
    note_vitals_max(engine::elixir_watch_ports(context), vitals);
}

bool plugins::upkeep::heal_watch::notify_in_chat(const engine::context::EngineContext& context)
{
    // Two settings handles are enough for this question, so no heal ports are built; both must be
    // set in the context.
    return notify_in_chat(*context.settings_data, *context.player_settings);
}

std::optional<std::string> plugins::upkeep::heal_watch::active_character(const engine::context::EngineContext& context)
{
    return active_character(*context.player_settings);
}

void plugins::upkeep::heal_watch::heal_watch_observe(
    const engine::context::EngineContext& context,
    std::span<const PlayerEffect> effects,
    std::string_view label)
{
    heal_watch_observe(engine::heal_watch_ports(context), effects, label);
}

void plugins::upkeep::heal_watch::run_heal_elixir_check(
    const engine::context::EngineContext& context,
    rt::OneshotReceiver<action_queue::executors::items_kinds::HealElixirOutcome> reply,
    std::string_view label,
    std::uint8_t attempt,
    std::chrono::milliseconds wait)
{
    // The receiver is handed over for good, hence the move. The default wait lives in the header's
    // declaration, so here `wait` already has its final value.
    run_heal_elixir_check(engine::heal_watch_ports(context), std::move(reply), label, attempt, wait);
}

void plugins::upkeep::heal_watch::latch_heal_out_of_stock(const engine::context::EngineContext& context)
{
    latch_heal_out_of_stock(engine::heal_watch_ports(context));
}

void plugins::upkeep::watch_resets::reset_watches_on_character_switch(const engine::context::EngineContext& context)
{
    reset_watches_on_character_switch(engine::watch_reset_ports(context));
}

void plugins::upkeep::watch_resets::lift_latches_on_inventory_opened(const engine::context::EngineContext& context)
{
    // Needs the push state alone, so the full reset ports, with their chat lines, pages and heal
    // ledger, are not built for it.
    lift_latches_on_inventory_opened(*context.push_state);
}

} // namespace rozuz_ovezoz
