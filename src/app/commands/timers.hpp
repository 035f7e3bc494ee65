#pragma once

// The commands of the timers: run one saved timer now, and the calendar of
// the game's recurring events.
//
// Thread: a task each; the run waits for the scheduler's answer, the
// calendar may fetch the server's clock.

#include <span>
#include <string_view>

#include "app/commands/command.hpp"
#include "app/commands/managed.hpp"

namespace keldmark_lib::commands::timers
{

inline constexpr std::string_view SCHEDULER_SILENT = "планировщик таймеров не отвечает";

using TimersCommand = command::CommandEntry<managed::ManagedState>;

[[nodiscard]] std::span<const TimersCommand> timers_commands();

} // namespace keldmark_lib::commands::timers
