#pragma once

// The loot findings commands: the running totals of the character's journal,
// clearing it, and the totals split by game day.
//
// Thread: the totals and the clearing on the main thread; the day split on a
// task, its file work on the blocking pool.

#include <span>

#include "app/commands/declared.hpp"

namespace keldmark_lib::commands::loot
{

[[nodiscard]] std::span<const declared::Command> loot_commands();

} // namespace keldmark_lib::commands::loot
