#pragma once

// The commands of the timers: run one saved timer now, and the calendar of
// the game's recurring events.
//
// Thread: a task each; the run waits for the scheduler's answer, the
// calendar may fetch the server's clock.

#include <memory>
#include <span>
#include <string_view>

#include "app/commands/declared.hpp"
#include "app/commands/managed.hpp"
#include "rozuz_ovezoz/plugins/timers/run_now.hpp"
#include "rozuz_ovezoz/session/server_time.hpp"

namespace keldmark_lib::commands::timers
{

inline constexpr std::string_view SCHEDULER_SILENT = "планировщик таймеров не отвечает";

[[nodiscard]] std::span<const declared::Command> timers_commands();

// What the timer commands reach of the engine: the scheduler's run-now
// requests and the server clock, whose stop also ends the wait for the
// scheduler's answer.
struct TimersPorts
{
    std::shared_ptr<rozuz_ovezoz::plugins::timers::RunNowRecord> run_now;
    rozuz_ovezoz::session::server_time::ClockPorts clock;
};

// Taken from the engine's ports (`engine_ports.cpp`).
[[nodiscard]] TimersPorts timers_ports(const managed::EngineState& engine);

} // namespace keldmark_lib::commands::timers
