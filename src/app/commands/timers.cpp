#include "app/commands/timers.hpp"

#include <chrono>
#include <optional>
#include <string>
#include <utility>

#include "rozuz_ovezoz/events/event_sender.hpp"
#include "rozuz_ovezoz/proxy_state/request_window.hpp"
#include "ruzad_ived/plugins/game_events/game_events.hpp"

namespace keldmark_lib::commands::timers
{

namespace
{

using command::Answer;
using managed::ManagedState;
namespace plugin = rozuz_ovezoz::plugins::timers;

constexpr auto RUN_NOW_ANSWER_BOUND = std::chrono::seconds(10);

Answer run_timer_now(ManagedState& state, nlohmann::json args)
{
    constexpr std::string_view NAME = "run_timer_now";
    auto id = command::text_arg(args, NAME, "id");
    if (!id)
    {
        return std::unexpected(std::move(id.error()));
    }
    auto engine = managed::engine(state, NAME);
    if (!engine)
    {
        return std::unexpected(std::move(engine.error()));
    }
    const auto ports = timers_ports(**engine);
    auto [reply, answer] = rt::oneshot<std::optional<std::string>>();
    if (!rozuz_ovezoz::event_sender::try_send_event(
            ports.run_now->requests.sender,
            plugin::RunNow{std::move(**id), std::move(reply)}))
    {
        return std::unexpected(std::string(SCHEDULER_SILENT));
    }
    // The scheduler answers as soon as the run starts or is refused; one
    // that does not answer within the bound is taken as gone.
    auto got = answer.recv_until(rt::Clock::now() + RUN_NOW_ANSWER_BOUND, ports.clock.stop);
    if (!got)
    {
        return std::unexpected(std::string(SCHEDULER_SILENT));
    }
    if (*got)
    {
        return std::unexpected(std::move(**got));
    }
    return nlohmann::ordered_json(nullptr);
}

Answer get_game_events(ManagedState& state, nlohmann::json)
{
    auto engine = managed::engine(state, "get_game_events");
    if (!engine)
    {
        return std::unexpected(std::move(engine.error()));
    }
    auto server = rozuz_ovezoz::session::server_time::server_clock_now(timers_ports(**engine).clock);
    if (!server)
    {
        return std::unexpected(std::move(server.error()));
    }
    return ruzad_ived::plugins::game_events::game_events_at(
        rozuz_ovezoz::proxy_state::request_window::unix_now_ms(),
        *server);
}

constexpr TimersCommand COMMANDS[] = {
    {"get_game_events", get_game_events},
    {"run_timer_now", run_timer_now},
};

} // namespace

std::span<const TimersCommand> timers_commands()
{
    return COMMANDS;
}

} // namespace keldmark_lib::commands::timers
