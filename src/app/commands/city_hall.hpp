#pragma once

// The city's buildings (`city_buildings_fetch`) and one city hall's feed
// (`city_hall_fetch`), read from the game on each call.
//
// Thread: a command task; each blocks for its request.

#include <span>

#include "app/commands/command.hpp"
#include "app/commands/managed.hpp"

namespace keldmark_lib::commands::city_hall
{

using CityHallCommand = command::CommandEntry<managed::ManagedState>;

[[nodiscard]] std::span<const CityHallCommand> city_hall_commands();

} // namespace keldmark_lib::commands::city_hall
