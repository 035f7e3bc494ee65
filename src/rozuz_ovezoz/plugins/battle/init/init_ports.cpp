/*
 * Wires the battle driver's actions to the engine by turning the context's handles into a set of
 * plain callables and shared records. The lambdas capture by value, so none of them refers back to
 * the `context` argument after `battle_ports` returns.
 */
#include "rozuz_ovezoz/plugins/battle/init/init_ports.hpp"

#include <expected>
#include <string>
#include <utility>

#include "rozuz_ovezoz/engine/ports.hpp"
#include "rozuz_ovezoz/engine/ports_session.hpp"
#include "rozuz_ovezoz/session/server_clock.hpp"
#include "rozuz_ovezoz/session/server_time.hpp"

namespace rozuz_ovezoz::plugins::battle::init_ports
{

plugins::battle::actions::BattlePorts battle_ports(const engine::context::EngineContext& context)
{
    namespace actions = plugins::battle::actions;
    return actions::BattlePorts{
        .battle = context.battle,
        .queue = context.action_queue,
        .spawn =
            [runtime = context.runtime](std::string name, std::move_only_function<void()> body) {
                runtime->spawn(std::move(name), std::move(body));
            },
        .stop = engine::context::stop_token_of(context),
        .get = [get = engine::session_get(context)](
                   const std::string& path) -> std::expected<actions::LogReply, std::string> {
            // An error here means that the fetch itself gave no reply. A reply is passed on with
            // its status unchecked, so whoever calls `get` must look at `status` before trusting
            // the body.
            auto got = get(path);
            if (!got)
            {
                return std::unexpected(std::move(got.error()));
            }
            return actions::LogReply{.status = got->status, .date = std::move(got->date), .body = std::move(got->body)};
        },
        .anchor_clock = [clock = context.server_clock](
                            std::uint32_t ms) { rozuz_ovezoz::session::server_clock::anchor_server_clock(*clock, ms); },
        .clock_now =
            [context] {
                // The captured context is const inside the lambda, so `clock_ports` is given a
                // modifiable local copy. That copy ends with the call.
                auto copy = context;
                return session::server_time::server_clock_now(engine::clock_ports(copy));
            },
        .resync_clock =
            [context] {
                auto copy = context;
                return session::server_time::resync_server_clock(engine::clock_ports(copy));
            },
    };
}

} // namespace rozuz_ovezoz::plugins::battle::init_ports
