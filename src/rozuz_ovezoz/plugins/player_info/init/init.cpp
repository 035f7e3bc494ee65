// The player_info plugin's wiring: the tiredness and effects callbacks for
// info and inventory pages, then the refresh worker.

#include <chrono>
#include <ctime>
#include <utility>

#include "common/log.hpp"
#include "rozuz_ovezoz/action_queue/action_queue.hpp"
#include "rozuz_ovezoz/engine/ports_watches.hpp"
#include "rozuz_ovezoz/plugins/inventory/actions/kinds.hpp"
#include "rozuz_ovezoz/plugins/player_info/player_info.hpp"
#include "rozuz_ovezoz/plugins/plugins.hpp"
#include "rozuz_ovezoz/plugins/registry.hpp"
#include "rozuz_ovezoz/plugins/upkeep/heal_watch.hpp"
#include "rozuz_ovezoz/proxy_state/proxy_state.hpp"
#include "rozuz_ovezoz/session/post_login.hpp"
#include "rozuz_ovezoz/stores/player_state.hpp"
#include "rozuz_ovezoz/upstream/hosts.hpp"

namespace rozuz_ovezoz::plugins
{

namespace
{

using engine::context::EngineContext;
namespace pi = player_info;

// Whole seconds since the Unix epoch, the unit in which `renew_session_marker` adds its margin and
// lifetime; the fraction is cut off.
std::int64_t unix_now_sec()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Every closure captures a handle or a copy of the context by value, so the ports stay usable in
// the worker's task after `player_info_init` has returned.
pi::WorkerPorts worker_ports(const EngineContext& context)
{
    return pi::WorkerPorts{
        .session_live =
            [state = context.proxy_state] {
                return session::post_login::jar_cookie(*state, session::post_login::SESSION_COOKIE).has_value();
            },
        .renew_marker =
            [context] {
                // These ports are put together anew on every call, so the clock and the base
                // address are those of the moment. A `now` captured at wiring would stay fixed,
                // and the margin test would keep answering for the start time.
                pi::renew_session_marker(pi::MarkerPorts{
                    .jar = context.proxy_state->cookie_jar.get(),
                    .main_base = upstream::hosts::upstream_main_base(*context.upstream_hosts),
                    .now = unix_now_sec(),
                    .persist =
                        [context] {
                            // The write is a task of its own with its own copy of the state
                            // handle, so the worker goes on to the own-info fetch without waiting
                            // for the file.
                            context.runtime->spawn("cookie-persist", [state = context.proxy_state] {
                                pi::persist_renewed_jar(*state);
                            });
                        },
                });
            },
        .fetch_self_info =
            [context] {
                // The reply half travels inside the action while the answer half stays here to be
                // waited on.
                auto [reply, answer] = rt::oneshot<plugins::inventory::kinds::SelfInfoReply>();
                if (!action_queue::enqueue_action(
                        *context.action_queue,
                        plugins::inventory::kinds::FetchSelfInfo{std::move(reply)}))
                {
                    // Nothing was queued, so there is no reply to wait for.
                    return false;
                }
                // Its content is the executor's to publish; a dropped reply ends the wait alike.
                (void)answer.recv(engine::context::stop_token_of(context));
                // True says only that the action was queued; a dropped reply or an engine stop
                // during the wait gives true as well.
                return true;
            },
        .sleep = [stop = engine::context::stop_token_of(context)](
                     std::chrono::seconds delay) { return rt::sleep_for(delay, stop); },
    };
}

} // namespace

void player_info_init(EngineContext& context)
{
    pi::PageCallbackPorts ports{
        .sink = context.sink,
        .record_tiredness =
            [state = context.proxy_state, sink = context.sink](std::uint8_t tiredness) {
                stores::player_state::set_fatigue(state->player_state, *sink, tiredness);
            },
        .observe_effects =
            [heal = engine::heal_watch_ports(context)](std::span<const pi::ActiveEffect> effects) {
                upkeep::heal_watch::heal_watch_observe(heal, effects, "page-effects");
            },
    };
    registry::ParserRegistry& parsers = *context.parser_registry;
    for (const auto slot : {registry::Slot::info, registry::Slot::inventory})
    {
        // Both slots get both callbacks, each with its own copy of `ports`. Each callback decodes
        // and reads the page for itself, so a page without a tiredness value can still report its
        // effects.
        registry::register_page_callback(parsers, slot, [ports](std::string_view body) {
            pi::on_tiredness_page(ports, body);
        });
        registry::register_page_callback(parsers, slot, [ports](std::string_view body) {
            pi::on_effects_page(ports, body);
        });
    }
    // The capture is evaluated here, before the task is handed over, so the task never refers to
    // the `context` parameter.
    context.runtime->spawn("player-info-refresh", [ports = worker_ports(context)] {
        pi::run_player_info_worker(ports);
    });
}

} // namespace rozuz_ovezoz::plugins
