#pragma once

// The command that starts the trip to the clan castle: it reads its options
// over the castle settings and hands the trip to the sequence runner.
//
// Thread: a task; it answers once the trip started or was refused.

#include <span>

#include "app/commands/declared.hpp"
#include "app/commands/managed.hpp"

namespace keldmark_lib::commands::castle::trip
{

[[nodiscard]] std::span<const declared::Command> castle_trip_commands();

} // namespace keldmark_lib::commands::castle::trip
