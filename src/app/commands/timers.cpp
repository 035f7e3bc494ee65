/*
 * Starts a saved timer on request and answers with the calendar of game events. A run travels to
 * the scheduler as a message that carries its own one-shot reply channel, and the command waits on
 * the other end. The calendar leaves the scheduler alone and combines the local time with the
 * server's clock.
 */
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
namespace plugin = rozuz_ovezoz::plugins::timers;

// Bounds the wait for the start or the refusal, not the length of the run itself.
constexpr auto RUN_NOW_ANSWER_BOUND = std::chrono::seconds(10);

Answer run_timer_now(const declared::Call& call)
{
    const auto ports = timers_ports(*call.engine);
    auto [reply, answer] = rt::oneshot<std::optional<std::string>>();
    // If the queue does not take the message, no answer can come, so the command fails at once
    // with the same text as a timeout.
    if (!rozuz_ovezoz::events::event_sender::try_send_event(
            ports.run_now->requests.sender,
            plugin::RunNow{std::move(call.text("id")), std::move(reply)}))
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
    // Two levels: `got` tells whether an answer came, and its content is the refusal text. An
    // answer without text means the run has started.
    if (*got)
    {
        return std::unexpected(std::move(**got));
    }
    return nlohmann::ordered_json(nullptr);
}

Answer get_game_events(const declared::Call& call)
{
    auto server = rozuz_ovezoz::session::server_time::server_clock_now(timers_ports(*call.engine).clock);
    // Without the server's clock the whole calendar is refused; local time is not put in its
    // place.
    if (!server)
    {
        return std::unexpected(std::move(server.error()));
    }
    return ruzad_ived::plugins::game_events::game_events_at(
        rozuz_ovezoz::proxy_state::request_window::unix_now_ms(),
        *server);
}

constexpr declared::Arg RUN_ARGS[] = {{.key = "id", .type = declared::Type::Text}};

constexpr declared::Command COMMANDS[] = {
    {"get_game_events", declared::Needs::Engine, {}, get_game_events},
    {"run_timer_now", declared::Needs::EngineAfterArgs, RUN_ARGS, run_timer_now},
};

} // namespace

std::span<const declared::Command> timers_commands()
{
    return COMMANDS;
}

} // namespace keldmark_lib::commands::timers
