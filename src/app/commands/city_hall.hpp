#pragma once

// The city's buildings (`city_buildings_fetch`) and one city hall's feed
// (`city_hall_fetch`), read from the game on each call.
//
// Thread: a command task; each blocks for its request.

#include <span>

#include "app/commands/declared.hpp"
#include "app/commands/managed.hpp"

namespace keldmark_lib::commands::city_hall
{

[[nodiscard]] std::span<const declared::Command> city_hall_commands();

} // namespace keldmark_lib::commands::city_hall
