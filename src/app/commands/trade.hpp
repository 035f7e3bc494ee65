#pragma once

// The trade journal commands: the running totals by trade source, clearing
// one source or all of them, and the totals split by game day.
//
// Thread: the totals and the clearing on the main thread; the day split on a
// task, its file work on the blocking pool.

#include <span>

#include "app/commands/command.hpp"
#include "app/commands/declared.hpp"
#include "app/commands/managed.hpp"

namespace keldmark_lib::commands::trade
{

using TradeCommand = command::CommandEntry<managed::ManagedState>;

[[nodiscard]] std::span<const TradeCommand> trade_commands();
[[nodiscard]] std::span<const declared::Command> declared_trade_commands();

} // namespace keldmark_lib::commands::trade
