#pragma once

// The command that starts the trip to the clan castle: it reads its options
// over the castle settings and hands the trip to the sequence runner.
//
// Thread: a task; it answers once the trip started or was refused.

#include <span>

#include "app/commands/command.hpp"
#include "app/commands/managed.hpp"

namespace keldmark_lib::commands::castle_trip
{

using CastleTripCommand = command::CommandEntry<managed::ManagedState>;

[[nodiscard]] std::span<const CastleTripCommand> castle_trip_commands();

} // namespace keldmark_lib::commands::castle_trip
