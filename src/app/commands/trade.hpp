#pragma once

// The trade journal commands: the running totals by trade source, clearing
// one source or all of them, and the totals split by game day.
//
// Thread: the totals and the clearing on the main thread; the day split on a
// task, its file work on the blocking pool.

#include <span>

#include "app/commands/declared.hpp"

namespace keldmark_lib::commands::trade
{

[[nodiscard]] std::span<const declared::Command> trade_commands();

} // namespace keldmark_lib::commands::trade
