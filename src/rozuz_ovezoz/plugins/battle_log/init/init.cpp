/*
 * Wires the fight log driver to the engine and starts it as a runtime task. Each page fetch runs
 * as a task of its own and carries the sender of the channel whose receiver the driver holds, so
 * the driver need not wait for the network. The receiver is taken from the record, so this must
 * run once per context.
 */
#include <chrono>
#include <string>
#include <utility>

#include "rozuz_ovezoz/engine/ports.hpp"
#include "rozuz_ovezoz/http/http.hpp"
#include "rozuz_ovezoz/plugins/battle_log/records/battle_log.hpp"
#include "rozuz_ovezoz/plugins/plugins.hpp"
#include "rozuz_ovezoz/proxy_state/proxy_state.hpp"
#include "rozuz_ovezoz/tasks/channels.hpp"
#include "rozuz_ovezoz/upstream/hosts.hpp"

namespace rozuz_ovezoz::plugins
{

namespace
{

using engine::context::EngineContext;

// The fight log pages go straight to the game with the session's client,
// outside the action queue and the local proxy.
battle_log::FetchPorts fetch_ports(const EngineContext& context)
{
    battle_log::FetchPorts ports(context.battle_log->events.sender);
    ports.get = [get = engine::session_get(context)](
                    const std::string& path) -> std::expected<battle_log::FetchPorts::Reply, std::string> {
        auto got = get(path);
        // An error is passed on as its text. A reply keeps the status it came with, which is left
        // to the fetch code to judge.
        if (!got)
        {
            return std::unexpected(std::move(got.error()));
        }
        return battle_log::FetchPorts::Reply{.status = got->status, .body = std::move(got->body)};
    };
    ports.stop = engine::context::stop_token_of(context);
    return ports;
}

} // namespace

void battle_log_init(EngineContext& context)
{
    auto receiver = tasks::channels::take_receiver(context.battle_log->events, "battle log init runs once");
    battle_log::DriverPorts ports{
        .records = engine::record_ports(context),
        .set_enabled = [record = context.battle_log](bool enabled) { record->battle_log_enabled.store(enabled); },
        .start_fetch =
            [runtime = context.runtime,
             fetch = fetch_ports(context)](std::string fid, std::uint32_t page, std::chrono::milliseconds pause) {
                // The task can outlive this call, so it owns its copy of the ports and the moved
                // fight id instead of referring to them.
                runtime->spawn("battle-log-fetch", [fetch, fid = std::move(fid), page, pause] {
                    battle_log::fetch_log_page(fetch, fid, page, pause);
                });
            },
        .now_ms =
            [] {
                const auto since = std::chrono::system_clock::now().time_since_epoch();
                const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
                // A system clock set before 1970 gives a negative count; it becomes 0, because the
                // cast would turn -1 into the largest 64-bit value.
                return ms > 0 ? static_cast<std::uint64_t>(ms) : std::uint64_t{0};
            },
    };
    context.runtime->spawn(
        "battle-log",
        [ports = std::move(ports),
         receiver = std::move(receiver),
         stop = engine::context::stop_token_of(context)]() mutable {
            // The closure is mutable so that the ports and the receiver can be moved on into the
            // driver, which makes it good for one run.
            battle_log::run_battle_log_driver(std::move(ports), std::move(receiver), stop);
        });
}

} // namespace rozuz_ovezoz::plugins
